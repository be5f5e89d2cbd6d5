// Dragging pieces on the board: the press, the drop geometry, castling and promotion drops, and
// drops that put the piece back.
#include <gtest/gtest.h>

#include <limits>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using BoardDragTest = SessionFixture;

TEST_F(BoardDragTest, PressPicksUpThePieceUnderThePointer) {
  s.PointerPressed(Sq("e2"), 100, 200);
  const BoardViewState& b = s.view().board;
  EXPECT_EQ(b.pickedSquare, Sq("e2"));
  EXPECT_TRUE(b.movingVisible);
  EXPECT_EQ(b.movingPiece, 5);
  // The sprite is centred on the pointer. The pointer's absolute x is SquareLeft(e2) + 100, and
  // 240 is subtracted so the piece's middle sits under it; 240 is half of the 480-unit square that
  // the boundary tests use.
  EXPECT_FLOAT_EQ(b.movingLeft, SquareLeft(Sq("e2")) + 100 - 240);
  EXPECT_FLOAT_EQ(b.movingTop, SquareTop(Sq("e2")) + 200 - 240);
  EXPECT_EQ(b.shown[Sq("e2")], kEmpty);

  // Offsets stay relative to the pressed square and may be negative, so the pointer can leave e2.
  // The sprite follows with the same formula, here SquareLeft(e2) - 540.
  s.PointerMoved(Sq("e2"), -300, -700);
  EXPECT_FLOAT_EQ(b.movingLeft, SquareLeft(Sq("e2")) - 300 - 240);
  EXPECT_FLOAT_EQ(b.movingTop, SquareTop(Sq("e2")) - 700 - 240);
}

TEST_F(BoardDragTest, DragPlaysAndStoresTheMove) {
  Drag(Sq("e2"), Sq("e4"));

  // A completed drop updates the game line, position, book, current entry and unsaved count
  // together.
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.position(), PositionAfter("e2e4"));
  ASSERT_EQ(s.book().entryCount(), 1);
  // The key is built from the position before the move plus its from and to squares, not from the
  // position after it.
  EXPECT_EQ(s.book()[0].Key(), KeyOf(PositionAfter(""), Sq("e2"), Sq("e4")));
  // A first store creates the entry with weight 1 and makes it current. It is index 0 because it
  // is the only entry, and it counts one unsaved change.
  EXPECT_EQ(s.book()[0].weight, 1);
  EXPECT_EQ(s.currentEntry(), 0);
  EXPECT_EQ(s.unsavedChanges(), 1);
  const BoardViewState& b = s.view().board;
  // After the drop nothing is carried, and the shown board matches the new position square for
  // square.
  EXPECT_EQ(b.pickedSquare, kNoSquare);
  EXPECT_FALSE(b.movingVisible);
  EXPECT_EQ(b.shown[Sq("e4")], 5);
  EXPECT_EQ(b.shown[Sq("e2")], kEmpty);
  EXPECT_TRUE(s.view().editor.enabled);
  // The list now holds black's moves.
  EXPECT_GE(LineOfMove(s, "e7e5"), 0);
  EXPECT_LT(LineOfMove(s, "e2e4"), 0);
  // A legal drop shows no message box.
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(BoardDragTest, PressOnAnEmptySquareDoesNothing) {
  // This is a copy, not a reference, so the comparison after the release sees the board as it was
  // before the press.
  const BoardViewState before = s.view().board;
  // e4 is empty at the start, so the press picks nothing up and the release two squares higher has
  // nothing to drop.
  s.PointerPressed(Sq("e4"), 240, 240);
  EXPECT_EQ(s.view().board.pickedSquare, kNoSquare);
  EXPECT_FALSE(s.view().board.movingVisible);
  s.PointerReleased(Sq("e4"), 240, -480);
  EXPECT_EQ(s.view().board.shown, before.shown);
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.gameLine(), "");
}

TEST_F(BoardDragTest, ReleaseWithoutPressDoesNothing) {
  // Nothing is picked up, so a release at e4's centre plays nothing. Relative to e2 that centre is
  // 240 across and 240 - 960 up.
  s.PointerReleased(Sq("e2"), 240, 240 - 2 * 480);
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.view().board.shown[Sq("e2")], 5);
  EXPECT_EQ(s.book().entryCount(), 0);
}

