// The board turned round: where squares stand, drops that still play the move dropped, and the
// last-move line and coordinates that follow the orientation.
#include <gtest/gtest.h>

#include "core/board_geometry.h"
#include "support/session_fixture.h"

namespace vbm::test {
namespace {

TEST(BoardGeometry, FlippedBoardPutsEachSquareWhereItsOppositeStood) {
  struct Case {
    const char* square;
    const char* standsWhere;  // the square of the unflipped board at the same place
  };
  for (const Case& c : {Case{"a1", "h8"}, Case{"h1", "a8"}, Case{"e2", "d7"}, Case{"e4", "d5"}, Case{"a8", "h1"}}) {
    SCOPED_TRACE(c.square);
    EXPECT_EQ(SquareLeft(Sq(c.square), true), SquareLeft(Sq(c.standsWhere)));
    EXPECT_EQ(SquareTop(Sq(c.square), true), SquareTop(Sq(c.standsWhere)));
    EXPECT_EQ(SquareCentreX(Sq(c.square), true), SquareCentreX(Sq(c.standsWhere)));
  }
  // Unflipped, nothing moved: a1 bottom left, h8 top right, the margin left of the a-file.
  EXPECT_EQ(SquareLeft(Sq("a1")), kBoardMargin);
  EXPECT_EQ(SquareTop(Sq("a1")), 7 * kSquareSize);
  EXPECT_EQ(SquareLeft(Sq("h8")), kBoardMargin + 7 * kSquareSize);
  // The coordinates: left to right and bottom to top.
  EXPECT_EQ(FileLabel(0, false), 'a');
  EXPECT_EQ(FileLabel(7, false), 'h');
  EXPECT_EQ(FileLabel(0, true), 'h');
  EXPECT_EQ(RankLabel(0, false), '1');
  EXPECT_EQ(RankLabel(0, true), '8');
  EXPECT_EQ(RankLabel(7, true), '1');
}

class BoardFlipTest : public SessionFixture {
 protected:
  // A press in the middle of `from` and a release in the middle of `to`, both placed as the
  // board shows them now.
  void DragShown(const char* from, const char* to) {
    const bool f = s.view().board.flipped;
    const int a = Sq(from);
    const int b = Sq(to);
    s.PointerPressed(a, kSquareSize / 2, kSquareSize / 2);
    s.PointerReleased(a, SquareCentreX(b, f) - SquareLeft(a, f), SquareCentreY(b, f) - SquareTop(a, f));
  }
};

TEST_F(BoardFlipTest, DragsOnTheFlippedBoardPlayTheMovesDropped) {
  s.SetBoardFlipped(true);
  DragShown("e2", "e4");
  EXPECT_EQ(s.gameLine(), "e2e4");
  DragShown("g8", "f6");
  EXPECT_EQ(s.gameLine(), "e2e4 g8f6");
  // A drop off the board (left of the margin) still puts the piece back.
  s.PointerPressed(Sq("d2"), kSquareSize / 2, kSquareSize / 2);
  s.PointerReleased(Sq("d2"), -SquareLeft(Sq("d2"), true) + 10, kSquareSize / 2);
  EXPECT_EQ(s.gameLine(), "e2e4 g8f6");
  EXPECT_EQ(s.view().board.shown[Sq("d2")], s.position().board[Sq("d2")]);
  EXPECT_EQ(s.book().entryCount(), 2);
}

TEST_F(BoardFlipTest, TheDragImageFollowsThePointerOnTheFlippedBoard) {
  s.SetBoardFlipped(true);
  s.PointerPressed(Sq("e2"), 100, 200);
  EXPECT_TRUE(s.view().board.movingVisible);
  EXPECT_EQ(s.view().board.movingLeft, SquareLeft(Sq("e2"), true) + 100 - kSquareSize / 2);
  EXPECT_EQ(s.view().board.movingTop, SquareTop(Sq("e2"), true) + 200 - kSquareSize / 2);
}

TEST_F(BoardFlipTest, TheLastMoveLineKeepsItsSquaresWhenTheBoardTurns) {
  // The window places the line where the board shows the squares now.
  Drag(Sq("e2"), Sq("e4"));
  const BoardViewState& b = s.view().board;
  ASSERT_TRUE(b.lastMoveVisible);
  s.SetBoardFlipped(true);
  EXPECT_TRUE(b.lastMoveVisible);
  EXPECT_EQ(b.lineFrom, Sq("e2"));
  EXPECT_EQ(b.lineTo, Sq("e4"));
  s.SetBoardFlipped(false);
  EXPECT_TRUE(b.lastMoveVisible);
  // A hidden line stays hidden when the board turns.
  s.ReadFenClicked();
  s.SetBoardFlipped(true);
  EXPECT_FALSE(b.lastMoveVisible);
}

TEST_F(BoardFlipTest, TurningTheBoardPutsACarriedPieceBack) {
  s.PointerPressed(Sq("g1"), 10, 10);
  ASSERT_EQ(s.view().board.shown[Sq("g1")], kEmpty);
  s.SetBoardFlipped(true);
  EXPECT_FALSE(s.view().board.movingVisible);
  EXPECT_EQ(s.view().board.pickedSquare, kNoSquare);
  EXPECT_EQ(s.view().board.shown[Sq("g1")], s.position().board[Sq("g1")]);
  // The release of that press then does nothing.
  s.PointerReleased(Sq("g1"), 0, -2 * kSquareSize);
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.book().entryCount(), 0);
}

}  // namespace
}  // namespace vbm::test
