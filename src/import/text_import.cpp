#include "import/text_import.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/run_guards.h"
#include "platform/paths.h"
#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "import/import_errors.h"
#include "platform/text.h"

namespace vbm {

namespace {

constexpr int kProgressLines = 10;
// So many bytes at the start of the file are looked at for control characters that text lacks.
constexpr std::size_t kSniffedBytes = 4096;
// The front end's progress bar (bytes read of the file) is fed less often, so that small files show none.
constexpr int kProgressBarLines = 1000 * kProgressLines;

// Restores the Auto Priority box to the user's setting when the import ends.
class AutoPriorityOn {
 public:
  explicit AutoPriorityOn(RunContext& run) : run_(run), old_(run.autoPriority()) { run_.SetAutoPriority(true); }
  ~AutoPriorityOn() { run_.SetAutoPriority(old_); }
  AutoPriorityOn(const AutoPriorityOn&) = delete;
  AutoPriorityOn& operator=(const AutoPriorityOn&) = delete;

 private:
  RunContext& run_;
  bool old_;
};

}  // namespace

int ImportAlgebraicLine(RunContext& run, std::string_view line, std::int64_t& unstored, ImportCounts* counts) {
  // Every "-" also ends a move, so "a7a6-b5b4" is two moves; tabs count as spaces.
  std::string spaced;
  spaced.reserve(line.size() + 8);
  for (char c : line) {
    if (c == '\t') {
      spaced += ' ';
    } else {
      spaced += c;
      if (c == '-') spaced += ' ';
    }
  }

  run.SetStartPosition();
  std::string_view rest = TrimChars(spaced, kLineBlanks);
  int skipped = 0;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view piece = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    // Empty pieces (two spaces in a row) and pieces that name no two squares are skipped.
    if (piece.size() < 4 || !IsSquareText(piece.substr(0, 2)) || !IsSquareText(piece.substr(2, 2))) {
      if (counts != nullptr && !piece.empty()) ++counts->skipped;
      continue;
    }

    const int from = SquareFromText(piece.substr(0, 2));
    int to = SquareFromText(piece.substr(2, 2));
    // A fifth character other than q, r, b or n (the mark "-" included) means no promotion.
    const int promotion = piece.size() > 4 ? PromotionFromLetter(piece[4]) : 0;
    to = StoredCastlingTarget(run.position(), from, to);
    // A move that is not a legal move of its position ends the line: what follows it was played
    // from a position the book never reaches.
    if (skipped > 0 || !IsLegalMove(run.position(), Move(from, to, promotion))) {
      ++skipped;
      continue;
    }
    const bool marked = piece.back() == '-';
    // The hash of the move in the position before it.
    const Hash8 moveHash = ComputeMoveHash(run.position(), MoveWord(from, to, promotion));
    // In a full book a new move is played without storing, so the line goes on to moves that
    // are in the book; the import names the full book once, at its end.
    const bool store = !run.book().full() || run.book().FindEntry(run.currentHash(), moveHash) >= 0;
    if (!store) ++unstored;
    run.MakeMoveChecked(Move(from, to, promotion), store);
    if (counts != nullptr && store) ++counts->movesStored;
    if (marked) {
      const std::int32_t idx = run.book().FindEntry(run.previousHash(), moveHash);
      if (idx >= 0) run.writableBook()[idx].flags = kFlagNever | kFlagTournamentNever;
    }
  }
  return skipped;
}

ImportOutcome ImportAlgebraicFile(RunContext& context, const std::string& path, ImportCounts* counts) {
  CancellableRun run(context);
  FrontEnd& fe = context.frontEnd();
  std::ifstream in;
  std::int64_t length = 0;
  if (FileExists(path)) {
    std::error_code ec;
    length = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    if (!ec) in.open(path, std::ios::binary);
  }
  if (!in.is_open()) {
    const std::string reason = UnreadableReason(path);
    fe.ShowMessage(CannotLoadText(reason.empty() ? ReasonOf(EIO) : reason), Buttons::kOk);
    return ImportOutcome::kNoFile;
  }
  const UndoableRun undoable(context);
  if (undoable.declined()) return ImportOutcome::kNoFile;
  bool progressShown = false;
  bool cancelled = false;
  std::int64_t skipped = 0;
  std::int64_t unstored = 0;  // new moves a full book could not take
  const std::int32_t entriesBefore = context.book().entryCount();
  ImportCounts tally;
  std::size_t sniffed = 0;
  bool binary = false;
  {
    AutoPriorityOn autoPriority(context);
    context.ShowListNote("");
    context.ClearListSelection();
    const RunContext::DisplayOff quiet(context);
    const RunBatch batch(context);
    std::string line;
    for (std::int64_t n = 0; std::getline(in, line); ++n) {
      if (sniffed < kSniffedBytes) {
        binary = binary || HoldsControlBytes(std::string_view(line).substr(0, kSniffedBytes - sniffed));
        sniffed += line.size() + 1;
      }
      const std::string_view text = TrimChars(line, kLineBlanks);
      ++tally.read;
      if (!text.empty() && text.front() != ';') skipped += ImportAlgebraicLine(context, text, unstored, &tally);
      if (n % kProgressLines == 0) {
        // The running count as the list's one line.
        context.ShowListNote(std::to_string(n));
        if (n % kProgressBarLines == 0 && n > 0) {
          fe.Progress("Import", static_cast<std::int64_t>(in.tellg()), length);
          progressShown = true;
        }
        if (context.ProcessEventsAndCheckCancel()) {
          cancelled = true;
          break;
        }
      }
    }
  }
  tally.skipped += skipped;
  tally.newEntries = context.book().entryCount() - entriesBefore;
  // Bytes that named no move at all, played or not: the wrong file, or not text.
  tally.nothingRead = !cancelled && sniffed > 0 && tally.movesStored == 0 && skipped == 0 && unstored == 0;
  if (counts != nullptr) *counts = tally;
  if (progressShown) fe.Progress("Import", length, length);
  // The batch has ended, so the start position's list sees the merged book; Auto Priority is
  // back to the user's setting.
  context.EndAtStartPosition();
  if (cancelled) fe.Progress("Import cancelled", 0, 0);
  if (unstored > 0) fe.ShowMessage(kFullBookMessage, Buttons::kOk);
  if (skipped > 0) fe.ShowMessage(SkippedMovesMessage(skipped), Buttons::kOk);
  if (tally.nothingRead) {
    fe.ShowMessage("WARNING: No move could be read from " + path + ".\r\n" +
                       (binary ? "It is not text: a binary or damaged file, not lines of moves."
                               : "It holds no line of coordinate moves."),
                   Buttons::kOk);
  }
  return cancelled ? ImportOutcome::kInterrupted : ImportOutcome::kDone;
}

}  // namespace vbm
