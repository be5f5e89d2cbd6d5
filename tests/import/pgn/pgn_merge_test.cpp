// PGN merge: the buffer's statistics into the values, flags and weights of the book moves the
// walk reaches, and the weight step that scales each position's new weights against its old ones.
#include "import/pgn/pgn_merge.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "import/pgn/pgn_merge_input.h"
#include "import/pgn/pgn_test_support.h"

namespace vbm::walktest {
namespace {

class PgnMergeTest : public PgnFixture {
 protected:
  // A book entry for `move` after `line`.
  BookEntry& Put(std::string_view line, std::string_view move, std::uint8_t flags, std::uint8_t weight,
                 std::int16_t value = kNoValue) {
    const std::int32_t i = s.run().writableBook().Insert(KeyAfter(line, move), flags);
    EXPECT_GE(i, 0);
    s.run().writableBook()[i].weight = weight;
    s.run().writableBook()[i].value = value;
    return s.run().writableBook()[i];
  }
  // The record of the position after `line`, with its games by result and its sums.
  void Rec(std::string_view line, std::array<std::int32_t, 4> counts, double valueSum = 0, int valueCount = 0,
           double expectedScoreSum = 0) {
    PgnPositionRecord r;
    r.key = ComputePositionHash(PositionAfter(line));
    r.resultCounts = counts;
    r.valueSum.Add(valueSum);
    r.valueCount = valueCount;
    r.expectedScoreSum.Add(expectedScoreSum);
    buffer.Add(r);
  }
  PgnMergeReport Merge(const PgnMergeOptions& o) { return MergePgnBuffer(s, buffer, o); }
  int Weight(std::string_view line, std::string_view move) { return Entry(line, move).weight; }

