/*
 * Imports a Polyglot book. ReadPolyglotFile loads the whole file, refuses it when a key falls, and
 * groups entries by key. PolyglotWalker takes each position its walk yields and looks it up by
 * Polyglot key. It stores that position's legal moves as book entries and pushes the positions
 * they lead to. Each key group is placed at most once; groups never reached are counted as
 * unreachable. ImportPolyglotFile runs this as an undoable, cancellable run, with the display off
 * and a batch open only during the walk.
 */
#include "import/polyglot_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_set>
#include <vector>

#include "book/book_entry.h"
#include "chess/hash.h"
#include "chess/legality.h"
#include "chess/moves.h"
#include "chess/polyglot.h"
#include "chess/position_walk.h"
#include "core/run_guards.h"
#include "platform/paths.h"

namespace vbm {

namespace {

constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";
constexpr const char* kUnsortedMessage = "ERROR: Polyglot book not sorted by key!";
// Files over 2^31 bytes are refused like missing ones, before anything is read.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{1} << 31;
// Pending events (a Cancel among them) run after this many positions placed; progress is shown
// less often, so that small books show none.
constexpr std::int64_t kEventPositions = 1 << 8;
constexpr std::int64_t kProgressPositions = 1 << 14;
constexpr const char* kProgressCaption = "Import";

// The file's entries, grouped by key: the entries of group g are [starts[g], starts[g + 1]).
struct PolyglotFile {
  std::vector<PolyglotEntry> entries;
  std::vector<std::uint64_t> keys;  // ascending, one per group
  // Has one more element than keys, because the final entry count closes the last group: keys A,
  // A, B give keys {A, B} and starts {0, 2, 3}.
  std::vector<std::size_t> starts;
  // Bytes after the last whole entry.
  std::int64_t tailBytes = 0;

  std::optional<std::size_t> GroupOf(std::uint64_t key) const {
    // Binary search, valid because keys are ascending.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    if (it == keys.end() || *it != key) return std::nullopt;
    return static_cast<std::size_t>(it - keys.begin());
  }
};

enum class ReadStatus { kOk, kCannotLoad, kUnsorted };

ReadStatus ReadPolyglotFile(const std::string& path, PolyglotFile& file) {
  if (!FileExists(path)) return ReadStatus::kCannotLoad;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kLargestFile) return ReadStatus::kCannotLoad;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return ReadStatus::kCannotLoad;
  }
  // With entries of E bytes, a file of 3E + 5 bytes gives three entries and tailBytes 5.
  const std::size_t count = bytes.size() / kPolyglotEntryBytes;
  file.tailBytes = static_cast<std::int64_t>(bytes.size() % kPolyglotEntryBytes);
  file.entries.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    file.entries[i] = DecodePolyglotEntry(bytes.data() + i * kPolyglotEntryBytes);
    // Equal neighbouring keys are one position's moves; only a falling key refuses the file.
    if (i > 0 && file.entries[i].key < file.entries[i - 1].key) return ReadStatus::kUnsorted;
    if (i == 0 || file.entries[i].key != file.entries[i - 1].key) {
      file.keys.push_back(file.entries[i].key);
      file.starts.push_back(i);
    }
  }
  file.starts.push_back(count);
  return ReadStatus::kOk;
}

void AppendReport(RunContext& context, const PolyglotImportReport& r) {
  // A blank line after what the window already shows.
  std::string text = context.reportText().empty() ? "" : "\n";
  const auto line = [&text](const std::string& caption, std::int64_t n) { text += caption + std::to_string(n) + "\n"; };
  line("Polyglot entries read: ", r.entriesRead);
  line("New book entries: ", r.newEntries);
  line("Existing entries kept: ", r.existingEntries);
  line("Positions placed: ", r.positionsPlaced);
  text += "Positions not reachable from the start: " + std::to_string(r.positionsUnreachable) + " (" +
          std::to_string(r.entriesUnreachable) + " entries)\n";
  if (r.skippedIllegal > 0) line("Entries skipped, move not legal in its position: ", r.skippedIllegal);
  if (r.skippedPromotion > 0) line("Entries skipped, promotion code out of range: ", r.skippedPromotion);
  if (r.skippedRepeated > 0) line("Entries skipped, move repeated in its position: ", r.skippedRepeated);
  if (r.tailBytes > 0) line("Truncated last entry ignored, bytes: ", r.tailBytes);
  context.AppendReport(text);
}

