// Position set-up, hashes and the book entry of a played move.
#include "core/session.h"

#include "chess/game_clocks.h"
#include "chess/moves.h"
#include "core/session_guards.h"

namespace vbm {

// Resets the game line and hides the last-move line before setting up the board with an empty
// set-up text, which ReadFen also passes for the standard start, then refreshes the hash display.
void Session::SetStartPosition() {
  ResetGameLine();
  HideLastMoveLine();
  Position start;
  start.SetStartPosition();
  board_.SetUp(start, std::string());
  ShowPositionHash();
}

// Returns false and shows a message when the FEN box does not parse; otherwise sets up the board
// and returns true.
bool Session::ReadFen() {
  // Checked first: a refused text changes nothing, not even where the game line starts.
  const std::optional<Position> parsed = ParseFen(view_.main.fenText);
  if (!parsed) {
    ShowMessage("Wrong Fen!");
    return false;
  }
  // The parsed position is written back out, so a typed FEN that differs from kStartFen only in
  // spacing or form still compares equal to it and stores an empty set-up text, as
  // SetStartPosition does.
  const std::string fen = ToFen(*parsed);
  SetUpBoard(*parsed, fen == kStartFen ? std::string() : fen);
  return true;
}

// Shared by ReadFen and any other caller that sets up a position: it clears the editor's error
// markers and the game line before the board changes. The side text, board drawing and move list
// are refreshed only while display updates are on; ShowPositionHash makes the same check itself.
void Session::SetUpBoard(const Position& position, std::string setUpFen) {
  view_.editor.valueErrorVisible = false;
  view_.editor.weightErrorVisible = false;
  ResetGameLine();
  HideLastMoveLine();
  board_.SetUp(position, std::move(setUpFen));
  if (displayUpdatesOn()) {
    view_.main.sideText = this->position().sideToMove == kBlack ? "Side: black" : "Side: white";
    DrawBoard();
  }
  ShowPositionHash();
  if (displayUpdatesOn()) GenerateMoves();
}

// The position the game line is replayed from: the set-up FEN when it parses, otherwise the
// standard start.
Position Session::LineStart() const {
  if (const std::optional<Position> setUp = ParseFen(setUpFen())) return *setUp;
  Position start;
  start.SetStartPosition();
  return start;
}

void Session::ReadFenClicked() { ReadFen(); }

void Session::CopyFen() {
  Position copied = position();
  // The counters of a line that does not lead to the board (one replayed in part) mean nothing:
  // the board's own are copied then.
  if (const std::optional<std::vector<Move>> moves = ParseGameLine(gameLine())) {
    // Replays the whole line from its start so the halfmove clock and move number come from the
    // moves played rather than from the board.
    const Position counted = PlayCountingClocks(LineStart(), *moves);
    Position sameCounters = counted;
    sameCounters.halfmoveClock = copied.halfmoveClock;
    sameCounters.fullmoveNumber = copied.fullmoveNumber;
    // The replayed counters are taken only when the replay matches the board in everything but the
    // two counters; a line that fails to parse leaves the board's own FEN unchanged.
    if (sameCounters == copied) copied = counted;
  }
  frontEnd_.SetClipboard(ToFen(copied));
}

void Session::ShowPositionHash() {
  if (displayUpdatesOn()) view_.main.hashText = HashToText(currentHash());
}

std::optional<Hash8> Session::ComputeMoveHash(std::uint16_t moveWord) {
  // The low six bits of moveWord select one of the 64 squares; an empty square there means the
  // move does not fit the board, so the game line goes to the clipboard and no hash is made.
  if (position().board[moveWord & 63] == kEmpty) {
    ShowMessage("Error: Gameline copied to clipboard!");
    frontEnd_.SetClipboard(gameLine());
    return std::nullopt;
  }
  return vbm::ComputeMoveHash(position(), moveWord);
}

// Finds or inserts the entry for the position and move hash pair and selects it in the editor.
// Editor events stay suppressed throughout, and the flag is cleared on both the full-book exit and
// the normal exit.
std::optional<std::int32_t> Session::StoreEntry(const Hash8& positionHash, const Hash8& moveHash) {
  suppressEditorEvents_ = true;
  const EntryKey key = MakeEntryKey(positionHash, moveHash);
  std::int32_t idx = book_.FindEntry(key);
  if (idx < 0) {
    // Touching the key before Insert records it as absent, so undoing the step removes the new
    // entry.
    ScopedUndoStep step(*this);
    step.Touch(key);
    idx = book_.Insert(key, view_.main.autoPriority ? kFlagPriority : 0);
    if (idx < 0) {
      ShowMessage(kFullBookMessage);
      suppressEditorEvents_ = false;
      return std::nullopt;
    }
  }
  // An entry that already existed is selected as well, and SelectStoredEntry still counts it as an
  // unsaved change.
  SelectStoredEntry(idx);
  suppressEditorEvents_ = false;
  return idx;
}

// Saves and restores the suppression flag, so a caller that already holds it, such as StoreEntry,
// keeps it set after this returns.
void Session::SelectStoredEntry(std::int32_t index) {
  const bool wasSuppressed = suppressEditorEvents_;
  suppressEditorEvents_ = true;
  currentEntry_ = index;
  unsavedChanges_ += 1;
  if (displayUpdatesOn()) ShowEntry();
  suppressEditorEvents_ = wasSuppressed;
}

void Session::ShowEntry() {
  if (currentEntry_ < 0 || currentEntry_ >= book_.entryCount()) return;
  const BookEntry& e = book_[currentEntry_];
  const bool wasSuppressed = suppressEditorEvents_;
  suppressEditorEvents_ = true;
  EditorViewState& ed = view_.editor;
  // Each of the five low flag bits drives one box, and the bits above them give the comment
  // number: flags 37 (32+5) sets boxes 0 and 2 and comment 1.
  for (int bit = 0; bit < 5; ++bit) ed.boxes[bit] = (e.flags >> bit) & 1;
  ed.comment = e.flags / 32;
  // The stored value is shown with its sign flipped, so 25 appears as "-25"; kNoValue shows as an
  // empty box.
  ed.valueText = e.value == kNoValue ? std::string() : std::to_string(-static_cast<int>(e.value));
  ed.weightText = std::to_string(e.weight);
  ed.valueErrorVisible = false;
  ed.weightErrorVisible = false;
  Hash8 keyBytes;
  std::copy(std::begin(e.key), std::end(e.key), keyBytes.begin());
  ed.moveHashText = HashToText(keyBytes);
  suppressEditorEvents_ = wasSuppressed;
}

}  // namespace vbm
