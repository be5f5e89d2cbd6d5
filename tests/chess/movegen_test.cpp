// Pseudo-legal move generation: exact order, castling, en passant, promotions, board edges and
// the bounds of the move list.
#include <gtest/gtest.h>
#include <optional>

#include <random>
#include <string>
#include <vector>

#include "chess/movegen.h"
#include "chess/position.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::MoveTexts;

// Generates the pseudo-legal list of the FEN position and turns it into move texts, so each case
// compares the whole list, order included.
std::vector<std::string> Generate(const std::string& fen) {
  MoveList list;
  GenerateMoves(FromFen(fen), list);
  return MoveTexts(list);
}

using Lines = std::vector<std::string>;

// Squares count upwards from h1 = 0 through a1 = 7 and h2 = 8, so s / 8 is the rank and s % 8 the
// file counted from h. CanStep must say whether a delta lands on the board without wrapping round
// an edge: square 8 (h2) with delta -1 gives file -1, off the board, although 7 is a real square.
TEST(CanStepTest, AgreesWithRankAndFileArithmeticOnEverySquare) {
  // Each delta as (ranks up, files towards the a-file).
  struct Step {
    int d;
    int dr;
    int dc;
  };
  // The eighteen deltas are the king steps (±1, ±7, ±8, ±9), the knight jumps (±6, ±10, ±15, ±17)
  // and the pawn double push (±16).
  const Step steps[] = {{-17, -2, -1}, {-16, -2, 0}, {-15, -2, 1}, {-10, -1, -2}, {-9, -1, -1}, {-8, -1, 0},
                        {-7, -1, 1},   {-6, -1, 2},  {-1, 0, -1},  {1, 0, 1},     {6, 1, -2},   {7, 1, -1},
                        {8, 1, 0},     {9, 1, 1},    {10, 1, 2},   {15, 2, -1},   {16, 2, 0},   {17, 2, 1}};
  for (int s = 0; s < 64; ++s) {
    for (const Step& st : steps) {
      // Checks the table itself, so that a wrong entry cannot make the rank and file reference
      // disagree with the delta passed to CanStep.
      ASSERT_EQ(st.d, 8 * st.dr + st.dc);
      const int r = s / 8 + st.dr;
      const int c = s % 8 + st.dc;
      const bool onBoard = r >= 0 && r < 8 && c >= 0 && c < 8;
      EXPECT_EQ(CanStep(s, st.d), onBoard) << "square " << s << " delta " << st.d;
    }
  }
}

// Pieces are taken in square order from h1 upwards: the knights on g1 (1) and b1 (6) come before
// the pawns on 8 to 15, and each pawn gives its single push before its double.
TEST(GenerateMovesTest, StartPositionInGenerationOrder) {
  const Lines white = {"g1h3", "g1f3", "b1c3", "b1a3", "h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4",
                       "e2e3", "e2e4", "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4"};
  EXPECT_EQ(Generate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), white);
  // Black: the pawns (48..55) come before the knights (57, 62).
  const Lines black = {"h7h6", "h7h5", "g7g6", "g7g5", "f7f6", "f7f5", "e7e6", "e7e5", "d7d6", "d7d5",
                       "c7c6", "c7c5", "b7b6", "b7b5", "a7a6", "a7a5", "g8h6", "g8f6", "b8c6", "b8a6"};
  EXPECT_EQ(Generate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), black);
}

