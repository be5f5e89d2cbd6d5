// Making and taking back moves, and the text rules of the game line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::Start;

// e2 is 11 and e4 is 27. The double push leaves e3 (19), the square it skipped, as epSquare. Side
// 1 is black, the fullmove number rises only after black's move, and rights 15 keep all four bits.
TEST(ApplyMoveTest, DoublePushesSetTheEnPassantSquareAndCountMoves) {
  Position pos = Start();
  EXPECT_EQ(ApplyMove(pos, Move(11, 27, 0)).shownTarget, 27);
  // 5 is the white pawn's code.
  EXPECT_EQ(pos.board[27], 5);
  EXPECT_EQ(pos.board[11], kEmpty);
  EXPECT_EQ(pos.epSquare, 19);
  EXPECT_EQ(pos.sideToMove, 1);
  EXPECT_EQ(pos.fullmoveNumber, 1);
  EXPECT_EQ(pos.castlingRights, 15);

  // 51 to 35 is e7e5. It sets e6 (43), and black's move takes the fullmove number to 2.
  EXPECT_EQ(ApplyMove(pos, Move(51, 35, 0)).shownTarget, 35);
  EXPECT_EQ(pos.epSquare, 43);
  EXPECT_EQ(pos.sideToMove, 0);
  EXPECT_EQ(pos.fullmoveNumber, 2);

  // A single step, a knight and a rook moving two ranks leave no en-passant square.
  ApplyMove(pos, Move(12, 20, 0));  // d2d3
  // After a move that skips no square, epSquare holds 255, as in every case that follows.
  EXPECT_EQ(pos.epSquare, 255);
  ApplyMove(pos, Move(57, 42, 0));  // g8f6
  EXPECT_EQ(pos.epSquare, 255);
  EXPECT_EQ(pos.fullmoveNumber, 3);
  Position rook = FromFen("8/8/8/8/8/8/8/R7 w - - 0 1");
  // a1 (7) to a3 (23) covers two ranks, but only a pawn's double push sets the square.
  ApplyMove(rook, Move(7, 23, 0));
  EXPECT_EQ(rook.epSquare, 255);
  // Only a step of exactly two ranks skips a square.
  Position far = Start();
  // 11 to 35 covers three ranks, so no single square lies behind the pawn.
  ApplyMove(far, Move(11, 35, 0));  // e2e5 as typed
  EXPECT_EQ(far.epSquare, 255);
}

TEST(ApplyMoveTest, FullmoveNumberWrapsAsAByte) {
  Position pos = FromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 255");
  const Position before = pos;
  // Black's move takes 255 to 0, and UndoMove must bring back the whole position, 255 included.
  const MoveUndo undo = ApplyMove(pos, Move(59, 60, 0));
  EXPECT_EQ(pos.fullmoveNumber, 0);
  UndoMove(pos, undo);
  EXPECT_EQ(pos, before);
}

