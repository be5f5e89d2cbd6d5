// The book walk's visitor steps: their order, what the board shows at each, a visitor that changes
// the book under the walk, and a cancel in the middle; and the run around a walk.
#include "walk/book_walk.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "core/session_guards.h"
#include "walk/walk_run.h"

namespace vbm::walktest {
namespace {

// Writes down every step with the game line the board shows then.
class RecordingVisitor : public WalkVisitor {
 public:
  explicit RecordingVisitor(Session& session) : s_(session) {}

  void EnterPosition() override { steps.push_back("enter '" + s_.gameLine() + "'"); }
  void Entry(const WalkMove& move) override {
    steps.push_back("entry " + Text(move) + " at '" + s_.gameLine() + "'");
    EXPECT_EQ(s_.book()[move.entry].Key(), MakeEntryKey(s_.currentHash(), ComputeMoveHash(s_.position(), move.word)))
        << "the entry of this move in the position on the board";
  }
  void ReturnFromMove(const WalkMove& move) override {
    steps.push_back("return " + Text(move) + " at '" + s_.gameLine() + "'");
    Position after = s_.position();
    ApplyMove(after, MoveFromWord(move.word));
    EXPECT_EQ(move.after, ComputePositionHash(after)) << "the hash of the position the move led to";
  }
  void LeavePosition(bool leaf) override {
    steps.push_back(std::string(leaf ? "leaf" : "leave") + " '" + s_.gameLine() + "'");
  }
  void WalkEnded() override { steps.push_back("ended"); }

  std::vector<std::string> steps;

 private:
  static std::string Text(const WalkMove& move) { return MoveText(MoveFromWord(move.word)); }
  Session& s_;
};

class WalkVisitorTest : public WalkFixture {};

TEST_F(WalkVisitorTest, StepsComeInWalkOrderWithTheBoardOnTheirPosition) {
  AddLine("e2e4 e7e5");
  AddLine("e2e4 c7c5");
  AddLine("d2d4");
  RecordingVisitor visitor(s);
  BookWalk walk(s.run(), visitor);
  ASSERT_TRUE(walk.Run());
  // Moves come in generation order: e2e4 before d2d4, e7e5 before c7c5.
  const std::vector<std::string> expected = {
      "enter ''",
      "entry e2e4 at ''",
      "enter 'e2e4'",
      "entry e7e5 at 'e2e4'",
      "enter 'e2e4 e7e5'",
      "leaf 'e2e4 e7e5'",
      "return e7e5 at 'e2e4'",
      "entry c7c5 at 'e2e4'",
      "enter 'e2e4 c7c5'",
      "leaf 'e2e4 c7c5'",
      "return c7c5 at 'e2e4'",
      "leave 'e2e4'",
      "return e2e4 at ''",
      "entry d2d4 at ''",
      "enter 'd2d4'",
      "leaf 'd2d4'",
      "return d2d4 at ''",
      "leave ''",
      "ended",
  };
  EXPECT_EQ(visitor.steps, expected);
  EXPECT_EQ(walk.visited(), 4);
  EXPECT_EQ(walk.leafCount(), 3);
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.position(), PositionAfter(""));
}

// A visitor that stores a new entry for a later move of the position it is in: the walk looks the
// position up again and walks that move too, as a lookup per move would.
TEST_F(WalkVisitorTest, AnEntryAVisitorStoresIsWalked) {
  AddLine("e2e4");
  const EntryKey e4 = KeyAfter("", "e2e4");
  // A later move of the start position whose key sorts after e2e4's, so that the insertion moves
  // no entry the walk has marked.
  std::string later;
  for (const char* move : {"d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4"}) {
    if (KeyNumber(KeyAfter("", move)) > KeyNumber(e4)) {
      later = move;
      break;
    }
  }
  ASSERT_FALSE(later.empty());

  struct Inserting : WalkVisitor {
    Session& s;
    EntryKey key;
    std::vector<EntryKey> walked;
    Inserting(Session& session, EntryKey k) : s(session), key(k) {}
    void ReturnFromMove(const WalkMove& move) override {
      walked.push_back(s.book()[move.entry].Key());
      if (walked.size() == 1) {
        ASSERT_GE(s.run().writableBook().Insert(key, 0), 0);
      }
    }
  } visitor(s, KeyAfter("", later));
  BookWalk walk(s.run(), visitor);
  walk.Run();
  EXPECT_EQ(walk.visited(), 2);
  EXPECT_EQ(visitor.walked, (std::vector<EntryKey>{e4, KeyAfter("", later)}));
}

TEST_F(WalkVisitorTest, ACancelTakesEveryMoveBackWithoutFurtherSteps) {
  AddLine("e2e4 e7e5 g1f3 b8c6");
  RecordingVisitor visitor(s);
  // Events run first as the walk leaves a position with a short game line: 'e2e4 e7e5 g1f3'.
  fe.onProcessEvents = [&] { s.RequestCancel(); };
  CancellableRun cancellable(s);
  BookWalk walk(s.run(), visitor);
  EXPECT_FALSE(walk.Run());
  const std::vector<std::string> expected = {
      "enter ''",
      "entry e2e4 at ''",
      "enter 'e2e4'",
      "entry e7e5 at 'e2e4'",
      "enter 'e2e4 e7e5'",
      "entry g1f3 at 'e2e4 e7e5'",
      "enter 'e2e4 e7e5 g1f3'",
      "entry b8c6 at 'e2e4 e7e5 g1f3'",
      "enter 'e2e4 e7e5 g1f3 b8c6'",
      "leaf 'e2e4 e7e5 g1f3 b8c6'",
      "return b8c6 at 'e2e4 e7e5 g1f3'",
      "leave 'e2e4 e7e5 g1f3'",
      "ended",
  };
  EXPECT_EQ(visitor.steps, expected);
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.currentHash(), ComputePositionHash(PositionAfter("")));
}