  static PgnMergeOptions Weights(int minOccurrence = 1, int weightRelevance = 0) {
    PgnMergeOptions o;
    o.useWeights = true;
    o.minOccurrence = minOccurrence;
    o.weightRelevance = weightRelevance;
    return o;
  }
};

TEST_F(PgnMergeTest, WeightStepMapsTheLargestRawWeightToTheLargestOldWeight) {
  // One old move of weight 100 seen in fewer games than the minimum, two new moves with raw
  // weights 30 and 60: ratio 100 / 60, the new moves get 50 and 100; the old move keeps its
  // relevance share of 100 and nothing of its raw weight 0.
  for (const auto& [relevance, oldWeight] : {std::pair{0, 0}, std::pair{50, 50}, std::pair{100, 100}}) {
    SCOPED_TRACE(relevance);
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", 0, 100);
    Put("", "d2d4", kNewFromPgnMarker, 0);
    Put("", "c2c4", kNewFromPgnMarker, 0);
    Rec("e2e4", {2, 0, 0, 0});
    Rec("d2d4", {20, 5, 6, 4});  // 20 wins of the mover, 6 draws, 4 unknown
    Rec("c2c4", {0, 0, 60, 0});
    Merge(Weights(5, relevance));
    EXPECT_EQ(Weight("", "d2d4"), 50);
    EXPECT_EQ(Weight("", "c2c4"), 100);
    EXPECT_EQ(Weight("", "e2e4"), oldWeight);
    EXPECT_EQ(Entry("", "d2d4").flags, 0) << "the marker is gone";
  }
}

// With no weight above 1 among a position's merged moves there is no old scale to keep: the
// largest raw weight maps to 255 and the others keep their proportions.
TEST_F(PgnMergeTest, APositionWithoutAWeightScaleIsScaledTo255) {
  struct Case {
    const char* name;
    std::uint8_t oldFlags, oldWeight;  // of e2e4; d2d4 and c2c4 are new
    std::array<int, 3> wins;           // of e2e4, d2d4, c2c4
    std::array<int, 3> weights;
  };
  const Case cases[] = {
      // 1129, 95, 27 are halved to 564, 48, 14, then 282, 24, 7, then 141, 12, 4: ratio 255 / 141.
      {"all new, halved", kNewFromPgnMarker, 0, {1129, 95, 27}, {255, 22, 7}},
      {"all new, exactly half", kNewFromPgnMarker, 0, {4, 2, 1}, {255, 128, 64}},
      // An old move at weight 1 gives no scale either; with relevance 0 it takes its new weight.
      {"old move at 1", 0, 1, {10, 5, 1}, {255, 128, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", c.oldFlags, c.oldWeight);
    Put("", "d2d4", kNewFromPgnMarker, 0);
    Put("", "c2c4", kNewFromPgnMarker, 0);
    Rec("e2e4", {c.wins[0], 0, 0, 0});
    Rec("d2d4", {c.wins[1], 0, 0, 0});
    Rec("c2c4", {c.wins[2], 0, 0, 0});
    Merge(Weights());
    EXPECT_EQ(Weight("", "e2e4"), c.weights[0]);
    EXPECT_EQ(Weight("", "d2d4"), c.weights[1]);
    EXPECT_EQ(Weight("", "c2c4"), c.weights[2]);
  }
}

TEST_F(PgnMergeTest, RawWeightsAboveTheByteAreHalvedUntilTheyFit) {
  Put("", "e2e4", 0, 100);
  Put("", "d2d4", kNewFromPgnMarker, 0);
  Rec("e2e4", {600, 0, 0, 0});
  Rec("d2d4", {301, 0, 0, 0});  // 301 -> 150 (tie to even) -> 75; 600 -> 300 -> 150
  Merge(Weights());
  EXPECT_EQ(Weight("", "e2e4"), 100);
  EXPECT_EQ(Weight("", "d2d4"), 50);
}

TEST_F(PgnMergeTest, EloWeightIsTheAverageResultAgainstTheExpectedOne) {
  Put("", "e2e4", 0, 250);
  Put("", "d2d4", kNewFromPgnMarker, 0);
  Rec("e2e4", {2, 0, 1, 1}, 0, 0, 2.0);  // score 3 of 4 against 2: 100 * (1 + 1/4) = 125
  Rec("d2d4", {1, 0, 1, 0}, 0, 0, 1.5);  // score 1.5 of 2, as expected: 100
  PgnMergeOptions o = Weights();
  o.weightMode = PgnWeightMode::kEloPerformance;
  Merge(o);
  EXPECT_EQ(Weight("", "e2e4"), 250);
  EXPECT_EQ(Weight("", "d2d4"), 200);
}

// Exact halves go to the even neighbour at each rounding: the old-weight blend, the Elo step
// (score against expectation, then the average per game), below zero as above it. Rounding half
// up or half down would move at least one of these by one.
TEST_F(PgnMergeTest, TiesInTheWeightStepGoToTheEvenNeighbour) {
  // Old moves, relevance 50, ratio 10 / 4: 10 * 50 % + 4 * 10 / 4 * 50 % = 10; for d4
  // 1 + 2.5 = 3.5 -> 4; for c4 2.5 + 0 -> 2.
  Put("", "e2e4", 0, 10);
  Put("", "d2d4", 0, 2);
  Put("", "c2c4", 0, 5);
  Rec("e2e4", {4, 0, 0, 0});
  Rec("d2d4", {2, 0, 0, 0});
  Rec("c2c4", {0, 1, 0, 0});  // lost: raw weight 0
  Merge(Weights(1, 50));
  EXPECT_EQ(Weight("", "e2e4"), 10);
  EXPECT_EQ(Weight("", "d2d4"), 4);
  EXPECT_EQ(Weight("", "c2c4"), 2);
}

TEST_F(PgnMergeTest, TiesInTheEloWeightGoToTheEvenNeighbour) {
  struct Case {
    const char* move;
    std::array<std::int32_t, 4> counts;
    double expected;  // the Elo expectation summed over the games
    int weight;
  };
  // The old e4 at 200 for a raw weight of 200 makes the ratio 1, so the new moves show theirs.
  const Case cases[] = {
      {"e2e4", {1, 0, 0, 0}, 0.0, 200},    // 100 * (1 + 1 - 0)
      {"d2d4", {0, 1, 0, 0}, 0.125, 88},   // -12.5 -> -12; 100 - 12
      {"g1f3", {1, 0, 0, 0}, 0.875, 112},  // 12.5 -> 12; 100 + 12
      {"c2c4", {1, 0, 0, 1}, 1.25, 112},   // 1.5 against 1.25 in 2 games: (200 + 25) / 2 = 112.5 -> 112
      {"b1c3", {0, 0, 2, 0}, 1.25, 88},    // 1 against 1.25: (200 - 25) / 2 = 87.5 -> 88
  };
  for (const Case& c : cases) {
    Put("", c.move, std::string_view(c.move) == "e2e4" ? 0 : kNewFromPgnMarker,
        std::string_view(c.move) == "e2e4" ? 200 : 0);
    Rec(c.move, c.counts, 0, 0, c.expected);
  }
  PgnMergeOptions o = Weights();
  o.weightMode = PgnWeightMode::kEloPerformance;
  Merge(o);
  for (const Case& c : cases) EXPECT_EQ(Weight("", c.move), c.weight) << c.move;
}

TEST_F(PgnMergeTest, WithoutWeightsNewMovesGetOneAndTheColourRuleDisablesNewMovesOfOneSide) {
  struct Case {
    PgnDisableColour colour;
    int e4, e5, c5, nf3;  // the weights afterwards
  };
  // e4 and e5 are new; c5 (7) and Nf3 (9) are old and keep their weights whatever the rule.
  const Case cases[] = {
      {PgnDisableColour::kNone, 1, 1, 7, 9},
      {PgnDisableColour::kBlack, 1, 0, 7, 9},  // "Black (load White Moves only)"
      {PgnDisableColour::kWhite, 0, 1, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.colour));
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", kNewFromPgnMarker, 0);
    Put("e2e4", "e7e5", kNewFromPgnMarker, 0);
    Put("e2e4", "c7c5", 0, 7);
    Put("e2e4 e7e5", "g1f3", 0, 9);
    for (const char* line : {"e2e4", "e2e4 e7e5", "e2e4 c7c5", "e2e4 e7e5 g1f3"}) Rec(line, {1, 0, 0, 0});
    PgnMergeOptions o;
    o.disableColour = c.colour;
    Merge(o);
    EXPECT_EQ(Weight("", "e2e4"), c.e4);
    EXPECT_EQ(Weight("e2e4", "e7e5"), c.e5);
    EXPECT_EQ(Weight("e2e4", "c7c5"), c.c5);
    EXPECT_EQ(Weight("e2e4 e7e5", "g1f3"), c.nf3);
  }
}

TEST_F(PgnMergeTest, ValuesBlendTheAverageWithTheOldValue) {
  struct Case {
    int relevance;
    std::int16_t oldValue;
    double valueSum;  // of two evaluations
    std::int16_t expected;
  };
  // Exact halves go to the even neighbour, below zero as above it.
  const Case cases[] = {
      {0, 10, 71, 36},          // the average 35.5 -> 36
      {0, 10, -69, -34},        // -34.5 -> -34
      {0, 10, -71, -36},        // -35.5 -> -36
      {100, 10, 71, 10},        // the old value alone
      {50, 10, 71, 23},         // 35.5 * 0.5 + 10 * 0.5 = 22.75
      {50, -30, 70, 2},         // 35 * 0.5 - 30 * 0.5 = 2.5 -> 2
      {50, -28, 70, 4},         // 3.5 -> 4
      {50, 30, -70, -2},        // -2.5 -> -2
      {100, kNoValue, 71, 36},  // no old value: the average whatever the relevance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.relevance << " " << c.oldValue << " " << c.valueSum);
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", 0, 1, c.oldValue);
    Rec("e2e4", {1, 0, 0, 0}, c.valueSum, 2);
    PgnMergeOptions o;
    o.useValues = true;
    o.valueRelevance = c.relevance;
    Merge(o);
    EXPECT_EQ(Entry("", "e2e4").value, c.expected);
  }
  // Averages beyond the 16-bit value are clamped.
  s.run().writableBook().Reset(100);
  buffer.Reset();
  Put("", "e2e4", 0, 1);
  Rec("e2e4", {1, 0, 0, 0}, -1e9, 1);
  PgnMergeOptions o;
  o.useValues = true;
  Merge(o);
  EXPECT_EQ(Entry("", "e2e4").value, -32767);
}

TEST_F(PgnMergeTest, SetFlagsReplacesPriorityAndNeverBitsOrAddsTheFlag) {
  struct Case {
    std::uint8_t chosen;
    PgnFlagScope scope;
    std::uint8_t oldFlags;
    std::uint8_t expected;
  };
  const std::uint8_t questionMark = 3 * 32;
  const Case cases[] = {
      {kFlagFlag, PgnFlagScope::kAllMoves, kFlagNever | questionMark, kFlagNever | questionMark | kFlagFlag},
      {kFlagPriority, PgnFlagScope::kAllMoves, kFlagNever | kFlagFlag | questionMark, kFlagPriority | kFlagFlag},
      // New positions only: an old entry keeps its flags.
      {kFlagPriority, PgnFlagScope::kNewMoves, kFlagNever, kFlagNever},
      {kFlagTournamentNever, PgnFlagScope::kNewMoves, kNewFromPgnMarker, kFlagTournamentNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.oldFlags));
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", c.oldFlags, 1);
    Rec("e2e4", {1, 0, 0, 0});
    PgnMergeOptions o;
    o.setFlags = true;
    o.flagScope = c.scope;
    o.chosenFlags = c.chosen;
    o.editManual = true;
    Merge(o);
    EXPECT_EQ(Entry("", "e2e4").flags, c.expected);
  }
}

TEST_F(PgnMergeTest, ManuallyFlaggedEntriesAreSparedUnlessEditManualIsOn) {
  for (const bool editManual : {false, true}) {
    SCOPED_TRACE(editManual);
    s.run().writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", kFlagTournamentPriority, 50, 5);
    Put("", "d2d4", kNewFromPgnMarker, 0);
    Rec("e2e4", {20, 0, 0, 0}, 100, 1);
    Rec("d2d4", {10, 0, 0, 0});
    PgnMergeOptions o = Weights();
    o.useValues = true;
    o.setFlags = true;
    o.flagScope = PgnFlagScope::kAllMoves;
    o.chosenFlags = kFlagFlag;
    o.editManual = editManual;
    Merge(o);
    const BookEntry& e4 = Entry("", "e2e4");
    // Spared, the old weight still sets the scale: 50 for 20 games, so 25 for the new move's 10.
    EXPECT_EQ(Weight("", "d2d4"), 25);
    EXPECT_EQ(e4.weight, 50);
    EXPECT_EQ(e4.value, editManual ? 100 : 5);
    EXPECT_EQ(e4.flags, editManual ? kFlagTournamentPriority | kFlagFlag : kFlagTournamentPriority);
  }
}

TEST_F(PgnMergeTest, MovesBelowTheMinimumKeepNothingFromTheImport) {
  Put("", "e2e4", kNewFromPgnMarker, 0);
  Put("", "d2d4", 0, 40);
  Rec("e2e4", {2, 0, 0, 0}, 50, 1);
  Rec("d2d4", {9, 0, 0, 0});
  PgnMergeOptions o = Weights(3, 50);
  o.useValues = true;
  o.setFlags = true;
  o.chosenFlags = kFlagFlag;
  Merge(o);
  EXPECT_EQ(Entry("", "e2e4").value, kNoValue);
  EXPECT_EQ(Entry("", "e2e4").flags, 0);
  EXPECT_EQ(Weight("", "e2e4"), 0);
  EXPECT_EQ(Weight("", "d2d4"), 40) << "20 + 9 * 40 / 9 * 50 %";
}

TEST_F(PgnMergeTest, ReadThenMergeThroughTranspositionsAndUnreachedEntriesKeepTheirMark) {
  Put("e2e4 e7e5", "g1f3", kNewFromPgnMarker, 0);  // no way to it from the start position
  Read(Game("[Result \"1-0\"]", "1. Nf3 d5 2. d4") + Game("[Result \"0-1\"]", "1. d4 d5 2. Nf3"));
  ASSERT_EQ(buffer.size(), 5);
  GoTo("e2e4");
  const PgnMergeReport r = Merge(PgnMergeOptions{});
  EXPECT_EQ(r.processed, 6) << "the position both orders reach is merged into both moves";
  for (const auto& [line, move] : {std::pair{"", "g1f3"}, std::pair{"g1f3", "d7d5"}, std::pair{"g1f3 d7d5", "d2d4"},
                                   std::pair{"", "d2d4"}, std::pair{"d2d4", "d7d5"}, std::pair{"d2d4 d7d5", "g1f3"}}) {
    SCOPED_TRACE(std::string(line) + " " + move);
    EXPECT_EQ(Entry(line, move).flags, 0);
    EXPECT_EQ(Entry(line, move).weight, 1);
  }
  EXPECT_EQ(Entry("e2e4 e7e5", "g1f3").flags, kNewFromPgnMarker);
  EXPECT_EQ(s.gameLine(), "") << "the merge runs from the start position";
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_TRUE(fe.messages.empty()) << "no start-position question";
  // The walk's report goes to the analysis text; the window is not opened for it.
  EXPECT_EQ(s.view().analysis.text, "\nAnalysis finished!\nLeafNodeCount: 3\n\n\n");
  EXPECT_FALSE(s.view().analysis.visible);
}

TEST_F(PgnMergeTest, AnEmptyBufferChangesNoEntry) {
  Put("", "e2e4", kNewFromPgnMarker, 0);
  Put("e2e4", "e7e5", 3, 17, 40);
  const auto before = test::Snapshot(s.book());
  EXPECT_EQ(Merge(Weights()).processed, 0);
  EXPECT_EQ(test::Snapshot(s.book()), before);
}

// The buffer's inputs until the `failAt`-th lookup, which throws as an allocation that fails on
// the merge's own thread would.
class FailingInputs : public BufferInputs {
 public:
  FailingInputs(const PgnBuffer& buffer, const PgnMergeOptions& options, int failAt)
      : BufferInputs(buffer, options), failAt_(failAt) {}
  std::optional<MergeInput> Find(const Hash8& position) const override {
    if (++lookups_ == failAt_) throw std::runtime_error("no memory left");
    return BufferInputs::Find(position);
  }