TEST(ApplyMoveTest, CastlingMovesKingAndRook) {
  struct Case {
    // Each case holds the stored move (king square to rook corner), the shown king target, then
    // the expected code and square of king and rook, and the rights left.
    int from, to, shown, king, kingSquare, rook, rookSquare, rightsAfter;
  };
  // The white king (code 0) lands on g1 (1) and the rook (code 2) on f1 (2). Rights 15 become 12,
  // losing white's bits 1 and 2; black castling leaves 3.
  const Case cases[] = {
      {3, 0, 1, 0, 1, 2, 2, 12},      // e1g1: king g1, rook f1
      {3, 7, 5, 0, 5, 2, 4, 12},      // e1c1: king c1, rook d1
      {59, 56, 57, 6, 57, 8, 58, 3},  // e8g8
      {59, 63, 61, 6, 61, 8, 60, 3},  // e8c8
  };
  for (const Case& c : cases) {
    const Position before =
        FromFen(c.from == 3 ? "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1" : "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    Position pos = before;
    const MoveUndo undo = ApplyMove(pos, Move(c.from, c.to, 0));
    EXPECT_EQ(undo.shownTarget, c.shown) << c.from << "->" << c.to;
    EXPECT_EQ(pos.board[c.kingSquare], c.king);
    EXPECT_EQ(pos.board[c.rookSquare], c.rook);
    // Both the king's home square and the rook's corner must be empty after castling.
    EXPECT_EQ(pos.board[c.from], kEmpty);
    EXPECT_EQ(pos.board[c.to], kEmpty);
    EXPECT_EQ(pos.castlingRights, c.rightsAfter);
    EXPECT_EQ(pos.epSquare, 255);
    UndoMove(pos, undo);
    EXPECT_EQ(pos, before) << c.from << "->" << c.to;
  }
}

TEST(ApplyMoveTest, CastlingRightsFollowTheSquaresTouched) {
  struct Case {
    const char* name;
    const char* fen;
    int from, to, rightsAfter;
  };
  // These cases give the bits as 1 = h1, 2 = a1, 4 = h8, 8 = a8. A move from or onto a corner
  // clears its bit, and a king move clears both of its side's bits: h1 takes h8 gives 15 - 1 - 4 =
  // 10.
  const Case cases[] = {
      {"rook from h8 clears only bit 4", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 56, 48, 11},
      {"knight taking the a1 rook clears bit 2", "r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq - 0 1", 22, 7, 13},
      {"rook from a1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 7, 15, 13},
      {"white king step", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 11, 12},
      {"black king step", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 59, 60, 3},
      {"rook h1 takes rook h8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 56, 10},
      {"rook a8 takes rook a1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 63, 7, 5},
      {"a move away from the corners", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 18, 15},
  };
  for (const Case& c : cases) {
    const Position before = FromFen(c.fen);
    Position pos = before;
    const MoveUndo undo = ApplyMove(pos, Move(c.from, c.to, 0));
    EXPECT_EQ(pos.castlingRights, c.rightsAfter) << c.name;
    UndoMove(pos, undo);
    // Undoing must restore the rights as well as the board.
    EXPECT_EQ(pos, before) << c.name;
  }
}

TEST(ApplyMoveTest, EnPassantCaptureRemovesThePawnBehind) {
  struct Case {
    const char* fen;
    int from, to, taken;
  };
  // e5 (35) takes on d6 (44) and removes the d5 pawn (36), which stands one rank behind the target
  // as seen by the mover.
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 35, 44, 36},  // e5xd6 takes d5
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 28, 19, 27},  // d4xe3 takes e4
  };
  for (const Case& c : cases) {
    const Position before = FromFen(c.fen);
    Position pos = before;
    const PieceCode pawn = before.board[c.from];
    const MoveUndo undo = ApplyMove(pos, Move(c.from, c.to, 0));
    EXPECT_EQ(pos.board[c.to], pawn) << c.fen;
    EXPECT_EQ(pos.board[c.from], kEmpty);
    EXPECT_EQ(pos.board[c.taken], kEmpty);
    EXPECT_EQ(pos.epSquare, 255);
    UndoMove(pos, undo);
    EXPECT_EQ(pos, before) << c.fen;
  }
}

TEST(ApplyMoveTest, PawnCaptureOffTheEnPassantSquareTakesOnlyTheTarget) {
  // A capture on another square with an en-passant square set leaves the pawn beside it alone.
  const Position before = FromFen("4k3/8/5n2/3pP3/8/8/8/4K3 w - d6 0 1");
  Position pos = before;
  ApplyMove(pos, Move(35, 42, 0));  // e5xf6
  EXPECT_EQ(pos.board[42], 5);
  // f6 is 42. d5 (36) still holds 11, the black pawn, because only a capture onto epSquare removes
  // a pawn beside it.
  EXPECT_EQ(pos.board[36], 11);
}

TEST(ApplyMoveTest, PromotionsAndTheirUndo) {
  struct Case {
    const char* fen;
    int from, to, promotion;
    PieceCode placed;
  };
  // White promotions place the promotion code itself, while black ones add 6 (rook 2 becomes 8,
  // queen 1 becomes 7). The last case takes the white king on d1; ApplyMove carries it out, and
  // UndoMove must put the king back.
  const Case cases[] = {
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", 51, 59, 1, 1},   // e8=Q
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", 51, 59, 4, 4},   // e8=N
      {"3kr3/3P4/8/8/8/8/8/4K3 w - - 0 1", 52, 59, 3, 3},  // dxe8=B
      {"4k3/8/8/8/8/8/4p3/3K4 b - - 0 7", 11, 3, 2, 8},    // e1=R
      {"4k3/8/8/8/8/8/4p3/3KR3 b - - 0 7", 11, 4, 1, 7},   // exd1=Q takes the king
  };
  for (const Case& c : cases) {
    const Position before = FromFen(c.fen);
    Position pos = before;
    const MoveUndo undo = ApplyMove(pos, Move(c.from, c.to, c.promotion));
    // For promotions shownTarget is the real target, unlike castling, where it differs from the
    // stored rook corner.
    EXPECT_EQ(undo.shownTarget, c.to);
    EXPECT_EQ(pos.board[c.to], c.placed) << c.fen << " " << c.promotion;
    EXPECT_EQ(pos.board[c.from], kEmpty);
    UndoMove(pos, undo);
    EXPECT_EQ(pos, before) << c.fen << " " << c.promotion;
  }
}

// Every generated move of each position, made and taken back, leaves the position exactly as it was.
TEST(UndoMoveTest, RoundTripOverEveryGeneratedMove) {
  // The positions include castling, en passant, promotions and under-promotions, with either side
  // to move.
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1pp1pb1/bn2pnp1/2qPN3/1pP1P3/2N2Q1p/PPB1BPPP/R3K2R b KQkq c3 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
  };
  for (const char* fen : fens) {
    const Position before = FromFen(fen);
    MoveList list;
    GenerateMoves(before, list);
    ASSERT_GT(list.moveCount, 0) << fen;
    for (int i = 0; i < list.moveCount; ++i) {
      const MoveListEntry e = list[i];
      Position pos = before;
      const MoveUndo undo = ApplyMove(pos, e.move());
      // Every move must change the position, so the equality after the undo is not met trivially.
      EXPECT_NE(pos, before);
      UndoMove(pos, undo);
      EXPECT_EQ(pos, before) << fen << " " << MoveText(e.move());
    }
  }
}

