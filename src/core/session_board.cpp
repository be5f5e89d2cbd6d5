// The board view: pieces shown, the last-move marker and the drag of a piece.
#include "core/session.h"

#include <cmath>

#include "core/board_geometry.h"

namespace vbm {

void Session::LayOutBoard() { view_.board = BoardViewState{}; }

void Session::DrawBoard() {
  for (int s = 0; s < 64; ++s) view_.board.shown[s] = position().board[s];
  SendPosition();
}

void Session::ShowPositionInRun() {
  view_.main.sideText = position().sideToMove == kBlack ? "Side: black" : "Side: white";
  view_.main.gameText = gameLine();
  DrawBoard();
}

void Session::ShowLastMoveLine(int from, int to) {
  BoardViewState& b = view_.board;
  b.lineFrom = static_cast<Square>(from);
  b.lineTo = static_cast<Square>(to);
  b.lastMoveVisible = true;
}

void Session::SetBoardFlipped(bool flipped) {
  BoardViewState& b = view_.board;
  if (b.flipped == flipped) return;
  b.flipped = flipped;
  // A piece being carried goes back: its image was placed for the other orientation.
  if (b.pickedSquare != kNoSquare) {
    b.shown[b.pickedSquare] = position().board[b.pickedSquare];
    b.pickedSquare = kNoSquare;
    b.movingVisible = false;
  }
}

void Session::HideLastMoveLine() { view_.board.lastMoveVisible = false; }

void Session::PointerPressed(int s, float x, float y) {
  BoardViewState& b = view_.board;
  if (s < 0 || s > 63 || b.pickedSquare != kNoSquare || position().board[s] == kEmpty) return;
  b.pickedSquare = static_cast<Square>(s);
  b.movingPiece = b.shown[s];
  b.movingVisible = true;
  b.movingLeft = SquareLeft(s, b.flipped) + x - kSquareSize / 2;
  b.movingTop = SquareTop(s, b.flipped) + y - kSquareSize / 2;
  b.shown[s] = kEmpty;
}

void Session::PointerMoved(int s, float x, float y) {
  if (s < 0 || s > 63) return;
  const bool flipped = view_.board.flipped;
  view_.board.movingLeft = SquareLeft(s, flipped) + x - kSquareSize / 2;
  view_.board.movingTop = SquareTop(s, flipped) + y - kSquareSize / 2;
}

void Session::PointerReleased(int s, float x, float y) {
  BoardViewState& b = view_.board;
  if (b.pickedSquare == kNoSquare) return;
  // The pointer is captured by the pressed square, so s is the source; should a front end report
  // the release on another square, the piece still comes from where it was picked up.
  const int from = b.pickedSquare;
  b.pickedSquare = kNoSquare;
  b.movingVisible = false;
  const auto putBack = [&] { b.shown[from] = position().board[from]; };
  // A release always ends the drag; one from no square at all cannot be placed on the board.
  if (s < 0 || s > 63) {
    putBack();
    return;
  }
  const float absX = SquareLeft(s, b.flipped) + x;
  const float absY = SquareTop(s, b.flipped) + y;
  const float fileStep = std::floor((absX - kBoardMargin) / kSquareSize);  // 0 = a-file
  const float rankStep = std::floor(absY / kSquareSize);                   // 0 = rank 8
  // Off the board (or no number at all) before anything is converted to a square.
  if (!(fileStep >= 0 && fileStep <= 7 && rankStep >= 0 && rankStep <= 7)) {
    putBack();
    return;
  }
  const int shownTarget = 8 * (7 - static_cast<int>(rankStep)) + (7 - static_cast<int>(fileStep));
  const int target = DisplaySquare(shownTarget, b.flipped);
  if (target == from) {
    putBack();
    return;
  }
  std::optional<int> index = FindMoveBySquares(from, target);
  if (!index) {
    putBack();
    return;
  }
  if (moveList_[*index].promotion != 0) {
    // A pawn that may not move there is refused before any piece is asked for.
    if (RefuseIllegalMove(moveList_[*index].move())) {
      putBack();
      return;
    }
    // The pawn stands on its square again while the piece is asked for.
    putBack();
    index = ChosenPromotion(*index);
    if (!index) return;
  }
  // The piece stands on its square again while a refusal ("Illegal Move!") is shown; a move
  // played draws the board anew.
  putBack();
  if (!PlayListMove(*index)) return;
  GenerateMoves();
}

std::optional<int> Session::ChosenPromotion(int listed) {
  const int choice = frontEnd_.ChoosePromotion(position().sideToMove);
  if (choice == FrontEnd::kNoPromotionChoice) return listed;
  if (choice < 1 || choice > 4) return std::nullopt;
  const Move first = moveList_[listed].move();
  for (int i = 0; i < moveList_.moveCount; ++i) {
    const Move m = moveList_[i].move();
    if (m.from == first.from && m.to == first.to && m.promotion == choice) return i;
  }
  return std::nullopt;
}

}  // namespace vbm