// Drops that put the piece back: each one leaves position, line, book and list as they were.
TEST_F(BoardDragTest, DropsThatPutThePieceBack) {
  struct Case {
    const char* name;
    const char* from;
    float x, y;  // absolute layout units
  };
  // Drop targets here are absolute coordinates; these centres aim at the e-file and rank 4.
  const float e2x = SquareCentreX(Sq("e2"));
  const float e4y = SquareCentreY(Sq("e4"));
  // Each case lands off the board or on a square where the drag is no move. The right edge at
  // margin + 8 squares and the bottom edge at 8 squares count as outside. A point 200 units from
  // e2's centre is still inside e2, since half a square is 240. e2 to e5 is no pawn move, e7
  // belongs to the side not moving, and the knight cannot land on its own pawn.
  const Case cases[] = {
      {"left of the margin", "e2", 149.9f, e4y},
      {"right of the board", "e2", kBoardMargin + 8 * kSquareSize, e4y},
      {"below the board", "e2", e2x, 8 * kSquareSize},
      {"far below the board", "e2", e2x, 8 * kSquareSize + 1000},
      {"above the board", "e2", e2x, -0.5f},
      {"own square", "e2", e2x + 200, SquareCentreY(Sq("e2")) - 200},
      {"not a move", "e2", e2x, SquareCentreY(Sq("e5"))},
      {"side not to move", "e7", SquareCentreX(Sq("e7")), SquareCentreY(Sq("e5"))},
      {"own piece", "g1", SquareCentreX(Sq("e2")), SquareCentreY(Sq("e2"))},
  };
  // The list is captured once; every case must leave it exactly like this.
  const auto lines = s.view().main.listLines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int from = Sq(c.from);
    DragTo(from, c.x, c.y);
    const BoardViewState& b = s.view().board;
    // The origin square shows its piece again, matching the unchanged position.
    EXPECT_EQ(b.shown[from], s.position().board[from]);
    EXPECT_NE(b.shown[from], kEmpty);
    EXPECT_FALSE(b.movingVisible);
    EXPECT_EQ(b.pickedSquare, kNoSquare);
    EXPECT_EQ(s.position(), PositionAfter(""));
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_EQ(s.book().entryCount(), 0);
    EXPECT_EQ(s.unsavedChanges(), 0);
    EXPECT_EQ(s.view().main.listLines, lines);
  }
  // Drops that are simply no move show no message, unlike the illegal drops in the next test.
  EXPECT_TRUE(fe.messages.empty());
}

// A move that chess forbids is refused with "Illegal Move!": the piece goes back and nothing is
// stored. The list offers none of them among the other moves.
TEST_F(BoardDragTest, IllegalDropsAreRefusedAndNotOffered) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    const char* listed;  // the move as the list would write it (castling: the king onto its rook)
    const char* legal;   // a move the list does offer
  };
  // Each FEN gives a position where the drag has the shape of a move but leaves or puts the
  // mover's own king in check. The castling cases drag the king two squares.
  const Case cases[] = {
      {"king stays in check", "7k/8/8/8/8/8/8/K6R b - - 0 1", "h8", "h7", "h8h7", "h8g7"},
      {"king steps into check", "7k/8/8/8/8/8/8/K5R1 b - - 0 1", "h8", "g8", "h8g8", "h8h7"},
      {"pinned piece leaves the line", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", "c3", "e2c3", "e1d1"},
      {"castling out of check", "4k3/8/8/8/4r3/8/8/4K2R w K - 0 1", "e1", "g1", "e1h1", "e1f1"},
      {"castling across an attacked square", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1", "g1", "e1h1", "e1d1"},
      {"castling onto an attacked square", "4k3/8/8/8/8/8/2r5/R3K3 w Q - 0 1", "e1", "c1", "e1a1", "e1f1"},
      {"pinned pawn promotes", "3nr2k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "d8", "e7d8q", "e1d1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages are cleared per case because exactly one message is expected for each.
    fe.messages.clear();
    SetUpFen(c.fen);
    const Position before = s.position();
    // The illegal move is absent while the chosen legal one is present, which shows the list was
    // built for this position.
    EXPECT_LT(LineOfMove(s, c.listed), 0) << "an illegal move is offered in the list";
    EXPECT_GE(LineOfMove(s, c.legal), 0);
    // The promotion case would ask for a piece if the move were accepted, so clearing first makes
    // any such request visible.
    fe.promotionAsked.clear();
    Drag(Sq(c.from), Sq(c.to));
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Illegal Move!"});
    EXPECT_TRUE(fe.promotionAsked.empty()) << "no piece is asked for a move that cannot be played";
    EXPECT_EQ(s.position(), before);
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_EQ(s.book().entryCount(), 0);
    // Both the origin and the target square are shown as in the unchanged position.
    EXPECT_EQ(s.view().board.shown[Sq(c.from)], before.board[Sq(c.from)]);
    EXPECT_EQ(s.view().board.shown[Sq(c.to)], before.board[Sq(c.to)]);
  }
}

TEST_F(BoardDragTest, ReleaseOutsideAnyNumberPutsThePieceBack) {
  // Non-finite and huge coordinates are tried on each axis in turn, with the other axis at the
  // square's centre.
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
  for (float v : values) {
    SCOPED_TRACE(v);
    for (bool onX : {true, false}) {
      s.PointerPressed(Sq("e2"), 240, 240);
      s.PointerReleased(Sq("e2"), onX ? v : 240, onX ? 240 : v);
      // Every such release puts the pawn back on e2 and plays nothing.
      EXPECT_EQ(s.view().board.shown[Sq("e2")], 5);
      EXPECT_EQ(s.view().board.pickedSquare, kNoSquare);
      EXPECT_EQ(s.gameLine(), "");
    }
  }
}

TEST_F(BoardDragTest, ReleaseReportedOnAnotherSquareStillMovesThePickedPiece) {
  s.PointerPressed(Sq("e2"), 240, 240);
  s.PointerReleased(Sq("e5"), 240, 240 + 480);  // the centre of e4, relative to e5
  // The drop point is the reported square's corner plus the offset, 480 below e5's centre, which
  // lands on e4 and so plays e2e4.
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.view().board.shown[Sq("e4")], 5);
  EXPECT_EQ(s.view().board.shown[Sq("e2")], kEmpty);

  s.PointerPressed(Sq("e7"), 240, 240);
  s.PointerReleased(Sq("a1"), -100, 0);  // off the board: e7 is shown again, a1 untouched
  // 11 is the code the start position holds on e7, and 2 the code on a1; both are unchanged.
  EXPECT_EQ(s.view().board.shown[Sq("e7")], 11);
  EXPECT_EQ(s.view().board.shown[Sq("a1")], 2);
}

TEST_F(BoardDragTest, ColumnBoundaryBelongsToTheSquareOnItsRight) {
  // X - M = 480 is the left edge of the b-file (column 6); just left of it is the a-file.
  const float b4y = SquareCentreY(Sq("b4"));
  // 479.9 past the margin still lies in the a-file, so b2 to a4 is no move and the pawn goes back.
  DragTo(Sq("b2"), kBoardMargin + 479.9f, b4y);
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.view().board.shown[Sq("b2")], 5);

  // Exactly 480 past the margin belongs to the b-file, giving b2b4.
  DragTo(Sq("b2"), kBoardMargin + 480, b4y);
  EXPECT_EQ(s.gameLine(), "b2b4");
}

