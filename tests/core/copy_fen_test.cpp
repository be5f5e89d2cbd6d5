// Copy FEN puts the FEN of the position on the board on the clipboard.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

class CopyFenTest : public SessionFixture {};

TEST_F(CopyFenTest, PutsThePositionOnTheBoardOnTheClipboard) {
  s.CopyFen();
  EXPECT_EQ(fe.clipboard, std::string(kStartFen));
  Apply("e2e4 c7c5 g1f3");
  s.CopyFen();
  std::optional<Position> back = ParseFen(fe.clipboard);
  ASSERT_TRUE(back);
  // The counters are the game's (below); everything else is the board's.
  back->halfmoveClock = s.position().halfmoveClock;
  back->fullmoveNumber = s.position().fullmoveNumber;
  EXPECT_EQ(*back, s.position());
  EXPECT_EQ(fe.clipboard.substr(0, fe.clipboard.find(' ')), "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.unsavedChanges(), 3);  // copying changes nothing
}

// The halfmove clock and the move number are counted along the game line from where it starts:
// pawn moves and captures reset the clock, castling does not.
TEST_F(CopyFenTest, CountsTheClockAndTheMoveNumberAlongTheLine) {
  struct Case {
    const char* setUp;  // empty: the standard start
    const char* line;
    const char* fen;
  };
  const Case cases[] = {
      {"", "g1f3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
      {"", "g1f3 g8f6 f3g1", "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2"},
      {"", "e2e4 d7d5 e4d5 g8f6", "rnbqkb1r/ppp1pppp/5n2/3P4/8/8/PPPP1PPP/RNBQKBNR w KQkq - 1 3"},
      {"", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 7 30", "e1d1 e8d8", "3k4/8/8/8/8/8/4P3/3K4 w - - 9 31"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 7 30", "e8d8 e2e3", "3k4/8/8/8/8/4P3/8/4K3 b - - 0 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUpFen(*c.setUp != '\0' ? std::string_view(c.setUp) : std::string_view(kStartFen));
    Apply(c.line);
    s.CopyFen();
    EXPECT_EQ(fe.clipboard, c.fen);
  }
  EXPECT_TRUE(fe.messages.empty());
}

}  // namespace
}  // namespace vbm::test
