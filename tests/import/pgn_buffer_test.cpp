// The statistics buffer: exact sums, positions kept packed while a single game reaches them, and
// records handed out in key order.
#include "import/pgn_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "book/book_entry.h"

namespace vbm {
namespace {

Hash8 KeyOf(std::uint64_t n) { return EntryKeyOfNumber(n); }

TEST(ExactSumTest, TheSameNumbersGiveTheSameSumInAnyOrderAndSplit) {
  // Values an evaluation comment gives (pawns * 100, several not exact in binary), a few large
  // and tiny ones, and expectations of every kind.
  std::vector<double> values = {112.99999999999999, 83, 28.999999999999996, -0.5, 1e-9, 31, -12, 150, 9999, -9999, 0.3,
                                57.000000000000007};
  for (int d = -800; d <= 800; d += 37) values.push_back(ExpectedScore(d));
  std::mt19937 random(7);
  ValueSum reference;
  for (const double v : values) reference.Add(v);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(values.begin(), values.end(), random);
    const std::size_t cut = random() % values.size();
    ValueSum first;
    ValueSum second;
    for (std::size_t i = 0; i < values.size(); ++i) (i < cut ? first : second).Add(values[i]);
    second.Add(first);
    EXPECT_EQ(second, reference);
    EXPECT_EQ(second.value(), reference.value());
  }
  // Taking a number back leaves the sum as it was.
  ValueSum s = reference;
  s.Add(0.1);
  s.Subtract(0.1);
  EXPECT_EQ(s, reference);
}

TEST(ExactSumTest, ValueIsTheNearestDoubleOfTheExactTotal) {
  struct Case {
    std::vector<double> terms;
    double expected;
  };
  const Case cases[] = {
      {{31, -12}, 19},
      {{112.99999999999999, 112.99999999999999}, 112.99999999999999 + 112.99999999999999},  // two: as double addition
      {{0.1, 0.2}, 0.1 + 0.2},
      {{1e12, 0x1p-20, -1e12}, 0x1p-20},  // the double sum loses the small one on the way
      {{-2.5, 0.25}, -2.25},
      {{}, 0},
  };
  for (const Case& c : cases) {
    ValueSum v;
    ScoreSum e;
    for (const double t : c.terms) v.Add(t);
    EXPECT_EQ(v.value(), c.expected);
    if (c.terms.size() == 2 && c.terms[0] > 0 && c.terms[0] < 1) {
      for (const double t : c.terms) e.Add(t);
      EXPECT_EQ(e.value(), c.expected);
    }
  }
  // Expectations of equal players add up to exact halves.
  ScoreSum halves;
  for (int i = 0; i < 7; ++i) halves.Add(ExpectedScore(0));
  EXPECT_EQ(halves.value(), 3.5);
}

TEST(ExactSumTest, BytesRoundTripAndTotalsStopAtTheirLimit) {
  for (const double v : {0.0, 31.0, -12.5, 1e12, -1e12, 1e-3}) {
    const ValueSum s = ValueSum::Of(v);
    std::uint8_t bytes[ValueSum::kBytes];
    s.Write(bytes);
    EXPECT_EQ(ValueSum::Read(bytes), s);
    EXPECT_EQ(ValueSum::Read(bytes).value(), s.value());
  }
  ValueSum huge = ValueSum::Of(1e300);
  huge.Add(1e300);
  EXPECT_GT(huge.value(), 1e12) << "saturated, not wrapped round";
  ValueSum low = ValueSum::Of(-1e300);
  EXPECT_LT(low.value(), -1e12);
  EXPECT_EQ(ValueSum::Of(std::nan("")).value(), 0);
}

// A position reached once is held packed beside its key; reached again it moves to a full
// record. Both must give the record the same games make when added whole.
TEST(PgnBufferTest, PackedAndFullRecordsAgreeWithTheGamesAddedWhole) {
  struct Game {
    int result;
    int moverElo;
    int opponentElo;
    std::vector<double> evaluations;  // pawns
    int depth;
  };
  const Game games[] = {
      {kWhiteWon, 2000, 2000, {0.31}, 9},    {kBlackWon, 2400, 1800, {-0.12}, 0},
      {kDraw, 1200, 2850, {}, 14},           {kUnknownResult, -32768, 32767, {12.345}, 255},
      {kWhiteWon, 32767, -32768, {-0.0}, 1}, {kDraw, 2100, 2142, {0.1234}, 3},  // four places: not packed
      {kBlackWon, 2000, 2001, {1e9}, 0},     {kWhiteWon, 2000, 2000, {0.5, -0.25}, 20},
  };
  for (int times = 1; times <= 3; ++times) {
    PgnBuffer buffer;
    std::vector<PgnPositionRecord> expected;
    std::uint64_t n = 1;
    for (const Game& g : games) {
      PgnPositionRecord whole;
      whole.key = KeyOf(n * 0x9E3779B97F4A7C15ULL);
      for (int t = 0; t < times; ++t) {
        const MoverExpectation e = ExpectationOf(g.moverElo, g.opponentElo);
        const PgnBuffer::Place p = buffer.RecordGame(whole.key, g.result, e);
        for (const double v : g.evaluations) buffer.AddEvaluation(p, v);
        buffer.RaiseDepth(p, static_cast<std::uint8_t>(g.depth));
        whole.resultCounts[static_cast<std::size_t>(g.result)] += 1;
        whole.expectedScoreSum.Add(1.0 / (1.0 + std::pow(10.0, (g.opponentElo - g.moverElo) / 400.0)));
        for (const double v : g.evaluations) whole.valueSum.Add(v * 100);
        whole.valueCount += static_cast<std::int32_t>(g.evaluations.size());
        whole.searchDepth = static_cast<std::uint8_t>(g.depth);
      }
      expected.push_back(whole);
      ++n;
    }
    SCOPED_TRACE(times);
    ASSERT_EQ(buffer.size(), static_cast<std::int64_t>(expected.size()));
    for (const PgnPositionRecord& r : expected) EXPECT_EQ(buffer.Find(r.key), r);
    // Without the sums only the counts and the depth come back.
    const std::optional<PgnPositionRecord> bare = buffer.Find(expected[0].key, false);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->resultCounts, expected[0].resultCounts);
    EXPECT_TRUE(bare->valueSum.isZero() && bare->expectedScoreSum.isZero());
  }
}