TEST_F(BoardDragTest, RowBoundaryBelongsToTheSquareBelowIt) {
  // Y = 1920 is the top edge of rank 4; just above it is rank 5.
  const float e2x = SquareCentreX(Sq("e2"));
  // 1919.9 is still rank 5, and e2 to e5 is no move; 1920 is the first point of rank 4.
  DragTo(Sq("e2"), e2x, 1919.9f);
  EXPECT_EQ(s.gameLine(), "");
  DragTo(Sq("e2"), e2x, 1920);
  EXPECT_EQ(s.gameLine(), "e2e4");
}

TEST_F(BoardDragTest, SecondPressWhileCarryingDoesNothing) {
  s.PointerPressed(Sq("e2"), 240, 240);
  // The second press is ignored: e2 stays picked and d2 keeps its pawn shown.
  s.PointerPressed(Sq("d2"), 240, 240);
  EXPECT_EQ(s.view().board.pickedSquare, Sq("e2"));
  EXPECT_EQ(s.view().board.shown[Sq("d2")], 5);
  EXPECT_EQ(s.view().board.shown[Sq("e2")], kEmpty);
  // Releasing at e4's centre, relative to e2, drops the first piece picked up.
  s.PointerReleased(Sq("e2"), 240, 240 - 2 * 480);
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.position().board[Sq("d2")], 5);
}

TEST_F(BoardDragTest, NonBookDropAddsTheEntryAndCountsOneChange) {
  // A book entry is stored first so that the drop adds a second entry rather than the first.
  AddBookMove(Sq("d2"), Sq("d4"));
  ASSERT_EQ(s.book().entryCount(), 1);
  const int unsaved = s.unsavedChanges();
  Drag(Sq("g1"), Sq("f3"));
  EXPECT_EQ(s.book().entryCount(), 2);
  // Adding the entry counts exactly one change.
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
  const BookEntry& e = s.book()[s.currentEntry()];
  EXPECT_EQ(e.Key(), KeyOf(PositionAfter(""), Sq("g1"), Sq("f3")));
  EXPECT_EQ(e.weight, 1);
  // A new entry gets value -32768, the same value an empty value text stores in the editor tests,
  // and flags 0.
  EXPECT_EQ(e.value, -32768);
  EXPECT_EQ(e.flags, 0);
}

