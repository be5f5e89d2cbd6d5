// The board view: pieces shown, the last-move marker and the drag of a piece.
#include "core/session.h"

#include <cmath>

#include "core/board_geometry.h"

namespace vbm {

void Session::LayOutBoard() {
  view.board = BoardViewState{};
}

void Session::DrawBoard() {
  for (int s = 0; s < 64; ++s) view.board.shown[s] = position.board[s];
  SendPosition();
}

void Session::ShowLastMoveLine(int from, int to) {
  BoardViewState& b = view.board;
  b.lineX1 = SquareCentreX(from);
  b.lineY1 = SquareCentreY(from);
  b.lineX2 = SquareCentreX(to);
  b.lineY2 = SquareCentreY(to);
  b.lastMoveVisible = true;
}

void Session::HideLastMoveLine() { view.board.lastMoveVisible = false; }

void Session::PointerPressed(int s, float x, float y) {
  BoardViewState& b = view.board;
  if (s < 0 || s > 63 || b.pickedSquare != kNoSquare || position.board[s] == kEmpty) return;
  b.pickedSquare = static_cast<Square>(s);
  b.movingPiece = b.shown[s];
  b.movingVisible = true;
  b.movingLeft = SquareLeft(s) + x - kSquareSize / 2;
  b.movingTop = SquareTop(s) + y - kSquareSize / 2;
  b.shown[s] = kEmpty;
}

void Session::PointerMoved(int s, float x, float y) {
  if (s < 0 || s > 63) return;
  view.board.movingLeft = SquareLeft(s) + x - kSquareSize / 2;
  view.board.movingTop = SquareTop(s) + y - kSquareSize / 2;
}

void Session::PointerReleased(int s, float x, float y) {
  BoardViewState& b = view.board;
  if (b.pickedSquare == kNoSquare) return;
  // The pointer is captured by the pressed square, so s is the source; should a front end report
  // the release on another square, the piece still comes from where it was picked up.
  const int from = b.pickedSquare;
  b.pickedSquare = kNoSquare;
  b.movingVisible = false;
  const auto putBack = [&] { b.shown[from] = position.board[from]; };
  // A release always ends the drag; one from no square at all cannot be placed on the board.
  if (s < 0 || s > 63) {
    putBack();
    return;
  }
  const float absX = SquareLeft(s) + x;
  const float absY = SquareTop(s) + y;
  const float fileStep = std::floor((absX - kBoardMargin) / kSquareSize);  // 0 = a-file
  const float rankStep = std::floor(absY / kSquareSize);                  // 0 = rank 8
  // Off the board (or no number at all) before anything is converted to a square.
  if (!(fileStep >= 0 && fileStep <= 7 && rankStep >= 0 && rankStep <= 7)) {
    putBack();
    return;
  }
  const int target = 8 * (7 - static_cast<int>(rankStep)) + (7 - static_cast<int>(fileStep));
  if (target == from) {
    putBack();
    return;
  }
  const std::optional<int> index = FindMoveBySquares(from, target);
  if (!index) {
    putBack();
    return;
  }
  // A drop is a user command: it shows what it does even after a run that left updates off.
  displayUpdatesOn = true;
  PlayListMove(*index);
  GenerateMoves();
}

}  // namespace vbm
