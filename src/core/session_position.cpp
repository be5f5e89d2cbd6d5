// Position set-up, hashes and the book entry of a played move.
#include "core/session.h"

#include "chess/moves.h"

namespace vbm {

void Session::SetStartPosition() {
  ResetGameLine();
  HideLastMoveLine();
  Position start;
  start.SetStartPosition();
  board_.SetUp(start, std::string());
  ShowPositionHash();
}

bool Session::ReadFen() {
  // Checked first: a refused text leaves the game line, the position and the editor as they were.
  const std::optional<Position> parsed = ParseFen(view_.main.fenText);
  // The game line now starts here, also when the text is refused and the position stays.
  const std::string fen = ToFen(parsed ? *parsed : position());
  std::string setUpFen = fen == kStartFen ? std::string() : fen;
  if (!parsed) {
    board_.SetSetUpFen(std::move(setUpFen));
    ShowMessage("Wrong Fen!");
    return false;
  }
  view_.editor.valueErrorVisible = false;
  view_.editor.weightErrorVisible = false;
  ResetGameLine();
  HideLastMoveLine();
  board_.SetUp(*parsed, std::move(setUpFen));
  if (displayUpdatesOn()) {
    view_.main.sideText = position().sideToMove == kBlack ? "Side: black" : "Side: white";
    DrawBoard();
  }
  ShowPositionHash();
  if (displayUpdatesOn()) GenerateMoves();
  return true;
}

void Session::ReadFenClicked() { ReadFen(); }

void Session::CopyFen() { frontEnd_.SetClipboard(ToFen(position())); }

void Session::ShowPositionHash() {
  if (displayUpdatesOn()) view_.main.hashText = HashToText(currentHash());
}

std::optional<Hash8> Session::ComputeMoveHash(std::uint16_t moveWord) {
  if (position().board[moveWord & 63] == kEmpty) {
    ShowMessage("Error: Gameline copied to clipboard!");
    frontEnd_.SetClipboard(gameLine());
    return std::nullopt;
  }
  return vbm::ComputeMoveHash(position(), moveWord);
}

std::optional<std::int32_t> Session::StoreEntry(const Hash8& positionHash, const Hash8& moveHash) {
  suppressEditorEvents_ = true;
  const EntryKey key = MakeEntryKey(positionHash, moveHash);
  std::int32_t idx = book_.FindEntry(key);
  if (idx < 0) {
    idx = book_.Insert(key, view_.main.autoPriority ? kFlagPriority : 0);
    if (idx < 0) {
      ShowMessage(kFullBookMessage);
      suppressEditorEvents_ = false;
      return std::nullopt;
    }
  }
  SelectStoredEntry(idx);
  suppressEditorEvents_ = false;
  return idx;
}

void Session::SelectStoredEntry(std::int32_t index) {
  const bool wasSuppressed = suppressEditorEvents_;
  suppressEditorEvents_ = true;
  book_.currentEntry = index;
  book_.unsavedChanges += 1;
  if (displayUpdatesOn()) ShowEntry();
  suppressEditorEvents_ = wasSuppressed;
}

void Session::ShowEntry() {
  if (book_.currentEntry < 0 || book_.currentEntry >= book_.entryCount()) return;
  const BookEntry& e = book_[book_.currentEntry];
  const bool wasSuppressed = suppressEditorEvents_;
  suppressEditorEvents_ = true;
  EditorViewState& ed = view_.editor;
  for (int bit = 0; bit < 5; ++bit) ed.boxes[bit] = (e.flags >> bit) & 1;
  ed.comment = e.flags / 32;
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
