/*
 * Exports the book as a Polyglot file in two phases. PolyglotCollector walks positions from a
 * PositionWalk, gathers one entry for each shared, legal book move and sorts them.
 * ExportPolyglotFile then encodes the entries into an ExportWriter, which was opened before the
 * walk, and commits it. The collector reads the book through the RunContext and checks for a
 * cancel while it walks. A cancel returns before anything is written, leaving the writer to drop
 * its temporary file. The status of Open or Commit chooses between the report and an error
 * message.
 */
#include "analysis/polyglot_export.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/export_writer.h"
#include "chess/hash.h"
#include "chess/legality.h"
#include "chess/moves.h"
#include "chess/polyglot.h"
#include "chess/position_walk.h"
#include "core/book_lookup.h"
#include "core/book_move_list.h"
#include "core/run_guards.h"

namespace vbm {

namespace {

constexpr const char* kFileExistsMessage = "ERROR: File already existing!";
constexpr const char* kCannotWriteMessage = "ERROR: Couldn't write file!";
constexpr const char* kProgressCaption = "Export";
// Pending events (a Cancel among them) run after this many positions; progress is shown less
// often, so that small books show none.
constexpr std::size_t kEventPositions = 1 << 8;
// With these values, a book of fewer than 16384 distinct positions shows no progress, while Cancel
// is still checked every 256 positions.
constexpr std::size_t kProgressPositions = 1 << 14;

// Collects the entries of every position reachable through moves with a share.
class PolyglotCollector {
 public:
  PolyglotCollector(RunContext& run, PolyglotShares shares)
      : s_(run), tournament_(shares == PolyglotShares::kTournament) {}

  // False when the user cancelled the run.
  bool Run() {
    Position pos;
    while (walk_.Next(pos)) {
      const std::uint64_t key = PolyglotKey(pos);
      // A position reached again through another move order is skipped by its key, so each
      // transposition is collected and followed only once.
      if (!written_.insert(key).second) continue;
      if (written_.size() % kProgressPositions == 0) {
        // Progress compares the entries collected so far with the book's entry count.
        s_.Progress(kProgressCaption, static_cast<std::int64_t>(entries_.size()), s_.book().entryCount());
        progressShown_ = true;
      }
      // A cancel returns before the position is collected, leaving the entries unsorted; the
      // caller then writes none of them.
      if (written_.size() % kEventPositions == 0 && s_.ProcessEventsAndCheckCancel()) return false;
      CollectPosition(pos, key);
    }
    // Each key's entries end up together, heaviest first, and the move code gives a fixed order
    // when weights are equal.
    std::sort(entries_.begin(), entries_.end(), [](const PolyglotEntry& a, const PolyglotEntry& b) {
      if (a.key != b.key) return a.key < b.key;
      if (a.weight != b.weight) return a.weight > b.weight;
      return a.move < b.move;
    });
    return true;
  }

  const std::vector<PolyglotEntry>& entries() const { return entries_; }
  std::int64_t positions() const { return positions_; }
  std::int64_t illegalMoves() const { return illegalMoves_; }
  bool progressShown() const { return progressShown_; }

 private:
  void CollectPosition(const Position& pos, std::uint64_t key) {
    // The size before collecting tells whether this position added an entry, which is what
    // positions_ counts.
    const std::size_t entriesBefore = entries_.size();
    GenerateMoves(pos, generated_);
    AssignMoves(list_, generated_);
    // list_ holds the generated moves, and the lookup adds the book's data to them. The shares are
    // computed from that list and indexed like it.
    LookUpBookMoves(s_.book(), pos, ComputePositionHash(pos), list_);
    const BookShares shares = ComputeBookShares(list_);
    const auto& share = tournament_ ? shares.tournament : shares.normal;
    for (int i = 0; i < list_.moveCount; ++i) {
      // Moves outside the book, or with a share of 0 or below, give no entry and are not followed.
      if (!list_[i].inBook || share[i] <= 0) continue;
      const Move m = list_[i].move();
      if (!KeepsKingSafe(pos, m)) {  // generated, so only the king's safety is open
        ++illegalMoves_;
        continue;
      }
      entries_.push_back(PolyglotEntry{key, EncodePolyglotMove(m), PolyglotWeightOfShare(share[i]), 0});
      // Only moves that get an entry lead on, so every collected position is reached through moves
      // that are written.
      walk_.PushAfter(pos, m);
    }
    if (entries_.size() > entriesBefore) ++positions_;
  }