TEST(GenerateMovesTest, ExactListsOfSmallPositions) {
  struct Case {
    const char* name;
    const char* fen;
    Lines moves;
  };
  // As these cases show, the queen on d4 (28) walks its rays in ascending delta order -9, -8, -7,
  // -1, +1, +7, +8, +9, each out to the edge. Knights use -17, -15, -10, -6, +6, +10, +15, +17 in
  // that order, and a ray stops on an own piece and after an enemy one.
  const Case cases[] = {
      {"queen rays outwards in delta order",
       "8/8/8/8/3Q4/8/8/8 w - - 0 1",
       {"d4e3", "d4f2", "d4g1", "d4d3", "d4d2", "d4d1", "d4c3", "d4b2", "d4a1", "d4e4", "d4f4", "d4g4", "d4h4", "d4c4",
        "d4b4", "d4a4", "d4e5", "d4f6", "d4g7", "d4h8", "d4d5", "d4d6", "d4d7", "d4d8", "d4c5", "d4b6", "d4a7"}},
      {"king steps, then a rook stopped by an own and an enemy piece",
       "8/8/8/8/8/n7/8/R1K5 w - - 0 1",
       {"c1d1", "c1b1", "c1d2", "c1c2", "c1b2", "a1b1", "a1a2", "a1a3"}},
      {"bishop on a1 walks only the +7 ray",
       "8/8/8/8/8/8/8/B7 w - - 0 1",
       {"a1b2", "a1c3", "a1d4", "a1e5", "a1f6", "a1g7", "a1h8"}},
      {"knight in the h1 corner does not wrap", "8/8/8/8/8/8/8/7N w - - 0 1", {"h1f2", "h1g3"}},
      {"knight on b1 does not wrap", "8/8/8/8/8/8/8/1N6 w - - 0 1", {"b1d2", "b1c3", "b1a3"}},
      {"a-file pawn does not capture round the edge", "8/7p/8/P7/8/8/8/8 w - - 0 1", {"a5a6"}},
      {"h-file black pawn does not capture round the edge", "8/8/8/8/7p/8/P7/8 b - - 0 1", {"h4h3"}},
      {"double push blocked on the far square", "8/8/8/8/4n3/8/4P3/8 w - - 0 1", {"e2e3"}},
      {"pawn captures only enemy pieces",
       "8/8/8/8/8/3pN3/4P3/8 w - - 0 1",
       {"e2d3", "e3f1", "e3d1", "e3g2", "e3c2", "e3g4", "e3c4", "e3f5", "e3d5"}},
      {"white pawn: pushes, then the +7 and +9 captures",
       "8/8/8/8/8/3p1p2/4P3/8 w - - 0 1",
       {"e2e3", "e2e4", "e2f3", "e2d3"}},
      {"black pawn: pushes, then the -7 and -9 captures",
       "8/4p3/3P1P2/8/8/8/8/8 b - - 0 1",
       {"e7e6", "e7e5", "e7d6", "e7f6"}},
      {"white en passant onto the empty d6", "8/8/8/3pP3/8/8/8/8 w - d6 0 1", {"e5e6", "e5d6"}},
      {"black en passant onto the empty e3", "8/8/8/8/3pP3/8/8/8 b - e3 0 1", {"d4d3", "d4e3"}},
      {"white promotions q r b n, push first",
       "p7/1P6/8/8/8/8/8/8 w - - 0 1",
       {"b7b8q", "b7b8r", "b7b8b", "b7b8n", "b7a8q", "b7a8r", "b7a8b", "b7a8n"}},
      {"black promotions q r b n",
       "8/8/8/8/8/8/6p1/7R b - - 0 1",
       {"g2g1q", "g2g1r", "g2g1b", "g2g1n", "g2h1q", "g2h1r", "g2h1b", "g2h1n"}},
      {"white pawn on rank 1 steps one or two", "8/8/8/8/8/8/8/4P3 w - - 0 1", {"e1e2", "e1e3"}},
      {"black pawn on rank 8 steps one or two", "4p3/8/8/8/8/8/8/8 b - - 0 1", {"e8e7", "e8e6"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Generate(c.fen), c.moves) << c.name;
}

TEST(GenerateMovesTest, CastlingFollowsTheKingSteps) {
  // The rook on h1 (square 0) comes first, then the king on e1 (3) with its five steps. Castling
  // follows as the king moving onto the rook's square, e1h1.
  EXPECT_EQ(Generate("8/8/8/8/8/8/8/4K2R w K - 0 1"),
            (Lines{"h1g1", "h1f1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "e1f1", "e1d1", "e1f2",
                   "e1e2", "e1d2", "e1h1"}));
  // Both sides: king side before queen side, right after the king's steps.
  EXPECT_EQ(
      Generate("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"),
      (Lines{"h1g1", "h1f1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "e1f1", "e1d1", "e1f2", "e1e2",
             "e1d2", "e1h1", "e1a1", "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8"}));
  // For black the same order holds: h8 (56), then e8 (59) with its steps and both castlings, then
  // a8 (63).
  EXPECT_EQ(
      Generate("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"),
      (Lines{"h8h7", "h8h6", "h8h5", "h8h4", "h8h3", "h8h2", "h8h1", "h8g8", "h8f8", "e8f7", "e8e7", "e8d7", "e8f8",
             "e8d8", "e8h8", "e8a8", "a8a7", "a8a6", "a8a5", "a8a4", "a8a3", "a8a2", "a8a1", "a8b8", "a8c8", "a8d8"}));
}

bool Has(const Lines& moves, const std::string& move) {
  for (const auto& m : moves) {
    if (m == move) return true;
  }
  return false;
}

// The generator checks only the castling right of the side to move, a king of that side on its
// home square and the empty squares between. Attacked squares, a king in check and even a missing
// h1 rook still list e1h1; those are left to the legal move filter.
TEST(GenerateMovesTest, CastlingConditions) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
    bool listed;
  };
  const Case cases[] = {
      {"f1 attacked by a black rook", "5r2/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", true},
      {"king itself attacked", "4r3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", true},
      {"no rook on h1: not looked at", "8/8/8/8/8/8/8/4K3 w K - 0 1", "e1h1", true},
      {"right missing", "8/8/8/8/8/8/8/4K2R w Q - 0 1", "e1h1", false},
      {"g1 occupied", "8/8/8/8/8/8/8/4K1NR w K - 0 1", "e1h1", false},
      {"f1 occupied by an enemy", "8/8/8/8/8/8/8/4Kb1R w K - 0 1", "e1h1", false},
      {"queen side with b1 occupied", "8/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1a1", false},
      {"queen side with b1 c1 d1 empty", "8/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1a1", true},
      {"king not on e1", "8/8/8/8/8/8/8/3K3R w K - 0 1", "d1h1", false},
      {"black king side", "4k2r/8/8/8/8/8/8/8 b k - 0 1", "e8h8", true},
      {"black queen side with b8 occupied", "rn2k3/8/8/8/8/8/8/8 b q - 0 1", "e8a8", false},
      {"black right held only by white", "4k2r/8/8/8/8/8/8/8 b K - 0 1", "e8h8", false},
      {"white king on e8 never castles", "4K2R/8/8/8/8/8/8/8 w KQkq - 0 1", "e8h8", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Has(Generate(c.fen), c.move), c.listed) << c.name;
}

// Each case leaves the side to move with no pseudo-legal move at all, including pawns standing on
// the last rank.
TEST(GenerateMovesTest, SidesWithoutMovesGiveAnEmptyList) {
  const char* const fens[] = {
      "8/8/8/8/8/8/8/8 w - - 0 1",
      "8/8/8/8/4p3/4P3/8/8 w - - 0 1",            // blocked pawn
      "rnbqkbnr/pppppppp/8/8/8/8/8/8 w - - 0 1",  // only black pieces
      "P7/8/8/8/8/8/8/7p w - - 0 1",              // white pawn on rank 8: no push, no capture
      "P7/8/8/8/8/8/8/7p b - - 0 1",              // black pawn on rank 1
      "Pp6/8/8/8/8/8/8/8 w - - 0 1",
  };
  for (const char* fen : fens) {
    MoveList list;
    // Filling the list with the 20 start moves first proves that the next call resets moveCount to
    // zero rather than appending.
    GenerateMoves(FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), list);
    ASSERT_EQ(list.moveCount, 20);
    GenerateMoves(FromFen(fen), list);
    EXPECT_EQ(list.moveCount, 0) << fen;
  }
}

