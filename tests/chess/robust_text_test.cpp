// Random and malformed text where it enters the chess rules: FEN text, game lines and hash text.
// The sanitizer build catches out-of-bounds access and undefined behaviour; the checks here catch
// wrong results and changes a refusal must not make. Fixed seeds make every run the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/hash.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "support/random_input.h"

namespace vbm::test {
namespace {

// ---- FEN text -----------------------------------------------------------------------------

// What ParseFen must accept, written out independently: six fields at single spaces, eight ranks,
// an en-passant field "-" or a square, counters of one to three digits up to 255.
bool FenShapeIsAccepted(std::string_view fen) {
  // Rank parts are not inspected beyond counting slashes, since seven slashes mean eight rank
  // parts and any text in a part is read.
  const auto fields = SplitAtSpaces(fen);
  if (fields.size() != 6) return false;
  if (std::count(fields[0].begin(), fields[0].end(), '/') != 7) return false;
  const std::string& ep = fields[3];
  if (ep != "-" && !(ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')) return false;
  for (int f : {4, 5}) {
    const std::string& n = fields[f];
    if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    // With at most three digits stoi cannot overflow, and the limit then splits "255" (accepted)
    // from "256" (refused); "007" reads as 7.
    if (std::stoi(n) > 255) return false;
  }
  return true;
}

TEST(RobustFenTest, WrittenPositionsReadBackExactly) {
  Random r(1001);
  for (int i = 0; i < 400; ++i) {
    const Position p = WildPosition(r);
    const std::string fen = FenOf(p);
    const std::optional<Position> read = ParseFen(fen);
    ASSERT_TRUE(read.has_value()) << fen;
    EXPECT_EQ(*read, p) << fen;
  }
}

// With i % 3 the inputs rotate between a mutated written FEN, random FEN characters, and a written
// FEN cut short at a random length. The parser must agree with FenShapeIsAccepted on every input,
// and whatever it accepts must pass IsValidPosition.
TEST(RobustFenTest, AnyTextIsRefusedOrGivesAValidPosition) {
  Random r(1002);
  int accepted = 0;
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    switch (i % 3) {
      case 0: text = r.Mutate(FenOf(WildPosition(r)), kFenAlphabet); break;
      case 1: text = r.Text(kFenAlphabet, 80); break;
      default:
        text = FenOf(WildPosition(r));
        text.resize(static_cast<std::size_t>(r.Int(0, static_cast<int>(text.size()))));
        break;
    }
    const std::optional<Position> p = ParseFen(text);
    EXPECT_EQ(p.has_value(), FenShapeIsAccepted(text)) << text;
    if (p) {
      ++accepted;
      EXPECT_TRUE(IsValidPosition(*p)) << text;
    } else {
      ++refused;
    }
  }
  // Both ways out were taken many times.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(refused, 300);
}

// ---- Game lines ---------------------------------------------------------------------------

TEST(RobustGameLineTest, AnyTextIsReadMoveByMoveOrRefused) {
  Random r(1003);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    if (r.Chance(50)) {
      // Mostly well-formed pieces with some damage.
      for (int n = r.Int(1, 6); n > 0; --n) {
        if (!text.empty()) text += r.Chance(90) ? " " : "  ";
        text += r.SquareText() + r.SquareText();
        if (r.Chance(30)) text += r.Chance(80) ? kLineAlphabet[static_cast<std::size_t>(r.Int(0, 23))] : r.AnyByte();
      }
      if (r.Chance(30)) text = r.Mutate(text, kLineAlphabet);
    } else {
      text = r.Text(kLineAlphabet, 40);
    }
    const auto moves = ParseGameLine(text);
    // A line is well formed when every space-separated piece is four or five characters and starts
    // with two square names. The fifth character may be anything. An empty text has no pieces and
    // is accepted as zero moves.
    bool wellFormed = true;
    const auto pieces = text.empty() ? std::vector<std::string>{} : SplitAtSpaces(text);
    for (const std::string& piece : pieces) {
      wellFormed = wellFormed && piece.size() >= 4 && piece.size() <= 5 && IsSquareText(piece.substr(0, 2)) &&
                   IsSquareText(piece.substr(2, 2));
    }
    ASSERT_EQ(moves.has_value(), wellFormed) << text;
    if (!moves) continue;
    ++accepted;
    ASSERT_EQ(moves->size(), pieces.size()) << text;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Move& m = (*moves)[k];
      ASSERT_TRUE(m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64) << text;
      EXPECT_EQ(SquareToText(m.from) + SquareToText(m.to), pieces[k].substr(0, 4)) << text;
      // The promotion is whatever PromotionFromLetter makes of the fifth character, so an unknown
      // letter still parses but gives promotion 0.
      EXPECT_EQ(m.promotion, pieces[k].size() == 5 ? PromotionFromLetter(pieces[k][4]) : 0) << text;
    }
  }
  EXPECT_GT(accepted, 1000);
}

// ---- Hash text ----------------------------------------------------------------------------

TEST(RobustHashTextTest, OnlyTheEighteenCharacterFormIsReadAndNothingOutsideIsWritten) {
  Random r(1010);
  constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
  // Sentinel bytes of 0x5A sit on both sides of the target, which starts as 0xA5. Any write
  // outside the eight target bytes changes a sentinel.
  struct Guarded {
    std::array<std::uint8_t, 8> before;
    Hash8 target;
    std::array<std::uint8_t, 8> after;
  };
  int accepted = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text = "0x";
    for (int k = 0; k < 16; ++k) text += kHex[static_cast<std::size_t>(r.Int(0, 21))];
    switch (r.Int(0, 3)) {
      case 0: break;
      case 1: text = r.Mutate(text, "0123456789abcdefABCDEFxXg "); break;
      case 2: text[static_cast<std::size_t>(r.Int(0, 17))] = r.AnyByte(); break;
      default: text = r.Text("0x123456789abcdefABCDEF", 24); break;
    }
    Guarded g;
    g.before.fill(0x5A);
    g.target.fill(0xA5);
    g.after.fill(0x5A);
    const bool ok = ParseHashText(text, g.target);

    // The form is exactly "0x" with a lower-case x followed by sixteen hex digits of either case;
    // firstBad stays 18 when every digit is valid.
    const bool shapeOk = text.size() == 18 && text[0] == '0' && text[1] == 'x';
    std::size_t firstBad = 18;
    if (shapeOk) {
      for (std::size_t k = 2; k < 18 && firstBad == 18; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) firstBad = k;
      }
    }
    ASSERT_EQ(ok, shapeOk && firstBad == 18) << text;
    EXPECT_TRUE(std::all_of(g.before.begin(), g.before.end(), [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(g.after.begin(), g.after.end(), [](std::uint8_t b) { return b == 0x5A; }));
    if (ok) {
      ++accepted;
      std::string upper = text.substr(2);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // HashToText writes upper-case digits after "0x", so a successful read written back equals
      // the input text upper-cased.
      EXPECT_EQ(HashToText(g.target), "0x" + upper);
      continue;
    }
    // Pairs before the fault are converted, pairs after it untouched; a wrong shape touches nothing.
    for (int pair = 0; pair < 8; ++pair) {
      const std::size_t high = 2 + 2 * static_cast<std::size_t>(pair);
      if (shapeOk && high + 1 < firstBad) {
        EXPECT_EQ(g.target[7 - pair], std::stoi(text.substr(high, 2), nullptr, 16)) << text;
      } else if (!shapeOk || high > firstBad) {
        EXPECT_EQ(g.target[7 - pair], 0xA5) << text << " pair " << pair;
      }
    }
  }
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace vbm::test