TEST(StoredCastlingTargetTest, OnlyAKingOnItsHomeSquareIsMapped) {
  struct Case {
    const char* fen;
    int from, to, stored;
  };
  // Only a king on e1 (3) or e8 (59), of either colour as the black king on e1 shows, has its g-
  // and c-file targets mapped to the rook corners. Any other target, a corner already given, an
  // empty or non-king square, or a king elsewhere returns the target unchanged.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 1, 0},  // e1g1 -> e1h1
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 5, 7},  // e1c1 -> e1a1
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 0, 0},  // already stored form
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 2, 2},  // e1f1 as written
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 11, 11},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 59, 57, 56},  // e8g8 -> e8h8
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 59, 61, 63},  // e8c8 -> e8a8
      {"8/8/8/8/8/8/8/4R2R w K - 0 1", 3, 1, 1},             // a rook on e1 is not castling
      {"8/8/8/8/8/8/8/8 w - - 0 1", 3, 1, 1},                // empty e1
      {"8/8/8/8/8/8/8/4k3 w - - 0 1", 3, 1, 0},              // a king of either colour
      {"8/8/8/8/8/8/8/3K4 w - - 0 1", 4, 6, 6},              // king not on e1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredCastlingTarget(FromFen(c.fen), c.from, c.to), c.stored) << c.fen << " " << c.from << "->" << c.to;
  }
}

TEST(GameLineTextTest, TrimAndAppend) {
  // Trimming an all-space line gives the empty string. Appending never doubles a space and adds
  // none to a blank line.
  EXPECT_EQ(TrimSpaces("  e2e4 e7e5  "), "e2e4 e7e5");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(AppendMoveText("", "e2e4"), "e2e4");
  EXPECT_EQ(AppendMoveText("e2e4", "e7e5"), "e2e4 e7e5");
  EXPECT_EQ(AppendMoveText("e2e4 ", "e7e5"), "e2e4 e7e5");
  EXPECT_EQ(AppendMoveText("  ", "e1g1"), "e1g1");
  EXPECT_EQ(AppendMoveText("e2e4 e7e5", "e7e8q"), "e2e4 e7e5 e7e8q");
}