// The walk itself, over the positions the file's legal moves lead to.
class PolyglotWalker {
 public:
  PolyglotWalker(RunContext& run, const PolyglotFile& file, PolyglotImportReport& report)
      : s_(run), file_(file), report_(report), placed_(file.keys.size(), false) {}

  enum class End { kDone, kBookFull, kCancelled };

  // kBookFull after the full-book message; kCancelled when the user stopped the run.
  End Run() {
    Position pos;
    while (walk_.Next(pos)) {
      const std::optional<std::size_t> group = file_.GroupOf(PolyglotKey(pos));
      // Transpositions bring a position back. A key the file lacks, or one placed already, is
      // passed over, and its moves are not pushed again.
      if (!group || placed_[*group]) continue;
      placed_[*group] = true;
      ++report_.positionsPlaced;
      if (report_.positionsPlaced % kProgressPositions == 0) {
        s_.Progress(kProgressCaption, report_.positionsPlaced, static_cast<std::int64_t>(file_.keys.size()));
        progressShown_ = true;
      }
      // Cancel is checked before this position's moves are stored, so a cancelled run counts the
      // position as placed without its entries.
      if (report_.positionsPlaced % kEventPositions == 0 && s_.ProcessEventsAndCheckCancel()) return End::kCancelled;
      if (!PlacePosition(pos, file_.starts[*group], file_.starts[*group + 1])) return End::kBookFull;
    }
    // Every group the walk never marked is unreachable and is counted with its entries.
    for (std::size_t g = 0; g < placed_.size(); ++g) {
      if (placed_[g]) continue;
      ++report_.positionsUnreachable;
      report_.entriesUnreachable += static_cast<std::int64_t>(file_.starts[g + 1] - file_.starts[g]);
    }
    return End::kDone;
  }

  bool progressShown() const { return progressShown_; }

 private:
  struct BookMove {
    Move move;
    std::uint16_t weight;
  };

  bool PlacePosition(const Position& pos, std::size_t first, std::size_t last) {
    // The first pass filters the group's entries. largest is taken only over the moves kept, so
    // skipped entries do not shrink the scaled weights of the others.
    moves_.clear();
    std::uint16_t largest = 0;
    for (std::size_t i = first; i < last; ++i) {
      std::optional<Move> m = DecodePolyglotMove(file_.entries[i].move);
      if (!m) {
        ++report_.skippedPromotion;
        continue;
      }
      m->to = static_cast<Square>(StoredCastlingTarget(pos, m->from, m->to));  // e1g1 read as e1h1
      if (!IsLegalMove(pos, *m)) {
        ++report_.skippedIllegal;
        continue;
      }
      // Linear search among this position's kept moves; a second entry for the same move is
      // dropped and its weight is unused.
      if (std::any_of(moves_.begin(), moves_.end(), [&](const BookMove& b) { return b.move == *m; })) {
        ++report_.skippedRepeated;
        continue;
      }
      moves_.push_back({*m, file_.entries[i].weight});
      largest = std::max(largest, file_.entries[i].weight);
    }

    const Hash8 positionHash = ComputePositionHash(pos);
    for (const BookMove& b : moves_) {
      const Hash8 moveHash = ComputeMoveHash(pos, b.move.Word());
      // An entry already present keeps all its fields, and its weight is not rewritten.
      if (s_.book().FindEntry(positionHash, moveHash) >= 0) {
        // Two positions of the file can share one book entry (the book's hash does not tell a
        // position from its colour-mirrored image): one stored by this import is not old.
        if (storedHere_.count(KeyNumber(MakeEntryKey(positionHash, moveHash))) == 0) ++report_.existingEntries;
      } else {
        const std::optional<std::int32_t> stored = s_.StoreEntry(positionHash, moveHash);
        if (!stored) return false;  // the full-book message has been shown
        // Weights 10, 20 and 40 with largest 40 give 64, 128 and 255.
        s_.writableBook()[*stored].weight = ScalePolyglotWeight(b.weight, largest);
        storedHere_.insert(KeyNumber(MakeEntryKey(positionHash, moveHash)));
        ++report_.newEntries;
      }
      // The successor is pushed for existing entries and for weight-0 moves too, so the walk goes
      // on past them.
      walk_.PushAfter(pos, b.move);
    }
    return true;
  }

