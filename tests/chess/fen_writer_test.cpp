// FEN text written from a position reads back as the same position.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "chess/position.h"

namespace vbm {
namespace {

TEST(FenWriterTest, WrittenFenReadsBackAsTheSamePosition) {
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 12 40",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
      "8/8/8/8/8/8/8/8 w - - 255 255",
      "7k/P7/8/8/8/8/8/K7 b - - 0 0",
  };
  for (const char* fen : fens) {
    const std::optional<Position> p = ParseFen(fen);
    ASSERT_TRUE(p) << fen;
    EXPECT_EQ(ToFen(*p), fen);
    EXPECT_EQ(ParseFen(ToFen(*p)), p);
  }
  Position start;
  start.SetStartPosition();
  EXPECT_EQ(ToFen(start), kStartFen);
}

}  // namespace
}  // namespace vbm