// ---- Castling drops -------------------------------------------------------------------------

struct CastlingCase {
  const char* name;
  const char* fen;
  const char* from;
  const char* to;
  const char* line;    // the game line written
  const char* rookTo;  // where the rook ends
  const char* stored;  // the stored move: the king onto its own rook
};

class CastlingDropTest : public SessionFixture, public ::testing::WithParamInterface<CastlingCase> {};

// The king is dragged either to its castling square or onto its own rook; both give the same
// castle.
TEST_P(CastlingDropTest, KingDragCastles) {
  const CastlingCase& c = GetParam();
  SetUpFen(c.fen);
  Position before = s.position();
  Drag(Sq(c.from), Sq(c.to));

  EXPECT_EQ(s.gameLine(), c.line);
  // Characters 2 and 3 of the game line name the king's destination square.
  const int kingTo = Sq(std::string(c.line).substr(2, 2));
  EXPECT_EQ(TypeOfCode(s.position().board[kingTo]), kKing);
  EXPECT_EQ(TypeOfCode(s.position().board[Sq(c.rookTo)]), kRook);
  EXPECT_EQ(s.position().board[Sq(c.from)], kEmpty);
  EXPECT_EQ(s.view().board.shown[kingTo], s.position().board[kingTo]);
  EXPECT_EQ(s.view().board.lineTo, kingTo);  // the marker ends on the king
  const std::string stored = c.stored;
  ASSERT_GE(s.currentEntry(), 0);
  // The book stores castling as the king onto its own rook, keyed by the position before the move.
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), KeyOf(before, Sq(stored.substr(0, 2)), Sq(stored.substr(2, 2))));
}

constexpr const char* kCastlingFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* kBlackCastlingFen = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";

// Each pair of cases differs only in the drop square, the castling square or the rook's square,
// and expects the same line and stored move.
INSTANTIATE_TEST_SUITE_P(
    Session, CastlingDropTest,
    ::testing::Values(CastlingCase{"WhiteToG1", kCastlingFen, "e1", "g1", "e1g1", "f1", "e1h1"},
                      CastlingCase{"WhiteOntoRookH1", kCastlingFen, "e1", "h1", "e1g1", "f1", "e1h1"},
                      CastlingCase{"WhiteToC1", kCastlingFen, "e1", "c1", "e1c1", "d1", "e1a1"},
                      CastlingCase{"WhiteOntoRookA1", kCastlingFen, "e1", "a1", "e1c1", "d1", "e1a1"},
                      CastlingCase{"BlackToG8", kBlackCastlingFen, "e8", "g8", "e8g8", "f8", "e8h8"},
                      CastlingCase{"BlackOntoRookA8", kBlackCastlingFen, "e8", "a8", "e8c8", "d8", "e8a8"}),
    [](const ::testing::TestParamInfo<CastlingCase>& info) { return std::string(info.param.name); });

// ---- Promotion drops ------------------------------------------------------------------------

constexpr const char* kPromotionFen = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";

// With no promotion in the book, the drop promotes to code 1 without asking for a piece.
TEST_F(BoardDragTest, PawnDropOnTheLastRankPromotesToAQueen) {
  SetUpFen(kPromotionFen);
  const Position before = s.position();
  Drag(Sq("e7"), Sq("e8"));
  EXPECT_EQ(s.gameLine(), "e7e8q");
  EXPECT_EQ(s.position().board[Sq("e8")], 1);
  EXPECT_EQ(s.view().board.shown[Sq("e8")], 1);
  // The key includes the promotion piece, 1 here.
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), KeyOf(before, Sq("e7"), Sq("e8"), 1));
}

TEST_F(BoardDragTest, WithOnlyTheQueenPromotionInTheBookTheDropPromotesToARook) {
  SetUpFen(kPromotionFen);
  // This stores e7e8 with promotion 1, which the list writes as e7e8q.
  ASSERT_GE(AddBookMove(Sq("e7"), Sq("e8"), 1), 0);
  ASSERT_GE(LineOfMove(s, "e7e8q"), 0);
  ASSERT_LT(LineOfMove(s, "e7e8q"), SeparatorLine(s));  // a book line with a share
  // With the queen promotion already a book line with a share, the same drop picks code 2, the
  // rook, and stores a second entry.
  Drag(Sq("e7"), Sq("e8"));
  EXPECT_EQ(s.gameLine(), "e7e8r");
  EXPECT_EQ(s.position().board[Sq("e8")], 2);
  EXPECT_EQ(s.book().entryCount(), 2);
}

}  // namespace
}  // namespace vbm::test