// 288 moves cannot all be stored: moveCount must stop at kMoveListSlots instead of writing past
// the list.
TEST(GenerateMovesTest, FarTooManyPiecesStayWithinTheList) {
  // A frame of 28 white queens has 288 pseudo-legal moves: the list keeps the first 257.
  MoveList list;
  const Position frame = FromFen("QQQQQQQQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ w - - 0 1");
  GenerateMoves(frame, list);
  EXPECT_EQ(list.moveCount, kMoveListSlots);
  // h1 (0) is scanned first. Its rays -9, -8, -7, -1 and +7 leave the board, and +1 and +8 meet
  // own queens on g1 and h2, so +9 to g2 is the first move found.
  EXPECT_EQ(MoveTexts(list).front(), "h1g2");
  // Every kept move starts from a white queen (code 1) and lands on an empty square, so no own
  // piece is ever taken.
  for (int i = 0; i < list.moveCount; ++i) {
    EXPECT_EQ(frame.board[list[i].from], 1);
    EXPECT_EQ(frame.board[list[i].to], kEmpty);
  }
  // Queens everywhere but the black king's corner: only the three neighbours take it.
  GenerateMoves(FromFen("QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQk w - - 0 1"), list);
  // Every other target holds an own queen, so only g1 (1), h2 (8) and g2 (9) take the king on h1,
  // in square order.
  EXPECT_EQ(MoveTexts(list), (Lines{"g1h1", "h2h1", "g2h1"}));
}