  RunContext& s_;
  const bool tournament_;
  MoveList generated_;
  BookMoveList list_;
  PositionWalk walk_;
  std::unordered_set<std::uint64_t> written_;
  std::vector<PolyglotEntry> entries_;
  std::int64_t positions_ = 0;  // with at least one entry
  std::int64_t illegalMoves_ = 0;
  bool progressShown_ = false;
};

void AppendReport(RunContext& context, const PolyglotExportResult& r) {
  // A blank line after what the window already shows.
  std::string text = context.reportText().empty() ? "" : "\n";
  text += "Polyglot entries written: " + std::to_string(r.entries) + "\n";
  text += "Positions: " + std::to_string(r.positions) + "\n";
  if (r.illegalMoves > 0)
    text += "Book moves left out, not legal in their position: " + std::to_string(r.illegalMoves) + "\n";
  context.AppendReport(text);
}

}  // namespace

std::uint16_t PolyglotWeightOfShare(double share) {
  // The negated test also sends NaN to 0.
  if (!(share > 0)) return 0;
  // For example, a share of 12.345 gives 1234.5, which rounds to 1234. A share of 0.004 gives 0,
  // which the clamp raises to 1; 700 gives 70000, which is cut to 65535.
  const double weight = std::nearbyint(share * 100);  // ties to even
  return static_cast<std::uint16_t>(std::clamp(weight, 1.0, 65535.0));
}

PolyglotExportResult ExportPolyglotFile(RunContext& context, const std::string& path, PolyglotShares shares,
                                        ExportWriter::Existing existing) {
  CancellableRun run(context);
  FrontEnd& fe = context.frontEnd();
  context.ShowReport();
  PolyglotExportResult result;
  ExportWriter file;
  // The file is opened before the walk, so a refused or unwritable path is reported without
  // walking the book.
  ExportWriter::Status status = file.Open(path, existing);
  if (status == ExportWriter::Status::kOk) {
    PolyglotCollector collector(context, shares);
    if (!collector.Run()) {
      // Nothing is written: the temporary file goes with the writer.
      if (collector.progressShown()) fe.Progress("Export cancelled", 0, 0);
      context.AppendReport("Export cancelled!\n");
      result.outcome = AnalysisOutcome::kInterrupted;
      return result;
    }
    std::uint8_t bytes[kPolyglotEntryBytes];
    // Entries go out in sorted order as raw bytes, so the writer's records() count does not
    // include them.
    for (const PolyglotEntry& e : collector.entries()) {
      EncodePolyglotEntry(e, bytes);
      file.WriteBytes(bytes, sizeof bytes);
    }
    result.entries = static_cast<std::int64_t>(collector.entries().size());
    result.positions = collector.positions();
    result.illegalMoves = collector.illegalMoves();
    if (collector.progressShown()) fe.Progress(kProgressCaption, result.entries, result.entries);
    status = file.Commit();
  }
  // Only kOk appends the counts to the report. If Open failed, the counts stay 0 and only the
  // message is shown.
  switch (status) {
    case ExportWriter::Status::kOk:
      result.outcome = AnalysisOutcome::kFinished;
      AppendReport(context, result);
      break;
    case ExportWriter::Status::kExists:
      fe.ShowMessage(kFileExistsMessage, Buttons::kOk);
      result.outcome = AnalysisOutcome::kRefused;
      break;
    case ExportWriter::Status::kFailed: {
      // The path and the system's reason (a full disk, a missing folder) on the next line.
      const std::string reason = file.reason();
      fe.ShowMessage(std::string(kCannotWriteMessage) + "\r\n" + path + (reason.empty() ? "" : ": " + reason),
                     Buttons::kOk);
      result.outcome = AnalysisOutcome::kFailed;
      break;
    }
  }
  return result;
}

}  // namespace vbm
