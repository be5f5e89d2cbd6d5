// Position set-up, hashes and the book entry of a played move.
#include "core/session.h"

#include "chess/moves.h"

namespace vbm {

void Session::ClearBoard() {
  position.ClearBoard();
  HideLastMoveLine();
}

void Session::SetStartPosition() {
  ResetGameLine();
  ClearBoard();
  position.SetStartPosition();
  setUpFen.clear();
  ComputePositionHash();
  CopyToPreviousHash();
}

bool Session::ReadFen() {
  // Checked first: a refused text leaves the game line, the position and the editor as they were.
  const std::optional<Position> parsed = ParseFen(view.main.fenText);
  // The game line now starts here, also when the text is refused and the position stays.
  const std::string fen = ToFen(parsed ? *parsed : position);
  setUpFen = fen == kStartFen ? std::string() : fen;
  if (!parsed) {
    ShowMessage("Wrong Fen!");
    return false;
  }
  view.editor.valueErrorVisible = false;
  view.editor.weightErrorVisible = false;
  ResetGameLine();
  HideLastMoveLine();
  position = *parsed;
  if (displayUpdatesOn) {
    view.main.sideText = position.sideToMove == kBlack ? "Side: black" : "Side: white";
    DrawBoard();
  }
  ComputePositionHash();
  CopyToPreviousHash();
  if (displayUpdatesOn) GenerateMoves();
  return true;
}

void Session::ReadFenClicked() {
  displayUpdatesOn = true;
  ReadFen();
}

void Session::CopyFen() { frontEnd_.SetClipboard(ToFen(position)); }

void Session::ComputePositionHash() {
  currentHash = positionHasher_(position);
  if (displayUpdatesOn) view.main.hashText = HashToText(currentHash);
}

std::optional<Hash8> Session::ComputeMoveHash(std::uint16_t moveWord) {
  if (position.board[moveWord & 63] == kEmpty) {
    ShowMessage("Error: Gameline copied to clipboard!");
    frontEnd_.SetClipboard(gameLine);
    return std::nullopt;
  }
  return vbm::ComputeMoveHash(position, moveWord);
}

std::optional<std::int32_t> Session::StoreEntry(const Hash8& positionHash, const Hash8& moveHash) {
  suppressEditorEvents = true;
  const EntryKey key = MakeEntryKey(positionHash, moveHash);
  std::int32_t idx = book.FindEntry(key);
  if (idx < 0) {
    idx = book.Insert(key, view.main.autoPriority ? kFlagPriority : 0);
    if (idx < 0) {
      ShowMessage(kFullBookMessage);
      suppressEditorEvents = false;
      return std::nullopt;
    }
  }
  SelectStoredEntry(idx);
  suppressEditorEvents = false;
  return idx;
}

void Session::SelectStoredEntry(std::int32_t index) {
  const bool wasSuppressed = suppressEditorEvents;
  suppressEditorEvents = true;
  book.currentEntry = index;
  book.unsavedChanges += 1;
  if (displayUpdatesOn) ShowEntry();
  suppressEditorEvents = wasSuppressed;
}

void Session::ShowEntry() {
  if (book.currentEntry < 0 || book.currentEntry >= book.entryCount()) return;
  const BookEntry& e = book[book.currentEntry];
  const bool wasSuppressed = suppressEditorEvents;
  suppressEditorEvents = true;
  EditorViewState& ed = view.editor;
  for (int bit = 0; bit < 5; ++bit) ed.boxes[bit] = (e.flags >> bit) & 1;
  ed.comment = e.flags / 32;
  ed.valueText = e.value == kNoValue ? std::string() : std::to_string(-static_cast<int>(e.value));
  ed.weightText = std::to_string(e.weight);
  ed.valueErrorVisible = false;
  ed.weightErrorVisible = false;
  Hash8 keyBytes;
  std::copy(std::begin(e.key), std::end(e.key), keyBytes.begin());
  ed.moveHashText = HashToText(keyBytes);
  suppressEditorEvents = wasSuppressed;
}

}  // namespace vbm
