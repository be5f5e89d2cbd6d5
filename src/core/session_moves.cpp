// Move generation with book data, making and taking back moves, and the game line.
#include "core/session.h"

#include "core/book_lookup.h"
#include "core/book_move_list.h"
#include "chess/moves.h"

namespace vbm {

void Session::GenerateMoves() {
  vbm::GenerateMoves(position, moveList);
  if (!displayUpdatesOn) return;
  LookUpBookMoves(book, position, currentHash, moveList);
  BuildBookMoveList();
}

void Session::BuildBookMoveList() {
  ListTable table = BuildBookMoveTable(moveList, position.fullmoveNumber);
  if (table.rows.empty()) return;  // no moves: the list keeps its lines
  view.main.ShowList(std::move(table));
  view.main.listSelected = -1;
}

void LookUpBookMoves(const Book& book, const Position& pos, const Hash8& positionHash, MoveList& list) {
  for (int i = 0; i < list.moveCount; ++i) {
    MoveListEntry& e = list[i];
    const std::int32_t k = book.FindEntry(positionHash, vbm::ComputeMoveHash(pos, e.word()));
    if (k >= 0) {
      e.inBook = true;
      e.flags = book[k].flags;
      e.weight = book[k].weight;
      e.value = book[k].value;
    } else {
      e.inBook = false;
      e.flags = 0;
      e.weight = 1;
      e.value = kNoValue;
    }
  }
}

std::optional<int> Session::FindMoveBySquares(int from, int to) const {
  return vbm::FindMoveBySquares(position, moveList, from, to);
}

MadeMove Session::MakeMoveChecked(Move move, bool storeInBook) { return MakeMoveStoring(move, storeInBook, -1); }

MoveUndo Session::MakeMoveToEntry(Move move, std::int32_t entry) { return MakeMoveStoring(move, true, entry).undo; }

MadeMove Session::MakeMoveStoring(Move move, bool storeInBook, std::int32_t knownEntry) {
  MadeMove made;
  const bool entryKnown = storeInBook && knownEntry >= 0;
  Hash8 moveHash{};
  if (entryKnown && move.from < 64 && position.board[move.from] != kEmpty) {
    made.pieceMoved = true;  // the caller found the entry by this move's hash already
  } else {
    const std::optional<Hash8> checkedHash = ComputeMoveHash(move.Word());
    made.pieceMoved = checkedHash.has_value();
    // A move from an empty square is still played and stored, under the zero move hash.
    moveHash = checkedHash.value_or(Hash8{});
  }
  const MoveUndo undo = ApplyMove(position, move);
  made.undo = undo;
  CopyToPreviousHash();
  ComputePositionHash();
  // A walk looks the new position up next: its entries load while the game line is written.
  book.PrefetchPositionEntries(currentHash);
  const int from = move.from, shownTarget = undo.shownTarget;
  const std::string moveText = MoveText(Move(from, shownTarget, move.promotion));
  if (displayUpdatesOn) view.main.sideText = position.sideToMove == kBlack ? "Side: black" : "Side: white";
  AppendMoveTextTo(gameLine, moveText);
  if (displayUpdatesOn) {
    view.main.gameText = gameLine;
    view.main.lastMoveText = "Last Move: " + moveText;
  }
  if (displayUpdatesOn) {
    ShowLastMoveLine(from, shownTarget);
    DrawBoard();
  }
  if (entryKnown) {
    SelectStoredEntry(knownEntry);
    made.storedEntry = knownEntry;
  } else if (storeInBook) {
    made.storedEntry = StoreEntry(previousHash, moveHash);
  }
  if (displayUpdatesOn) SetEditorEnabled(true, true);
  return made;
}

void Session::UnmakeMove(const MoveUndo& undo) {
  UndoMove(position, undo);
  DropLastMoveTextFrom(gameLine);
  if (displayUpdatesOn) view.main.gameText = gameLine;
}

void Session::PlayListMove(int index) {
  if (index < 0 || index >= moveList.moveCount) return;
  const MoveListEntry e = moveList[index];
  MakeMove(e.move(), true);
}

void Session::ResetGameLine() {
  gameLine.clear();
  book.currentEntry = -1;
  if (!displayUpdatesOn) return;
  view.main.gameText.clear();
  view.main.lastMoveText = "Last Move: ";
  view.editor.boxes.fill(false);
  view.editor.comment = 0;
  SetEditorEnabled(false, true);
}

namespace {

// Game-line text as typed: trimmed, with runs of spaces folded into one.
std::string NormaliseGameText(const std::string& text) {
  std::string out;
  for (char c : TrimSpaces(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The moves of a game line as Apply and Back replay it from the standard start position, or
// nothing when a move text cannot be read or is no move of the position it is played in (every
// move is stored in the book, so an impossible one must not be played).
std::optional<std::vector<Move>> ReplayableMoves(const std::string& line) {
  std::optional<std::vector<Move>> moves = ParseGameLine(line);
  Position start;
  start.SetStartPosition();
  if (moves && !LineIsPlayable(start, *moves)) return std::nullopt;
  return moves;
}

}  // namespace

bool Session::ReplayGameLine() {
  // A line that lost a promotion move through UnmakeMove ends in a space; read it like typed text.
  const std::string line = NormaliseGameText(gameLine);
  const std::optional<std::vector<Move>> moves = ReplayableMoves(line);
  if (!moves) {
    // Nothing is replayed, so the position and the window stay as they are.
    displayUpdatesOn = true;
    ShowMessage("Invalid Gameline!");
    return false;
  }
  view.main.fenText = std::string(kStartFen);
  // An empty line is just the set-up, shown in full; otherwise only the last move updates the window.
  displayUpdatesOn = moves->empty();
  ReadFen();
  if (moves->empty()) return true;
  bool allStored = true;
  for (std::size_t i = 0; i < moves->size(); ++i) {
    if (i + 1 == moves->size()) displayUpdatesOn = true;
    const Move& m = (*moves)[i];
    const MadeMove made =
        MakeMoveChecked(Move(m.from, StoredCastlingTarget(position, m.from, m.to), m.promotion), true);
    allStored = allStored && made.pieceMoved && made.storedEntry;
  }
  displayUpdatesOn = true;
  GenerateMoves();
  return allStored;
}

bool Session::ApplyGameLineText() {
  const std::string text = NormaliseGameText(view.main.gameText);
  view.main.gameText = text;
  if (!ReplayableMoves(text)) {
    ShowMessage("Invalid Gameline!");
    return false;
  }
  gameLine = text;
  return ReplayGameLine();
}

void Session::TakeBackText() {
  std::string text = NormaliseGameText(view.main.gameText);
  view.main.gameText = text;
  if (text.empty()) {
    gameLine.clear();
    return;
  }
  if (!ParseGameLine(text)) {
    ShowMessage("Invalid Gameline!");
    return;
  }
  const std::size_t lastSpace = text.rfind(' ');
  text = lastSpace == std::string::npos ? std::string() : TrimSpaces(text.substr(0, lastSpace));
  // What is replayed must be playable; the move taken back need not be.
  if (!ReplayableMoves(text)) {
    ShowMessage("Invalid Gameline!");
    return;
  }
  view.main.gameText = text;
  gameLine = text;
  ReplayGameLine();
}

}  // namespace vbm