  RunContext& s_;
  const PolyglotFile& file_;
  PolyglotImportReport& report_;
  std::vector<bool> placed_;
  PositionWalk walk_;
  std::vector<BookMove> moves_;
  std::unordered_set<std::uint64_t> storedHere_;  // the keys of the entries this import stored
  bool progressShown_ = false;
};

}  // namespace

// 255.0 * w / largest rounds to nearest with halves to even: w=20 and largest=40 give 127.5,
// stored as 128. A positive w never drops below 1: w=1 and largest=1000 give 0.255, clamped to 1.
std::uint8_t ScalePolyglotWeight(std::uint16_t w, std::uint16_t largest) {
  if (w == 0 || largest == 0) return 0;
  const double scaled = std::nearbyint(255.0 * w / largest);  // ties to even
  return static_cast<std::uint8_t>(std::clamp(scaled, 1.0, 255.0));
}

PolyglotImportReport ImportPolyglotFile(RunContext& context, const std::string& path) {
  CancellableRun run(context);
  FrontEnd& fe = context.frontEnd();
  context.ShowReport();
  PolyglotImportReport report;
  PolyglotFile file;
  const ReadStatus status = ReadPolyglotFile(path, file);
  // A refused file shows its message and returns before the undoable run begins.
  if (status != ReadStatus::kOk) {
    fe.ShowMessage(status == ReadStatus::kUnsorted ? kUnsortedMessage : kCannotLoadMessage, Buttons::kOk);
    report.outcome = ImportOutcome::kNoFile;
    return report;
  }
  const UndoableRun undoable(context);
  // When declined, returns kNoFile with no entry stored.
  if (undoable.declined()) {
    report.outcome = ImportOutcome::kNoFile;
    return report;
  }
  report.entriesRead = static_cast<std::int64_t>(file.entries.size());
  report.tailBytes = file.tailBytes;

  PolyglotWalker::End end = PolyglotWalker::End::kDone;
  bool progressShown = false;
  {
    // The display-off and batch guards and the walker all end at the closing brace, before the
    // final progress and the report.
    const RunContext::DisplayOff quiet(context);
    const RunBatch batch(context);
    PolyglotWalker walker(context, file, report);
    end = walker.Run();
    progressShown = walker.progressShown();
  }
  // The bar is filled only when the walk showed a partial one, so small books never show a bar.
  if (progressShown) {
    const auto total = static_cast<std::int64_t>(file.keys.size());
    fe.Progress(kProgressCaption, total, total);
  }
  switch (end) {
    case PolyglotWalker::End::kDone: report.outcome = ImportOutcome::kDone; break;
    case PolyglotWalker::End::kBookFull: report.outcome = ImportOutcome::kStopped; break;
    case PolyglotWalker::End::kCancelled: report.outcome = ImportOutcome::kInterrupted; break;
  }
  AppendReport(context, report);
  // Stopped by the user: what was stored stays.
  if (report.outcome == ImportOutcome::kInterrupted) context.AppendReport("Import cancelled!\n");
  EndImportAtStartPosition(context);
  if (report.outcome == ImportOutcome::kInterrupted) fe.Progress("Import cancelled", 0, 0);
  return report;
}

}  // namespace vbm
