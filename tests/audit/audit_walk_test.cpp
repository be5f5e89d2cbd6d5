// What the engine audit takes from the book walk: which moves are leaves (disabled moves,
// transpositions, a start below the initial position), and the drops after MiniMax on a book
// whose values are known.
#include "audit/audit_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "audit/audit_drops.h"
#include "support/walk_test_support.h"

namespace vbm::walktest {
namespace {

// The coordinate text of the moves from the walk's position to `move`.
std::string LineTo(const AuditTree& tree, std::int32_t move) {
  std::string line;
  for (std::uint16_t word : MovesTo(tree, move)) AppendMoveTextTo(line, MoveText(MoveFromWord(word)));
  return line;
}

class AuditWalkTest : public WalkFixture {
 protected:
  // Each leaf as the set of lines leading to it.
  std::set<std::set<std::string>> Leaves(const AuditTree& tree) {
    std::set<std::set<std::string>> leaves;
    for (const AuditLeaf& leaf : tree.leaves) {
      std::set<std::string> lines;
      for (std::int32_t m : leaf.moves) lines.insert(LineTo(tree, m));
      EXPECT_EQ(leaf.hash, ComputePositionHash(leaf.position));
      leaves.insert(lines);
    }
    return leaves;
  }
};

TEST_F(AuditWalkTest, LeavesAreEnabledMovesAfterWhichNothingIsEnabled) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("e2e4 e7e5 f1c4");
  AddLine("e2e4 c7c5 g1f3");
  AddLine("d2d4 d7d5");
  Entry("e2e4 e7e5", "f1c4").weight = 0;  // disabled: not a leaf itself
  Entry("e2e4 c7c5", "g1f3").weight = 0;  // c5 is then a leaf: nothing enabled follows it
  Entry("", "d2d4").weight = 0;           // the walk still goes below a disabled move
  const std::string textBefore = s.view().analysis.text;

  const AuditTree tree = CollectAuditTree(s.run());
  EXPECT_FALSE(tree.cancelled);
  EXPECT_EQ(Leaves(tree), (std::set<std::set<std::string>>{{"e2e4 e7e5 g1f3"}, {"e2e4 c7c5"}, {"d2d4 d7d5"}}));
  EXPECT_EQ(tree.leaves.size(), 3u);
  EXPECT_EQ(tree.moves.size(), 8u);  // every entry once
  EXPECT_EQ(s.view().analysis.text, textBefore);
  EXPECT_EQ(s.gameLine(), "");
}

TEST_F(AuditWalkTest, TranspositionsAreOneLeafAndAPositionReachedAgainKeepsItsMoves) {
  AddLine("g1f3 g8f6 b1c3");
  AddLine("b1c3 g8f6 g1f3");  // the same position as the line above
  AddLine("g1f3 d7d5 d2d4 c7c6");
  AddLine("d2d4 d7d5 g1f3");  // reaches the position before c6 again: walked already, not a leaf
  const AuditTree tree = CollectAuditTree(s.run());
  EXPECT_EQ(Leaves(tree),
            (std::set<std::set<std::string>>{{"g1f3 g8f6 b1c3", "b1c3 g8f6 g1f3"}, {"g1f3 d7d5 d2d4 c7c6"}}));
}

TEST_F(AuditWalkTest, BelowAGameLineOnlyThatPartIsWalkedAndTheBoardStaysThere) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("e2e4 c7c5");
  AddLine("d2d4 d7d5");
  GoTo("e2e4");
  const Position before = s.position();
  const AuditTree tree = CollectAuditTree(s.run());
  EXPECT_EQ(Leaves(tree), (std::set<std::set<std::string>>{{"e7e5 g1f3"}, {"c7c5"}}));
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.position(), before);
}

