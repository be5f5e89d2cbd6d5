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
  const std::optional<Position> back = ParseFen(fe.clipboard);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s.position());
  EXPECT_EQ(fe.clipboard.substr(0, fe.clipboard.find(' ')), "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book().unsavedChanges, 3);  // copying changes nothing
}

}  // namespace
}  // namespace vbm::test