TEST(FindMoveBySquaresTest, KingDragsOntoCastlingTargets) {
  MoveList list;
  const Position white = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  GenerateMoves(white, list);
  // Dragging the king from e1 (3) to g1 (1) finds the castling entry stored as e1h1 (3, 0). The
  // index is checked against moveCount before the list is read.
  const std::optional<int> kingSide = FindMoveBySquares(white, list, 3, 1);
  ASSERT_TRUE(kingSide.has_value());
  ASSERT_LT(*kingSide, list.moveCount);
  EXPECT_EQ(list[*kingSide].move(), (Move{3, 0, 0}));
  // Dropping the king onto the rook's square itself finds the same entry.
  EXPECT_EQ(FindMoveBySquares(white, list, 3, 0), kingSide);
  const std::optional<int> queenSide = FindMoveBySquares(white, list, 3, 5);
  ASSERT_TRUE(queenSide.has_value());
  ASSERT_LT(*queenSide, list.moveCount);
  EXPECT_EQ(list[*queenSide].move(), (Move{3, 7, 0}));
  EXPECT_EQ(FindMoveBySquares(white, list, 3, 7), queenSide);
  // e1f1 (3, 2) is no castling target and stays a plain king step.
  const std::optional<int> kingStep = FindMoveBySquares(white, list, 3, 2);
  ASSERT_TRUE(kingStep.has_value());
  ASSERT_LT(*kingStep, list.moveCount);
  EXPECT_EQ(list[*kingStep].move(), (Move{3, 2, 0}));
  EXPECT_EQ(FindMoveBySquares(white, list, 3, 20), std::nullopt);
  EXPECT_EQ(FindMoveBySquares(white, list, 59, 57), std::nullopt);  // black's move, white's list

  const Position black = FromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  GenerateMoves(black, list);
  // On black's list e8g8 (59 to 57) maps to the stored e8h8 (59, 56), and e8c8 to e8a8.
  const std::optional<int> blackKingSide = FindMoveBySquares(black, list, 59, 57);
  ASSERT_TRUE(blackKingSide.has_value());
  ASSERT_LT(*blackKingSide, list.moveCount);
  EXPECT_EQ(list[*blackKingSide].move(), (Move{59, 56, 0}));
  const std::optional<int> blackQueenSide = FindMoveBySquares(black, list, 59, 61);
  ASSERT_TRUE(blackQueenSide.has_value());
  ASSERT_LT(*blackQueenSide, list.moveCount);
  EXPECT_EQ(list[*blackQueenSide].move(), (Move{59, 63, 0}));
}

TEST(FindMoveBySquaresTest, OnlyAKingIsMappedToTheRookSquare) {
  // A rook on e1 moving to g1 is a plain rook move.
  const Position pos = FromFen("8/8/8/8/8/8/8/4R2R w K - 0 1");
  MoveList list;
  GenerateMoves(pos, list);
  // The g1 target is mapped only when a king stands on e1. Here the rook's own e1g1 is found,
  // although the K right is set.
  const std::optional<int> i = FindMoveBySquares(pos, list, 3, 1);
  ASSERT_TRUE(i.has_value());
  ASSERT_LT(*i, list.moveCount);
  EXPECT_EQ(list[*i].move(), (Move{3, 1, 0}));
}

TEST(FindMoveBySquaresTest, FirstPromotionWins) {
  const Position pos = FromFen("p7/1P6/8/8/8/8/8/8 w - - 0 1");
  MoveList list;
  GenerateMoves(pos, list);
  // b7 is 54. With no promotion piece given, the first matching entry wins: the push to b8 is
  // index 0 (queen), and the capture on a8 is index 4, after the four push promotions.
  EXPECT_EQ(FindMoveBySquares(pos, list, 54, 62), 0);
  EXPECT_EQ(FindMoveBySquares(pos, list, 54, 63), 4);
}