// The audit backs values up over the tree it walked instead of walking again: the same values and
// the same jump lines as the Analysis menu's MiniMax, on a book with transpositions, missing values
// and jumps, from the start and from below it.
TEST(AuditBackUp, TheTreePassEqualsTheMiniMaxWalk) {
  const auto build = [](Session& session) {
    session.ReadFen();
    BuildBreadthFirstBook(session.run().writableBook(), 12'000);  // every move of plies 1-3 and the first of ply 4
    std::mt19937 rng(5);
    for (std::int32_t i = 0; i < session.book().entryCount(); ++i) {
      session.run().writableBook()[i].value =
          rng() % 5 == 0 ? kNoValue : static_cast<std::int16_t>(static_cast<int>(rng() % 601) - 300);
    }
  };
  for (const char* line : {"", "g1f3"}) {
    for (const int jump : {0, 40}) {
      SCOPED_TRACE(std::string(line) + " jump " + std::to_string(jump));
      ScriptedFrontEnd fe1, fe2;
      Session walked(fe1, 20'000), fromTree(fe2, 20'000);
      for (Session* session : {&walked, &fromTree}) {
        build(*session);
        session->SetGameText(line);
        session->ApplyGameLine();
      }
      AnalysisRequest request;
      request.operation = AnalysisOperation::kMiniMax;
      request.jump = jump;
      const std::size_t reportStart = walked.view().analysis.text.size();
      ASSERT_EQ(ExecuteAnalysis(walked, request).outcome, AnalysisOutcome::kFinished);
      const std::string report = walked.view().analysis.text.substr(reportStart);

      const AuditTree tree = CollectAuditTree(fromTree.run());
      std::string jumps;
      BackUpValues(fromTree.run(), tree, jump, jumps);
      EXPECT_EQ(jumps, report.substr(0, report.find("\nAnalysis finished!")));
      EXPECT_EQ(jump > 0, !jumps.empty());
      EXPECT_TRUE(Snapshot(fromTree.book()) == Snapshot(walked.book()));
      EXPECT_GT(fromTree.unsavedChanges(), 0);
    }
  }
}

// A move into a position the walk walked before through another move order takes that
// position's result, whichever order the walk meets first; a position still being walked higher
// up (a repetition) gives nothing. MiniMax and the audit's pass over its tree alike; the leaves
// and the jump lines stay as they were.
TEST_F(AuditWalkTest, AMoveIntoAPositionWalkedBeforeTakesItsResult) {
  struct Expected {
    const char* line;
    const char* move;
    std::int16_t value;
  };
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    std::vector<Expected> values;  // set before the run
    int jump;
    const char* reported;  // MiniMax's jump lines
    int leaves;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"white's moves transposed",
       {"e2e4 d7d5 f2f4 g8f6", "f2f4 d7d5 e2e4"},
       {{"e2e4 d7d5 f2f4", "g8f6", 25}},
       0,
       "",
       2,
       {{"e2e4 d7d5", "f2f4", -25}, {"f2f4 d7d5", "e2e4", -25}, {"f2f4", "d7d5", 25}, {"", "f2f4", -25}}},
      {"black's moves transposed",
       {"e2e4 e7e5 g1f3 b8c6 f1b5", "e2e4 b8c6 g1f3 e7e5"},
       {{"e2e4 e7e5 g1f3 b8c6", "f1b5", 25}},
       0,
       "",
       2,
       {{"e2e4 e7e5 g1f3", "b8c6", -25}, {"e2e4 b8c6 g1f3", "e7e5", -25}}},
      {"a reply that kept its value for a jump gives the result below it",
       {"e2e4 d7d5 f2f4 g8f6 g1f3", "f2f4 d7d5 e2e4"},
       {{"e2e4 d7d5 f2f4", "g8f6", 25}, {"e2e4 d7d5 f2f4 g8f6", "g1f3", 100}},
       50,
       "f2f4 d7d5 e2e4 g8f6\n",  // the walk meets 1.f4 first
       2,
       {{"e2e4 d7d5 f2f4", "g8f6", 25}, {"e2e4 d7d5", "f2f4", 100}, {"f2f4 d7d5", "e2e4", 100}}},
      {"a repetition gives nothing, though a reply there was walked already",
       {"e2e4 e7e5 g1f3", "e2e4 e7e5 b1c3 b8c6 c3b1 c6b8"},
       {{"e2e4 e7e5", "g1f3", 30}, {"e2e4 e7e5 b1c3 b8c6 c3b1", "c6b8", 7}},
       0,
       "",
       2,
       {{"e2e4 e7e5 b1c3 b8c6 c3b1", "c6b8", 7}, {"e2e4 e7e5", "b1c3", -7}, {"e2e4", "e7e5", -30}}},
  };
  for (const Case& c : cases) {
    for (const bool audit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (audit ? ", audit" : ", MiniMax"));
      s.run().writableBook().Reset(s.book().capacity());
      ToStart();
      for (const char* line : c.lines) AddLine(line);
      for (const Expected& v : c.values) Entry(v.line, v.move).value = v.value;
      if (audit) {
        const AuditTree tree = CollectAuditTree(s.run());
        std::string jumps;
        BackUpValues(s.run(), tree, c.jump, jumps);
        EXPECT_EQ(jumps, c.reported);
      } else {
        AnalysisRequest request;
        request.operation = AnalysisOperation::kMiniMax;
        request.jump = c.jump;
        EXPECT_EQ(Execute(request), c.reported + Report(c.leaves));
      }
      for (const Expected& e : c.expected) EXPECT_EQ(Entry(e.line, e.move).value, e.value) << e.line << " " << e.move;
    }
  }
}