 private:
  const int failAt_;
  mutable std::atomic<int> lookups_ = 0;
};

TEST_F(PgnMergeTest, AFailureOnTheMergeThreadReachesTheCallerAndTheNextMergeRuns) {
  Read(ManyGames(30));
  const auto unmerged = test::Snapshot(s.book());
  const auto restore = [&] {
    for (std::int32_t i = 0; i < s.book().entryCount(); ++i)
      std::memcpy(&s.run().writableBook()[i], unmerged[i].data(), 12);
  };
  const PgnMergeOptions o = Weights();
  // Every book move came from the games, so each lookup finds its record.
  const int lookups = static_cast<int>(Merge(o).processed);
  ASSERT_GT(lookups, 10);
  const auto merged = test::Snapshot(s.book());
  // The first lookup, one in the middle of the walk and the last: each stops the worker, and its
  // failure comes out of the walk whether the walk is still handing work over or waits at the end.
  for (const int failAt : {1, lookups / 2, lookups}) {
    SCOPED_TRACE(failAt);
    restore();
    try {
      MergePgnInputs(s, FailingInputs(buffer, o, failAt), o);
      ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no memory left");
    }
    EXPECT_FALSE(s.busy());
    EXPECT_FALSE(s.cancellable());
    EXPECT_TRUE(s.displayUpdatesOn());

    restore();
    const PgnMergeReport again = Merge(o);
    EXPECT_TRUE(again.ran);
    EXPECT_EQ(again.processed, lookups);
    EXPECT_EQ(test::Snapshot(s.book()), merged);
  }
}

}  // namespace
}  // namespace vbm::walktest
