// Move generation with book data, making and taking back moves, and the game line.
#include "core/session.h"

#include "core/book_lookup.h"
#include "core/book_move_list.h"
#include "core/session_guards.h"
#include "chess/legality.h"
#include "chess/line_notation.h"
#include "chess/moves.h"

namespace vbm {

void Session::GenerateMoves() {
  MoveList generated;
  vbm::GenerateMoves(position(), generated);
  AssignMoves(moveList_, generated);
  if (!displayUpdatesOn()) return;
  LookUpBookMoves(book_, position(), currentHash(), moveList_);
  BuildBookMoveList();
}

void Session::BuildBookMoveList() {
  ListTable table = BuildBookMoveTable(moveList_, position().fullmoveNumber);
  if (table.rows.empty()) return;  // no moves: the list keeps its lines
  // Moves the book does not hold are offered only when they are legal; the book's own are shown
  // whatever they are, so that they can be edited or deleted.
  MoveList legal;
  GenerateLegalMoves(position(), legal);
  const auto isLegal = [&legal](const Move& move) {
    for (int i = 0; i < legal.moveCount; ++i) {
      if (legal[i].move() == move) return true;
    }
    return false;
  };
  std::erase_if(table.rows,
                [&isLegal](const ListRow& row) { return row.kind == ListRowKind::kOtherMove && !isLegal(row.move); });
  AddEvidenceToList(table);
  view_.main.openingName = OpeningNameOfBoard();
  view_.main.ShowList(std::move(table));
  view_.main.listSelected = -1;
}

void LookUpBookMoves(const Book& book, const Position& pos, const Hash8& positionHash, BookMoveList& list) {
  for (int i = 0; i < list.moveCount; ++i) {
    BookMove& e = list[i];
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

std::optional<int> FindMoveBySquares(const Position& pos, const BookMoveList& list, int from, int to) {
  if (from < 0 || from > 63 || to < 0 || to > 63) return std::nullopt;
  to = StoredCastlingTarget(pos, from, to);
  for (int i = 0; i < list.moveCount; ++i) {
    if (list[i].from == from && list[i].to == to) return i;
  }
  return std::nullopt;
}

std::optional<int> Session::FindMoveBySquares(int from, int to) const {
  return vbm::FindMoveBySquares(position(), moveList_, from, to);
}

MadeMove Session::MakeMoveChecked(Move move, bool storeInBook) {
  MadeMove made;
  made.storedEntry = MakeMoveStoring(move, storeInBook, -1, made.undo, made.pieceMoved);
  return made;
}

std::optional<std::int32_t> Session::MakeMoveStoring(Move move, bool storeInBook, std::int32_t knownEntry,
                                                     BoardMove& undo, bool& pieceMoved) {
  const bool entryKnown = storeInBook && knownEntry >= 0;
  Hash8 moveHash{};
  if (entryKnown && move.from < 64 && position().board[move.from] != kEmpty) {
    pieceMoved = true;  // the caller found the entry by this move's hash already
  } else {
    const std::optional<Hash8> checkedHash = ComputeMoveHash(move.Word());
    pieceMoved = checkedHash.has_value();
    // A move from an empty square is still played and stored, under the zero move hash.
    moveHash = checkedHash.value_or(Hash8{});
  }
  board_.Make(move, undo);
  if (displayUpdatesOn()) {
    const int from = move.from, shownTarget = undo.undo.shownTarget;
    ShowPositionHash();
    view_.main.sideText = position().sideToMove == kBlack ? "Side: black" : "Side: white";
    view_.main.gameText = gameLine();
    view_.main.lastMoveText = "Last Move: " + MoveText(Move(from, shownTarget, move.promotion));
    ShowLastMoveLine(from, shownTarget);
    DrawBoard();
  }
  std::optional<std::int32_t> stored;
  if (entryKnown) {
    SelectStoredEntry(knownEntry);
    stored = knownEntry;
  } else if (storeInBook) {
    stored = StoreEntry(previousHash(), moveHash);
  }
  if (displayUpdatesOn()) SetEditorEnabled(true, true);
  return stored;
}

bool Session::PlayListMove(int index) {
  if (index < 0 || index >= moveList_.moveCount) return false;
  const BookMove e = moveList_[index];
  if (RefuseIllegalMove(e.move())) return false;
  MakeMove(e.move(), true);
  return true;
}

bool Session::RefuseIllegalMove(const Move& move) {
  if (IsLegalMove(position(), move)) return false;
  ShowMessage("Illegal Move!");
  return true;
}

void Session::ResetGameLine() {
  currentEntry_ = -1;
  if (!displayUpdatesOn()) return;
  view_.main.gameText.clear();
  view_.main.lastMoveText = "Last Move: ";
  view_.editor.boxes.fill(false);
  view_.editor.comment = 0;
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

// The moves of a game line as Apply and Back replay it from `start`, or nothing when a move text
// cannot be read or is no move of the position it is played in (every move is stored in the
// book, so an impossible one must not be played).
std::optional<std::vector<Move>> ReplayableMoves(const Position& start, const std::string& line) {
  std::optional<std::vector<Move>> moves = ParseGameLine(line);
  if (moves && !LineIsPlayable(start, *moves)) return std::nullopt;
  return moves;
}

// Typed SAN from `start`, with or without move numbers, as the coordinate line it names (the box
// keeps showing coordinates); a coordinate line, and text that names no moves, as typed.
std::string AsCoordinateLine(const Position& start, const std::string& text) {
  if (ParseGameLine(text)) return text;
  const std::optional<std::vector<Move>> moves = ReadTypedLine(start, text);
  return moves ? CoordinateLine(start, *moves) : text;
}

}  // namespace

bool Session::ReplayGameLine() { return ReplayLine(gameLine()); }

bool Session::ReplayLine(const std::string& text) {
  // A line that lost a promotion move through UnmakeMove ends in a space; read it like typed text.
  const std::string line = NormaliseGameText(text);
  // The line starts where the last FEN read set the board up, and the FEN box keeps its text.
  const Position start = LineStart();
  const std::string startFen = setUpFen();
  const std::optional<std::vector<Move>> moves = ReplayableMoves(start, line);
  if (!moves) {
    // Nothing is replayed, so the position and the window stay as they are.
    ShowMessage("Invalid Gameline!");
    return false;
  }
  if (!LineIsLegal(start, *moves)) {
    ShowMessage("Illegal Move!");
    return false;
  }
  // An empty line is just the set-up, shown in full.
  if (moves->empty()) {
    SetUpBoard(start, startFen);
    return true;
  }
  const auto play = [this](const Move& m) {
    const MadeMove made =
        MakeMoveChecked(Move(m.from, StoredCastlingTarget(position(), m.from, m.to), m.promotion), true);
    return made.pieceMoved && made.storedEntry;
  };
  bool allStored = true;
  // The moves it stores are one step of the undo history.
  ScopedUndoStep step(*this);
  {
    // Only the last move updates the window.
    ScopedDisplayOff quiet(*this);
    SetUpBoard(start, startFen);
    for (std::size_t i = 0; i + 1 < moves->size(); ++i) allStored = play((*moves)[i]) && allStored;
  }
  allStored = play(moves->back()) && allStored;
  GenerateMoves();
  return allStored;
}

bool Session::ApplyGameLineText() {
  const std::string text = AsCoordinateLine(LineStart(), NormaliseGameText(view_.main.gameText));
  view_.main.gameText = text;
  if (!ReplayableMoves(LineStart(), text)) {
    ShowMessage("Invalid Gameline!");
    return false;
  }
  return ReplayLine(text);
}

void Session::TakeBackText() {
  std::string text = AsCoordinateLine(LineStart(), NormaliseGameText(view_.main.gameText));
  view_.main.gameText = text;
  if (text.empty()) {
    board_.ForgetGameLine();
    return;
  }
  if (!ParseGameLine(text)) {
    ShowMessage("Invalid Gameline!");
    return;
  }
  const std::size_t lastSpace = text.rfind(' ');
  text = lastSpace == std::string::npos ? std::string() : TrimSpaces(text.substr(0, lastSpace));
  // What is replayed must be playable; the move taken back need not be.
  if (!ReplayableMoves(LineStart(), text)) {
    ShowMessage("Invalid Gameline!");
    return;
  }
  view_.main.gameText = text;
  ReplayLine(text);
}

}  // namespace vbm
