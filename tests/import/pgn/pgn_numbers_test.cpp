/*
 * Checks the PGN number reader and the import's rounding helpers. ParsePgnNumber must give the
 * same double, bit for bit, as std::from_chars on fixed edge texts and on random ones. Both
 * ParsePgnNumber and IsPgnNumber must refuse text that is not a plain signed decimal. RoundClamped
 * and DivideRounded must round exact halves to the even neighbour.
 */
#include "import/pgn/pgn_numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vbm {
namespace {

// The nearest double to the decimal text, as the standard library reads it.
double Reference(const std::string& text) {
  // from_chars does not accept a leading '+', so it is dropped here: "+0.31" is read as "0.31". A
  // leading '-' stays, so "-0.00" gives negative zero.
  const std::string body = text[0] == '+' ? text.substr(1) : text;
  double v = 0;
  std::from_chars(body.data(), body.data() + body.size(), v);
  return v;
}

// Evaluations and depths sum up in the buffer, so every number must read to the very same
// double (sign of zero included) whatever the number of digits.
TEST(PgnNumbers, ReadToTheNearestDoubleBitForBit) {
  // The fixed seed gives the same 200000 random texts on every run.
  std::mt19937 rng(3);
  std::vector<std::string> texts = {"0",
                                    "-0.00",
                                    "+0.31",
                                    "14",
                                    "0.1",
                                    "-327.68",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.30000000000000004",
                                    "99999999999999999999.5"};
  for (int n = 0; n < 200000; ++n) {
    // About a third of the texts get "-"; the rest get "+" or nothing, by a second draw.
    std::string t = rng() % 3 == 0 ? "-" : (rng() % 2 ? "+" : "");
    // One to ten whole digits, leading zeros allowed, as in "007".
    const int whole = 1 + static_cast<int>(rng() % 10);
    for (int k = 0; k < whole; ++k) t += static_cast<char>('0' + rng() % 10);
    // Three texts in four get a point and one to twelve fraction digits. The rest stay whole
    // numbers, so no text ends in '.', which would be refused.
    if (rng() % 4 != 0) {
      t += '.';
      const int fraction = 1 + static_cast<int>(rng() % 12);
      for (int k = 0; k < fraction; ++k) t += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const std::optional<double> v = ParsePgnNumber(t);
    ASSERT_TRUE(v.has_value()) << t;
    const double expected = Reference(t);
    // memcmp compares the bytes, so 0.0 against -0.0 fails here where == would pass.
    ASSERT_EQ(std::memcmp(&*v, &expected, sizeof(double)), 0) << t << ": " << *v << " vs " << expected;
  }
}

TEST(PgnNumbers, RefuseWhatIsNoNumber) {
  // Each text lacks digits on one side of the point, or has an exponent, a doubled sign, a hex
  // prefix or a slash.
  for (const char* t : {"", "+", "-", ".5", "5.", "1.2.3", "e4", "1e5", "--1", "0x10", "1/2"}) {
    EXPECT_FALSE(IsPgnNumber(t)) << t;
    EXPECT_FALSE(ParsePgnNumber(t).has_value()) << t;
  }
}

// The import's rounding rules on their own: to nearest, exact halves to the even neighbour on
// both sides of zero, then the clamp; the division exact for any sign of the numerator.
TEST(PgnNumbers, RoundingTiesGoToTheEvenNeighbour) {
  struct Rounded {
    double v;
    std::int64_t expected;
  };
  // With the bounds -100 and 100, 99.5 ties to 100 and 101.5 ties to 102, which is clamped to 100.
  // NaN is expected to give the lower bound.
  const Rounded rounded[] = {{0.5, 0},
                             {1.5, 2},
                             {2.5, 2},
                             {-0.5, 0},
                             {-1.5, -2},
                             {-2.5, -2},
                             {2.4999, 2},
                             {2.5001, 3},
                             {-2.51, -3},
                             {99.5, 100},
                             {100.5, 100},
                             {101.5, 100},
                             {-99.5, -100},
                             {-100.5, -100},
                             {-101.5, -100},
                             {1e300, 100},
                             {-1e300, -100},
                             {std::numeric_limits<double>::infinity(), 100},
                             {-std::numeric_limits<double>::infinity(), -100},
                             {std::numeric_limits<double>::quiet_NaN(), -100}};
  for (const Rounded& c : rounded) EXPECT_EQ(RoundClamped(c.v, -100, 100), c.expected) << c.v;

  struct Divided {
    std::int64_t num, den, expected;
  };
  // 225/2 = 112.5 ties to 112 and 175/2 = 87.5 ties to 88. The last row, -4611686018427387903.5,
  // ties to the even -4611686018427387904.
  const Divided divided[] = {{0, 5, 0},
                             {1, 2, 0},
                             {3, 2, 2},
                             {5, 2, 2},
                             {7, 2, 4},
                             {-1, 2, 0},
                             {-3, 2, -2},
                             {-5, 2, -2},
                             {-7, 2, -4},
                             {1, 3, 0},
                             {2, 3, 1},
                             {-1, 3, 0},
                             {-2, 3, -1},
                             {225, 2, 112},
                             {175, 2, 88},
                             {301, 2, 150},
                             {-301, 2, -150},
                             {INT64_MAX, 1, INT64_MAX},
                             {INT64_MIN + 1, 2, -(INT64_MAX / 2) - 1}};
  for (const Divided& c : divided) EXPECT_EQ(DivideRounded(c.num, c.den), c.expected) << c.num << " / " << c.den;
}

}  // namespace
}  // namespace vbm
