// The FEN of a position: written as ParseFen reads it, and Copy FEN puts it on the clipboard.
#include "chess/fen_writer.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

TEST(FenWriter, WritesWhatItReads) {
  for (const char* fen : {
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
           "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
           "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 12 40",
           "8/8/8/8/8/8/8/8 w - - 0 1",
           "7k/P7/8/8/8/8/8/K7 w - - 255 255",
       }) {
    SCOPED_TRACE(fen);
    const std::optional<Position> p = ParseFen(fen);
    ASSERT_TRUE(p);
    EXPECT_EQ(PositionToFen(*p), fen);
  }
}

TEST(FenWriter, AnUnknownPieceCodeIsAnEmptySquare) {
  Position p;
  p.board[Sq("e4")] = 40;
  p.board[Sq("e1")] = 0;
  EXPECT_EQ(PositionToFen(p), "8/8/8/8/8/8/8/4K3 w - - 0 1");
}

class CopyFenTest : public SessionFixture {};

TEST_F(CopyFenTest, PutsThePositionOnTheBoardOnTheClipboard) {
  s.CopyFen();
  EXPECT_EQ(fe.clipboard, std::string(kStartFen));
  Apply("e2e4 c7c5 g1f3");
  s.CopyFen();
  // The game line changes the board, the side, the castling rights and the en-passant square;
  // the counters are those of the position set up last.
  const std::optional<Position> back = ParseFen(fe.clipboard);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s.position);
  EXPECT_EQ(fe.clipboard.substr(0, fe.clipboard.find(' ')), "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book.unsavedChanges, 3);  // copying changes nothing
}

}  // namespace
}  // namespace vbm::test
