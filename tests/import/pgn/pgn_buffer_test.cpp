// The statistics buffer: exact sums, positions kept packed while a single game reaches them, and
// records handed out in key order.
#include "import/pgn/pgn_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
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
        const auto depth = static_cast<std::uint8_t>(g.depth);
        if (depth == 0) {
          for (const double v : g.evaluations) buffer.AddEvaluation(p, v);
        } else if (g.evaluations.empty()) {
          buffer.AddDeepestEvaluation(p, std::nullopt, depth);
        } else {
          for (const double v : g.evaluations) buffer.AddDeepestEvaluation(p, v, depth);
        }
        whole.resultCounts[static_cast<std::size_t>(g.result)] += 1;
        whole.expectedScoreSum.Add(1.0 / (1.0 + std::pow(10.0, (g.opponentElo - g.moverElo) / 400.0)));
        for (const double v : g.evaluations) whole.valueSum.Add(v * 100);
        whole.valueCount += static_cast<std::int32_t>(g.evaluations.size());
        if (depth > 0) {
          for (const double v : g.evaluations) whole.deep.sum.Add(v * 100);
          whole.deep.count += static_cast<std::int32_t>(g.evaluations.size());
        }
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

// Deepest-only reading keeps the evaluations of the deepest search seen, whatever the order the
// games come in and however they are split between buffers that are added up later.
TEST(PgnBufferTest, DeepestSearchKeepsOnlyItsEvaluationsInAnyOrder) {
  struct Eval {
    std::optional<double> pawns;
    int depth;
  };
  struct Case {
    const char* name;
    std::vector<Eval> evals;
    int depth;
    std::int32_t count;
    double centipawns;
  };
  const Case cases[] = {
      {"a deeper search drops a shallower one read before it", {{0.5, 8}, {0.29, 12}}, 12, 1, 29},
      {"equally deep searches add up", {{0.1, 9}, {0.2, 9}, {0.3, 5}}, 9, 2, 30},
      {"a depth alone (a mate score) still counts as a search", {{std::nullopt, 20}, {0.4, 10}}, 20, 0, 0},
      {"evaluations without a depth always count", {{0.4, 0}, {0.6, 0}}, 0, 2, 100},
      {"beside those of the deepest search", {{0.4, 0}, {0.6, 3}, {0.2, 2}}, 3, 2, 100},
      {"also when a depth alone comes after them", {{0.4, 0}, {std::nullopt, 5}, {0.3, 5}}, 5, 2, 70},
      {"a decimal the packed record cannot hold", {{0.1234, 7}, {0.2, 7}, {0.5, 6}}, 7, 2, 32.34},
  };
  const Hash8 key = KeyOf(7);
  const auto apply = [&](PgnBuffer& buffer, const Eval& e) {
    const PgnBuffer::Place p = buffer.RecordGame(key, kDraw, ExpectationOf(2000, 2000));
    if (e.depth == 0) {
      buffer.AddEvaluation(p, *e.pawns);
    } else {
      buffer.AddDeepestEvaluation(p, e.pawns, static_cast<std::uint8_t>(e.depth));
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> order(c.evals.size());
    std::iota(order.begin(), order.end(), 0);
    do {
      for (std::size_t split = 0; split <= order.size(); ++split) {
        PgnBuffer first;
        PgnBuffer second;
        for (std::size_t i = 0; i < order.size(); ++i) apply(i < split ? first : second, c.evals[order[i]]);
        first.Add(second);
        const PgnPositionRecord r = *first.Find(key);
        EXPECT_EQ(r.searchDepth, c.depth);
        EXPECT_EQ(r.valueCount, c.count);
        EXPECT_NEAR(r.valueSum.value(), c.centipawns, 1e-9);
        EXPECT_EQ(r.games(), static_cast<std::int32_t>(c.evals.size()));
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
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

// A buffer told how many positions to expect doubles towards that size as it fills instead of
// growing by half, but never beyond it until the positions come: an expectation that turns out
// too large (a file that repeats its positions) costs no more room than one doubling. One that
// never fills its reservation keeps it.
TEST(PgnBufferTest, AnExpectedSizeIsApproachedInDoublings) {
  PgnBuffer buffer;
  buffer.Reserve(4096);
  buffer.ExpectPositions(100000);
  std::mt19937_64 random(5);
  const auto recordUpTo = [&](std::int64_t positions) {
    while (buffer.size() < positions) buffer.RecordGame(KeyOf(random()), 0, ExpectationOf(2000, 2000));
  };
  const std::size_t reserved = buffer.bytes();
  recordUpTo(500);
  EXPECT_EQ(buffer.bytes(), reserved);
  recordUpTo(6000);  // every part has filled its reservation once
  EXPECT_EQ(buffer.bytes(), 2 * reserved) << "one doubling, not the whole expectation";
  PgnBuffer expected;
  expected.Reserve(100000);
  recordUpTo(70000);
  EXPECT_LE(buffer.bytes(), expected.bytes()) << "no room beyond the expectation";
  EXPECT_GT(buffer.bytes(), expected.bytes() / 2);
  recordUpTo(120000);
  EXPECT_GT(buffer.bytes(), expected.bytes()) << "beyond the expectation it grows again";
}

}  // namespace
}  // namespace vbm
