// Typed game lines: coordinates and SAN, move numbers, castling and promotion written either
// way, and the tokens refused; the game line written back in coordinates and in SAN.
#include "chess/line_notation.h"

#include <gtest/gtest.h>

#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::Start;

std::string Typed(const Position& start, const std::string& text) {
  const std::optional<std::vector<Move>> moves = ReadTypedLine(start, text);
  return moves ? CoordinateLine(start, *moves) : "refused";
}

TEST(LineNotationTest, TypedLinesBecomeTheCoordinateGameLine) {
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"e4 c5 Nf3 d6", "e2e4 c7c5 g1f3 d7d6"},
      {"1. e4 c5 2. Nf3", "e2e4 c7c5 g1f3"},
      {"1.e4 c5 2.Nf3 d6 3.d4 cxd4", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4"},
      {"1. e4 1... e5", "e2e4 e7e5"},
      {"e2e4 e5 g1f3", "e2e4 e7e5 g1f3"},  // coordinates and SAN mixed
      {"e4 e5 Nf3 Nc6 Bc4 Nf6 O-O", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"},
      {"e4 e5 Nf3 Nc6 Bc4 Nf6 0-0", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"},
      {"e4 e5 Nf3 Nc6 Bc4 Nf6 e1h1", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"},
      {"e4 d5 exd5 Qxd5 Nc3 Qa5+ d4 Nf6 Nf3 Bf5 Ne5!? e6",
       "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 g8f6 g1f3 c8f5 f3e5 e7e6"},
      {"  e4   e5  ", "e2e4 e7e5"},
      {"", ""},
      {"e4 e5 Ke3", "refused"},         // no such king move
      {"e4 e5 Nf6", "refused"},         // no knight reaches f6
      {"e4 Qh4", "refused"},            // blocked
      {"e4 e5 d3 Bb4+ a3", "refused"},  // leaves the king in check
      {"e4 e5 d3 Bb4+ c3", "e2e4 e7e5 d2d3 f8b4 c2c3"},
      {"e2e5", "refused"},
      {"e4 zz", "refused"},
      {"1-0", "refused"},
      {"e4 e5 Nxf3", "refused"},   // a capture that takes nothing
      {"b3 Nf6 axa3", "refused"},  // a pawn "capture" along its own file
      {"b3 Nf6 aa3", "refused"},
      {"e4 d5 ed5", "e2e4 d7d5 e4d5"},                    // a capture without its "x"
      {"e4 Nf6 e5 d5 exd6", "e2e4 g8f6 e4e5 d7d5 e5d6"},  // en passant
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(Start(), c.typed), c.line) << c.typed;
}

TEST(LineNotationTest, PromotionPinsAndTheStartPosition) {
  const Position promotion = FromFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  EXPECT_EQ(Typed(promotion, "e8=Q"), "e7e8q");
  EXPECT_EQ(Typed(promotion, "e8N"), "e7e8n");
  EXPECT_EQ(Typed(promotion, "e7e8r"), "e7e8r");
  EXPECT_EQ(Typed(promotion, "e8"), "refused") << "a promotion names its piece";
  const Position takes = FromFen("3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  EXPECT_EQ(Typed(takes, "exd8=Q+"), "e7d8q");
  EXPECT_EQ(Typed(takes, "ed8N"), "e7d8n");
  // The knight on e2 is pinned to its king: Nc3 is the one from b1, and with none there, nothing.
  const Position pinned = FromFen("4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1");
  EXPECT_EQ(Typed(pinned, "Nc3"), "b1c3");
  const Position onlyPinned = FromFen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
  EXPECT_EQ(Typed(onlyPinned, "Nc3"), "refused");
  EXPECT_EQ(Typed(onlyPinned, "Kd1"), "e1d1");
}

TEST(LineNotationTest, TheGameLineInSan) {
  EXPECT_EQ(GameLineInSan(Start(), "e2e4 c7c5 g1f3"), "1.e4 c5 2.Nf3");
  EXPECT_EQ(GameLineInSan(Start(), "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"), "1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.O-O");
  EXPECT_EQ(GameLineInSan(Start(), ""), "");
  EXPECT_EQ(GameLineInSan(Start(), "e2e4 e2e4"), "1.e4") << "stops at the first move that is none";
  const Position blackToMove = FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(GameLineInSan(blackToMove, "c7c5 g1f3"), "1...c5 2.Nf3");
}

}  // namespace
}  // namespace vbm