TEST(FindMoveBySquaresTest, NeverReturnsAStaleSlot) {
  MoveList list;
  const Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  GenerateMoves(start, list);
  // e2e4 (11 to 27) is entry 11 of the start list. The four knight moves and the seven pushes of
  // the pawns on h2, g2, f2 and e2e3 come before it.
  EXPECT_EQ(FindMoveBySquares(start, list, 11, 27), 11);
  // A shorter list leaves the old moves in the slots above moveCount.
  GenerateMoves(FromFen("8/8/8/8/8/8/8/B7 w - - 0 1"), list);
  ASSERT_EQ(list.moveCount, 7);
  // Slot 11 still holds e2e4 but lies above moveCount 7, so the search must stop at moveCount.
  EXPECT_EQ(FindMoveBySquares(start, list, 11, 27), std::nullopt);
  // g1f3 was in slot 1, which a bishop move has since overwritten.
  EXPECT_EQ(FindMoveBySquares(start, list, 1, 18), std::nullopt);
  GenerateMoves(FromFen("8/8/8/8/8/8/8/8 w - - 0 1"), list);
  // With moveCount zero, not even slot 0 is searched.
  EXPECT_EQ(FindMoveBySquares(start, list, 7, 14), std::nullopt);
  // Squares off the board find nothing.
  EXPECT_EQ(FindMoveBySquares(start, list, 64, 0), std::nullopt);
  EXPECT_EQ(FindMoveBySquares(start, list, -1, 0), std::nullopt);
}

}  // namespace
}  // namespace vbm

namespace vbm {
namespace {

// Random boards (any pieces anywhere, random rights and en-passant squares, either side to move):
// for every own piece, every target and promotion code, IsPieceMove must say exactly whether the
// piece's generated list holds the move.
TEST(IsPieceMoveTest, AgreesWithThePieceGenerationOnRandomBoards) {
  // A fixed seed makes every failing board reproducible from the printed FEN.
  std::mt19937 rng(17);
  int listed = 0;
  for (int round = 0; round < 3000; ++round) {
    Position pos;
    const int pieces = 2 + static_cast<int>(rng() % 30);
    // Two pieces may land on one square, and the later one wins. rng() % 12 picks one of the codes
    // 0 to 11, never an empty square.
    for (int i = 0; i < pieces; ++i) pos.board[rng() % 64] = static_cast<PieceCode>(rng() % 12);
    // Every third round puts kings on e1 and e8 and rooks on a1 and h1, and clears b1, f1 and g1,
    // so that castling can come up together with random rights.
    if (round % 3 == 0) {  // castling set-ups: kings and rooks at home
      pos.board[kE1] = kWhiteKing;
      pos.board[kE8] = kBlackKing;
      pos.board[kA1] = pos.board[kH1] = kWhiteRook;
      pos.board[kF1] = pos.board[kG1] = pos.board[kB1] = kEmpty;
    }
    pos.sideToMove = rng() % 2 == 0 ? kWhite : kBlack;
    pos.castlingRights = static_cast<std::uint8_t>(rng() % 16);
    pos.epSquare = rng() % 3 == 0 ? static_cast<Square>(rng() % 64) : kNoSquare;
    MoveList list;
    for (int from = 0; from < 64; ++from) {
      // The list is refilled for one square only. Empty squares and enemy pieces give no moves, so
      // IsPieceMove must refuse everything from them.
      GeneratePieceMoves(pos, from, list);
      for (int to = 0; to < 64; ++to) {
        // Promotion codes 0 to 4 are tried for every pair, so a promotion given to a non-promoting
        // move, or left off a promoting one, must also disagree with the list.
        for (int promotion = 0; promotion <= 4; ++promotion) {
          const Move m(from, to, promotion);
          bool inList = false;
          for (int i = 0; i < list.moveCount; ++i) inList = inList || list[i].move() == m;
          ASSERT_EQ(IsPieceMove(pos, m), inList) << ToFen(pos) << " " << MoveText(m);
          listed += inList;
        }
      }
    }
  }
  // Requiring many listed moves keeps the test from passing on nearly empty lists.
  EXPECT_GT(listed, 10000);
}

}  // namespace
}  // namespace vbm
