#include "import/text_import.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/session_guards.h"
#include "platform/paths.h"
#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "core/session.h"
#include "import/import_errors.h"
#include "core/summary_line.h"
#include "import/import_summary.h"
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
  explicit AutoPriorityOn(Session& s) : s_(s), old_(s.view().main.autoPriority) { s_.SetAutoPriority(true); }
  ~AutoPriorityOn() { s_.SetAutoPriority(old_); }
  AutoPriorityOn(const AutoPriorityOn&) = delete;
  AutoPriorityOn& operator=(const AutoPriorityOn&) = delete;

 private:
  Session& s_;
  bool old_;
};

// A list of one line, the import's running count.
ListTable NoteList(const std::string& text) {
  ListTable list;
  list.rows.push_back(ListRow::Note(text));
  return list;
}

}  // namespace

int ImportAlgebraicLine(Session& session, std::string_view line, std::int64_t& unstored, ImportCounts* counts) {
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

  session.SetStartPosition();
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
    to = StoredCastlingTarget(session.position(), from, to);
    // A move that is not a legal move of its position ends the line: what follows it was played
    // from a position the book never reaches.
    if (skipped > 0 || !IsLegalMove(session.position(), Move(from, to, promotion))) {
      ++skipped;
      continue;
    }
    const bool marked = piece.back() == '-';
    // The hash of the move in the position before it.
    const Hash8 moveHash = ComputeMoveHash(session.position(), MoveWord(from, to, promotion));
    // In a full book a new move is played without storing, so the line goes on to moves that
    // are in the book; the import names the full book once, at its end.
    const bool store = !session.book().full() || session.book().FindEntry(session.currentHash(), moveHash) >= 0;
    if (!store) ++unstored;
    session.MakeMove(Move(from, to, promotion), store);
    if (counts != nullptr && store) ++counts->movesStored;
    if (marked) {
      const std::int32_t idx = session.book().FindEntry(session.previousHash(), moveHash);
      if (idx >= 0) session.run().writableBook()[idx].flags = kFlagNever | kFlagTournamentNever;
    }
  }
  return skipped;
}

void ImportAlgebraic(Session& session) {
  ScopedBusy busy(session);
  const std::optional<std::string> path = AskImportPath(session, PathPurpose::kOpenText);
  if (!path) return;
  ImportCounts counts;
  // A cancelled run says so in the status bar instead.
  if (ImportAlgebraicFile(session, *path, &counts) == ImportOutcome::kDone) {
    ReportSummary(session, ImportSummaryText(ImportKind::kAlgebraic, counts));
  }
}

ImportOutcome ImportAlgebraicFile(Session& session, const std::string& path, ImportCounts* counts) {
  CancellableRun run(session);
  FrontEnd& fe = session.frontEnd();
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
  const UndoableRun undoable(session);
  if (undoable.declined()) return ImportOutcome::kNoFile;
  bool progressShown = false;
  bool cancelled = false;
  std::int64_t skipped = 0;
  std::int64_t unstored = 0;  // new moves a full book could not take
  const std::int32_t entriesBefore = session.book().entryCount();
  ImportCounts tally;
  std::size_t sniffed = 0;
  bool binary = false;
  {
    AutoPriorityOn autoPriority(session);
    session.ShowList(NoteList(""));
    session.SelectListLine(-1);
    ScopedDisplayOff quiet(session);
    ScopedBatch batch(session);
    std::string line;
    for (std::int64_t n = 0; std::getline(in, line); ++n) {
      if (sniffed < kSniffedBytes) {
        binary = binary || HoldsControlBytes(std::string_view(line).substr(0, kSniffedBytes - sniffed));
        sniffed += line.size() + 1;
      }
      const std::string_view text = TrimChars(line, kLineBlanks);
      ++tally.read;
      if (!text.empty() && text.front() != ';') skipped += ImportAlgebraicLine(session, text, unstored, &tally);
      if (n % kProgressLines == 0) {
        // The running count as the list's one line.
        session.ShowList(NoteList(std::to_string(n)));
        if (n % kProgressBarLines == 0 && n > 0) {
          fe.Progress("Import", static_cast<std::int64_t>(in.tellg()), length);
          progressShown = true;
        }
        if (session.run().ProcessEventsAndCheckCancel()) {
          cancelled = true;
          break;
        }
      }
    }
  }
  tally.skipped += skipped;
  tally.newEntries = session.book().entryCount() - entriesBefore;
  // Bytes that named no move at all, played or not: the wrong file, or not text.
  tally.nothingRead = !cancelled && sniffed > 0 && tally.movesStored == 0 && skipped == 0 && unstored == 0;
  if (counts != nullptr) *counts = tally;
  if (progressShown) fe.Progress("Import", length, length);
  // The batch has ended, so the start position's list sees the merged book; Auto Priority is
  // back to the user's setting.
  session.SetFenText(std::string(kStartFen));
  session.ReadFen();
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
