// The board state: a move made and taken back keeps the position, its hashes and the game line in
// step, and the line read is always what writing every move at once gives.
#include "core/board_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chess/hash.h"
#include "chess/movegen.h"
#include "support/position_helpers.h"

namespace vbm::test {
namespace {

int Sq(std::string_view text) { return SquareFromText(text); }

TEST(BoardStateTest, StartsAtTheStartPositionWithAnEmptyLine) {
  const BoardState board;
  EXPECT_EQ(board.position(), Start());
  EXPECT_EQ(board.hash(), ComputePositionHash(Start()));
  EXPECT_EQ(board.previousHash(), board.hash());
  EXPECT_EQ(board.gameLine(), "");
  EXPECT_EQ(board.setUpFen(), "");
}

TEST(BoardStateTest, SetUpHashesTheNewPositionAndEmptiesTheLine) {
  BoardState board;
  board.Make(Move(Sq("e2"), Sq("e4")));
  const Position kings = FromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  board.SetUp(kings, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(board.position(), kings);
  EXPECT_EQ(board.hash(), ComputePositionHash(kings));
  EXPECT_EQ(board.previousHash(), board.hash());
  EXPECT_EQ(board.gameLine(), "");
  EXPECT_EQ(board.gameLineLength(), 0u);
  EXPECT_EQ(board.setUpFen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

// Each move, made and taken back, from a position where it is special; the last ones are
// positions no game reaches, where undoing the move could not rebuild the squares it overwrote.
TEST(BoardStateTest, TakingBackRestoresPositionHashesAndLine) {
  struct Case {
    const char* fen;
    const char* move;
    const char* line;  // the line after the move
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "e8c8"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e7e8n"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "e5d6"},
      {"4k3/8/8/8/8/8/8/4K2B w K - 0 1", "e1h1", "e1g1"},    // castling right without its rook
      {"4k3/8/8/8/3P4/8/8/4K3 w - e6 0 1", "d4e5", "d4e5"},  // en-passant square with no pawn behind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    BoardState board;
    board.SetUp(FromFen(c.fen), c.fen);
    const Position before = board.position();
    const Hash8 hash = board.hash();
    const Hash8 previous = board.previousHash();
    const std::string line = board.gameLine();

    const std::string text = c.move;
    const BoardMove made = board.Make(
        Move(Sq(text.substr(0, 2)), Sq(text.substr(2, 2)), text.size() > 4 ? PromotionFromLetter(text[4]) : 0));
    EXPECT_EQ(board.hash(), ComputePositionHash(board.position()));
    EXPECT_EQ(board.previousHash(), hash);
    EXPECT_EQ(board.gameLine(), c.line);

    board.TakeBack(made);
    EXPECT_EQ(board.position(), before);
    EXPECT_EQ(board.hash(), hash);
    EXPECT_EQ(board.previousHash(), previous);
    EXPECT_EQ(board.gameLine(), line);
    EXPECT_EQ(board.setUpFen(), c.fen);
  }
}

// A walk's pattern: random makes and take-backs, the line read at random moments. Whatever waits
// unwritten, the line read is the one writing each change at once gives, quirks included (taking
// back a promotion drops five characters, leaving the line with a trailing space).
TEST(BoardStateTest, TheLineReadIsAlwaysTheOneWrittenMoveByMove) {
  std::mt19937 rng(2024);
  const auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    BoardState board;
    std::vector<BoardMove> made;
    std::vector<Hash8> previous;  // the previous hash before each move made
    std::string written;          // the line with every change written at once
    MoveList list;
    for (int step = 0; step < 300; ++step) {
      GenerateMoves(board.position(), list);
      if (!made.empty() && (list.moveCount == 0 || chance(45))) {
        board.TakeBack(made.back());
        made.pop_back();
        ASSERT_EQ(board.previousHash(), previous.back());
        previous.pop_back();
        written = DropLastMoveText(written);
      } else if (list.moveCount > 0) {
        Move m = list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move();
        if (chance(5)) m.promotion = static_cast<std::uint8_t>(1 + rng() % 4);  // a five-letter text
        previous.push_back(board.previousHash());
        made.push_back(board.Make(m));
        written = AppendMoveText(written, MoveText(Move(m.from, made.back().undo.shownTarget, m.promotion)));
      }
      ASSERT_EQ(board.gameLineLength(), written.size()) << step;
      if (chance(10)) {
        ASSERT_EQ(board.gameLine(), written) << step;
      }
      ASSERT_EQ(board.hash(), ComputePositionHash(board.position()));
    }
  }
}

TEST(BoardStateTest, ForgettingTheLineKeepsThePosition) {
  BoardState board;
  board.Make(Move(Sq("e2"), Sq("e4")));
  const Position after = board.position();
  board.ForgetGameLine();
  EXPECT_EQ(board.gameLine(), "");
  EXPECT_EQ(board.position(), after);
  EXPECT_EQ(board.hash(), ComputePositionHash(after));
}

}  // namespace
}  // namespace vbm::test