TEST(PgnBufferTest, TakingBackTheLastEvaluationAndRaisingTheDepth) {
  PgnBuffer buffer;
  const Hash8 once = KeyOf(1);
  const Hash8 twice = KeyOf(2);
  PgnBuffer::Place p = buffer.RecordGame(once, kDraw, ExpectationOf(2000, 2000));
  buffer.AddEvaluation(p, 0.29);
  EXPECT_EQ(buffer.RaiseDepth(p, 12), 12);
  EXPECT_EQ(buffer.RaiseDepth(p, 8), 12) << "a shallower search leaves the deepest";
  buffer.TakeBackEvaluation(p, 0.29);
  for (int i = 0; i < 2; ++i) {
    p = buffer.RecordGame(twice, kDraw, ExpectationOf(2000, 2000));
    buffer.AddEvaluation(p, 0.29);
  }
  buffer.TakeBackEvaluation(p, 0.29);
  const PgnPositionRecord a = *buffer.Find(once);
  EXPECT_EQ(a.valueCount, 0);
  EXPECT_TRUE(a.valueSum.isZero());
  EXPECT_EQ(a.searchDepth, 12);
  const PgnPositionRecord b = *buffer.Find(twice);
  EXPECT_EQ(b.valueCount, 1);
  EXPECT_EQ(b.valueSum, ValueSum::Of(0.29 * 100));
}

TEST(PgnBufferTest, DrainHandsOutEveryRecordInKeyOrderAndEmptiesTheBuffer) {
  PgnBuffer buffer;
  std::mt19937_64 random(3);
  std::vector<std::uint64_t> keys(5000);
  for (std::uint64_t& k : keys) k = random();
  keys.push_back(0);
  keys.push_back(~std::uint64_t{0});
  std::map<std::uint64_t, int> games;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int times = i % 3 == 0 ? 2 : 1;  // some positions get full records
    for (int t = 0; t < times; ++t)
      buffer.RecordGame(KeyOf(keys[i]), static_cast<int>(i % 4), ExpectationOf(2000, 2000));
    games[keys[i]] = times;
  }
  std::vector<std::uint64_t> drained;
  buffer.Drain([&](const PgnPositionRecord& r) {
    drained.push_back(KeyNumber(r.key.data()));
    EXPECT_EQ(r.games(), games[drained.back()]);
  });
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(drained, keys);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.Find(KeyOf(keys[0])), std::nullopt);
}

}  // namespace
}  // namespace vbm
