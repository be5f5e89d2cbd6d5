// PGN merge: the buffer's statistics into the values, flags and weights of the book moves the
// walk reaches, and the weight step that scales each position's new weights against its old ones.
#include "import/pgn_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "import/pgn_test_support.h"

namespace vbm::walktest {
namespace {

class PgnMergeTest : public PgnFixture {
 protected:
  // A book entry for `move` after `line`.
  BookEntry& Put(std::string_view line, std::string_view move, std::uint8_t flags, std::uint8_t weight,
                 std::int16_t value = kNoValue) {
    const std::int32_t i = s.writableBook().Insert(KeyAfter(line, move), flags);
    EXPECT_GE(i, 0);
    s.writableBook()[i].weight = weight;
    s.writableBook()[i].value = value;
    return s.writableBook()[i];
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
    s.writableBook().Reset(100);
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

TEST_F(PgnMergeTest, APositionOfNewMovesOnlyGetsWeightsZeroOrOne) {
  Put("", "e2e4", kNewFromPgnMarker, 0);
  Put("", "d2d4", kNewFromPgnMarker, 0);
  Put("", "c2c4", kNewFromPgnMarker, 0);
  Rec("e2e4", {4, 0, 0, 0});
  Rec("d2d4", {2, 0, 0, 0});  // exactly half of the largest: rounds to 0
  Rec("c2c4", {1, 0, 0, 0});
  Merge(Weights());
  EXPECT_EQ(Weight("", "e2e4"), 1);
  EXPECT_EQ(Weight("", "d2d4"), 0);
  EXPECT_EQ(Weight("", "c2c4"), 0);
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

TEST_F(PgnMergeTest, WithoutWeightsNewMovesGetOneAndTheColourRuleDisablesNewMovesOfOneSide) {
  Put("", "e2e4", kNewFromPgnMarker, 0);
  Put("e2e4", "e7e5", kNewFromPgnMarker, 0);
  Put("e2e4", "c7c5", 0, 7);
  Put("e2e4 e7e5", "g1f3", 0, 9);
  for (const char* line : {"e2e4", "e2e4 e7e5", "e2e4 c7c5", "e2e4 e7e5 g1f3"}) Rec(line, {1, 0, 0, 0});
  PgnMergeOptions o;
  o.disableColour = PgnDisableColour::kBlack;  // "Black (load White Moves only)"
  Merge(o);
  EXPECT_EQ(Weight("", "e2e4"), 1);
  EXPECT_EQ(Weight("e2e4", "e7e5"), 0) << "a new black move";
  EXPECT_EQ(Weight("e2e4", "c7c5"), 7) << "an old black move is not touched";
  EXPECT_EQ(Weight("e2e4 e7e5", "g1f3"), 9);
}

TEST_F(PgnMergeTest, ValuesBlendTheAverageWithTheOldValue) {
  struct Case {
    int relevance;
    std::int16_t oldValue;
    std::int16_t expected;
  };
  // The evaluations average 35.5: rounded to 36 (tie to even); 35.5 * 0.5 + 10 * 0.5 = 22.75.
  const Case cases[] = {{0, 10, 36}, {100, 10, 10}, {50, 10, 23}, {100, kNoValue, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relevance);
    s.writableBook().Reset(100);
    buffer.Reset();
    Put("", "e2e4", 0, 1, c.oldValue);
    Rec("e2e4", {1, 0, 0, 0}, 71, 2);
    PgnMergeOptions o;
    o.useValues = true;
    o.valueRelevance = c.relevance;
    Merge(o);
    EXPECT_EQ(Entry("", "e2e4").value, c.expected);
  }
  // Averages beyond the 16-bit value are clamped.
  s.writableBook().Reset(100);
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
    s.writableBook().Reset(100);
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
    s.writableBook().Reset(100);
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

}  // namespace
}  // namespace vbm::walktest