// Leaf values as stored (from the side that made the move): after MiniMax 1.e4 is worth 20 (black's
// best reply c5 is worth -20 to black), 1...e5 -40.
class AuditDropsTest : public WalkFixture {
 protected:
  AuditDropsTest() {
    AddLine("e2e4 e7e5 g1f3");
    AddLine("e2e4 e7e5 f1c4");
    AddLine("e2e4 c7c5");
    AddLine("d2d4");
    Entry("e2e4 e7e5", "g1f3").value = 40;
    Entry("e2e4 e7e5", "f1c4").value = -30;
    Entry("e2e4", "c7c5").value = -20;
    Entry("", "d2d4").value = 10;
  }
  // Each drop as "line: value best difference".
  std::vector<std::string> Drops(int threshold) {
    const AuditTree tree = CollectAuditTree(s.run());
    std::string jumps;
    BackUpValues(s.run(), tree, 0, jumps);
    EXPECT_EQ(jumps, "");
    std::vector<std::string> out;
    for (const AuditDrop& d : FindDrops(tree, s.book(), threshold)) {
      out.push_back(LineTo(tree, d.move) + ": " + std::to_string(d.value) + " " + LineTo(tree, d.best) + " " +
                    std::to_string(d.bestValue) + " " + std::to_string(d.difference));
    }
    return out;
  }
};

TEST_F(AuditDropsTest, MovesWorseThanTheBestOfTheirPositionLargestFirst) {
  EXPECT_EQ(Drops(15),
            (std::vector<std::string>{"e2e4 e7e5 f1c4: -30 e2e4 e7e5 g1f3 40 70", "e2e4 e7e5: -40 e2e4 c7c5 -20 20"}));
  EXPECT_EQ(Entry("", "e2e4").value, 20);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, -40);
  // The threshold is exclusive; 0 lists every move below the best.
  EXPECT_EQ(Drops(70).size(), 0u);
  EXPECT_EQ(Drops(69).size(), 1u);
  EXPECT_EQ(Drops(0).size(), 3u);
}

TEST_F(AuditDropsTest, DisabledMovesAreAlternativesButNotDropsAndMovesWithoutValueTakeNoPart) {
  Entry("", "d2d4").weight = 0;
  Entry("", "d2d4").value = 100;
  Entry("e2e4 e7e5", "f1c4").weight = 0;   // worse than 2.Nf3, but never played
  Entry("e2e4", "c7c5").value = kNoValue;  // 1...e5 is then the only reply with a value
  EXPECT_EQ(Drops(15), (std::vector<std::string>{"e2e4: 40 d2d4 100 60"}));
}

}  // namespace
}  // namespace vbm::walktest