TEST(GameLineTextTest, DropLastMoveText) {
  struct Case {
    const char* line;
    const char* dropped;
  };
  // The expected texts follow one rule: the trimmed line loses its last five characters, a space
  // and a four-character move, or becomes empty when no more than five remain. That is why "e2e4
  // e7e8q" keeps "e2e4 ".
  const Case cases[] = {
      {"", ""},
      {"abc", ""},
      {"e2e4", ""},
      {"e7e8q", ""},
      {"e2e4 e7e5", "e2e4"},
      {"e2e4 e7e5 g1f3", "e2e4 e7e5"},
      {"e2e4 e7e8q", "e2e4 "},  // a promotion is itself five characters: a space is left
      {"e2e4 e7e5 ", "e2e4"},   // trimmed first
      {"   e2e4   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DropLastMoveText(c.line), c.dropped) << '"' << c.line << '"';
    std::string inPlace = c.line;
    // The in-place form must give exactly what the returned form gives.
    DropLastMoveTextFrom(inPlace);
    EXPECT_EQ(inPlace, c.dropped) << "in place: \"" << c.line << '"';
  }
}

// Making and taking back moves changes the game line in place; every line, trimmed or not, must
// come out as the returned texts give it.
TEST(GameLineTextTest, AppendInPlaceMatchesTheReturnedLine) {
  // The lines and moves include leading and trailing spaces and empty texts, so all 42 pairs check
  // that the two forms trim alike.
  const char* const lines[] = {"", "e2e4", "e2e4 e7e5", "e2e4 ", " e2e4", "  ", "e2e4 e7e5 e7e8q"};
  const char* const moves[] = {"e2e4", "e7e8q", "", " ", " g1f3", "g1f3 "};
  for (const char* line : lines) {
    for (const char* move : moves) {
      std::string inPlace = line;
      AppendMoveTextTo(inPlace, move);
      EXPECT_EQ(inPlace, AppendMoveText(line, move)) << '"' << line << "\" + \"" << move << '"';
    }
  }
}

TEST(ParseGameLineTest, ReadsMoveTexts) {
  // e1g1 stays (3, 1) rather than becoming the stored corner. The letters q, r, b and n give
  // promotion codes 1 to 4, while an unknown x or a capital Q gives 0 and the move is still read.
  const auto moves = ParseGameLine("e2e4 e7e5 e1g1 e7e8q a7a8r h2h1b b2b1n e7e8x e7e8Q h1a8");
  ASSERT_TRUE(moves.has_value());
  struct Expected {
    int from, to, promotion;
  };
  const Expected expected[] = {{11, 27, 0}, {51, 35, 0}, {3, 1, 0},   {51, 59, 1}, {55, 63, 2},
                               {8, 0, 3},   {14, 6, 4},  {51, 59, 0}, {51, 59, 0}, {0, 63, 0}};
  ASSERT_EQ(moves->size(), std::size(expected));
  for (std::size_t i = 0; i < moves->size(); ++i) {
    EXPECT_EQ((*moves)[i].from, expected[i].from) << i;
    EXPECT_EQ((*moves)[i].to, expected[i].to) << i;
    EXPECT_EQ((*moves)[i].promotion, expected[i].promotion) << i;
  }
  // An empty line is an empty list, not a refusal.
  const auto empty = ParseGameLine("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ParseGameLineTest, RefusesTextThatIsNoMove) {
  // Wrong lengths, doubled, leading or trailing spaces, squares off a..h or 1..8, capitals and
  // separators such as "-" each make the whole line fail, not just that move.
  const char* const refused[] = {
      "e2e",         // three characters
      "e2",          //
      "e2e4e5",      // six characters
      "e2e4  e7e5",  // empty text between two spaces
      " e2e4",       // leading space
      "e2e4 ",       // trailing space
      " ",
      "i2e4",  // file outside a..h
      "e9e4",  // rank outside 1..8
      "e2e0",       "E2E4", "e2e4 e7e5 xxxx", "e2-e4",
  };
  for (const char* line : refused) EXPECT_FALSE(ParseGameLine(line).has_value()) << '"' << line << '"';
}

}  // namespace
}  // namespace vbm
