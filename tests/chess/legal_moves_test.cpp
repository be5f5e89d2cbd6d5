// The legal move list: the generated moves in their order, less exactly those that leave the own
// king attacked (castling also out of, through or into check). Perft counts the lists over whole
// trees; these cases name the moves that must go.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chess/legality.h"
#include "chess/movegen.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::MoveTexts;

TEST(LegalMovesTest, GeneratedOrderLessTheMovesThatLeaveTheKingAttacked) {
  struct Case {
    const char* what;
    const char* fen;
    std::set<std::string> dropped;
  };
  const Case cases[] = {
      {"castling across an attacked square, the king stepping into the rook's file",
       "5r1k/8/8/8/8/8/8/4K2R w K - 0 1",
       {"e1f1", "e1f2", "e1h1"}},
      {"a pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", {"e2g1", "e2c1", "e2g3", "e2c3", "e2f4", "e2d4"}},
      {"stalemate: every move goes", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", {"a8b8", "a8a7", "a8b7"}},
      {"castling out of check",
       "4k3/4r3/8/8/8/8/8/R3K3 w Q - 0 1",
       {"e1a1", "e1e2", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1"}},
      {"nothing to drop", kStartFen.data(), {}},
  };
  for (const Case& c : cases) {
    const Position pos = FromFen(c.fen);
    MoveList generated;
    GenerateMoves(pos, generated);
    std::vector<std::string> expected;
    std::set<std::string> seen;
    for (const std::string& text : MoveTexts(generated)) {
      if (c.dropped.count(text)) {
        seen.insert(text);
      } else {
        expected.push_back(text);
      }
    }
    ASSERT_EQ(seen, c.dropped) << c.what << ": a dropped move is not generated";
    MoveList legal;
    GenerateLegalMoves(pos, legal);
    EXPECT_EQ(MoveTexts(legal), expected) << c.what;
  }
}

}  // namespace
}  // namespace vbm