// A visitor that fails in the middle (a full disk, no memory) leaves the board, the window and the
// editor as the run found them, and the failure reaches the caller.
TEST_F(WalkVisitorTest, AFailingVisitorLeavesTheSessionAsTheRunFoundIt) {
  AddLine("e2e4 e7e5 g1f3 b8c6");
  AddLine("e2e4 c7c5");
  GoTo("e2e4");
  const std::int32_t shown = s.currentEntry();
  const std::string shownText = s.view().editor.moveHashText;
  struct Failing : WalkVisitor {
    int entries = 0;
    void Entry(const WalkMove&) override {
      if (++entries == 3) throw std::runtime_error("disk full");
    }
  } visitor;
  WalkRun run(s.run());
  EXPECT_THROW(run.Walk(visitor), std::runtime_error);
  EXPECT_EQ(visitor.entries, 3);
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.position(), PositionAfter("e2e4"));
  EXPECT_EQ(s.currentHash(), ComputePositionHash(PositionAfter("e2e4")));
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_EQ(s.currentEntry(), shown);
  EXPECT_TRUE(s.view().editor.enabled);
  EXPECT_EQ(s.view().editor.moveHashText, shownText);
}

// The run around a walk: staged entries are walked and the caller's batch stays open; display
// updates are off during the walk only; the editor's entry is current again afterwards.
TEST_F(WalkVisitorTest, TheRunMergesStagedEntriesAndGivesTheSessionBack) {
  AddLine("e2e4 e7e5");
  GoTo("e2e4 e7e5");
  const std::int32_t shown = s.currentEntry();
  const EntryKey shownKey = s.book()[shown].Key();
  const std::string shownText = s.view().editor.moveHashText;
  s.BeginBatch();
  {
    ScopedDisplayOff quiet(s);
    s.MakeMove(Move(SquareFromText("g1"), SquareFromText("f3"), 0), true);  // staged
  }
  s.SetFenText(std::string(kStartFen));
  s.ReadFen();
  s.run().SetCurrentEntry(shown);

  struct DisplayWatch : WalkVisitor {
    Session& s;
    int entries = 0;
    explicit DisplayWatch(Session& session) : s(session) {}
    void Entry(const WalkMove&) override {
      ++entries;
      EXPECT_FALSE(s.displayUpdatesOn());
    }
  } visitor(s);
  {
    WalkRun run(s.run());
    const WalkSummary summary = run.Walk(visitor);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.visitedEntries, 3);
    EXPECT_EQ(summary.leafCount, 1);
    ASSERT_GE(s.currentEntry(), 0);
    EXPECT_EQ(s.book()[s.currentEntry()].Key(), shownKey) << "the merge of the batch keeps the current entry";
    run.Report("\nmore");
    run.End();
  }
  EXPECT_EQ(visitor.entries, 3);
  EXPECT_TRUE(s.book().inBatch()) << "the caller's batch is open again";
  s.EndBatch();
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_TRUE(s.view().main.inputEnabled);
  EXPECT_EQ(s.view().editor.moveHashText, shownText);
  EXPECT_EQ(s.view().analysis.text, "\nAnalysis finished!\nLeafNodeCount: 1\nmore\n\n\n");
}

}  // namespace
}  // namespace vbm::walktest
