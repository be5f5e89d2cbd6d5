// How a run leaves the session: the move list of the position shown (so drops and list commands
// find their moves), the editor enabled only with an entry behind it, and a run cancelled in the
// middle of its walk.
#include "support/book_checks.h"
#include "support/walk_test_support.h"

namespace vbm::walktest {
namespace {

using enum AnalysisOperation;

using RunEndTest = WalkFixture;

int Sq(std::string_view text) { return SquareFromText(text); }

TEST_F(RunEndTest, TheMoveListIsThatOfThePositionShownAfterEveryRun) {
  AddLine("e2e4 e7e5");
  ScratchFolder folder;
  for (auto op : {kFindComment, kRemoveOrphans, kFindFlag, kFindDisabled, kMiniMax, kFindPosition, kExport}) {
    SCOPED_TRACE(static_cast<int>(op));
    AnalysisRequest request;
    request.operation = op;
    request.comment = 1;
    request.exportPath = folder.File("export" + std::to_string(static_cast<int>(op)));
    Execute(request);
    // The walk generated the moves of the position after e2e4 e7e5 last.
    EXPECT_TRUE(s.FindMoveBySquares(Sq("e2"), Sq("e4")).has_value());
    EXPECT_FALSE(s.FindMoveBySquares(Sq("g8"), Sq("f6")).has_value());
  }
  // A drop right after the run is played.
  s.PointerPressed(Sq("d2"), 240, 240);
  s.PointerReleased(Sq("d2"), 240, 240 - 2 * 480);
  EXPECT_EQ(s.gameLine(), "d2d4");
}

TEST_F(RunEndTest, TheEditorIsEnabledOnlyWithAnEntryBehindIt) {
  AddLine("e2e4 e7e5 g1f3");
  // At the start position no entry is current.
  Execute(kFindFlag);
  EXPECT_TRUE(s.view().main.inputEnabled);
  EXPECT_FALSE(s.view().editor.enabled);

  // Away from it the entry of the last move stays current and editable.
  GoTo("e2e4 e7e5");
  fe.answers = {Answer::kOk};
  Run(kFindFlag);
  EXPECT_TRUE(s.view().editor.enabled);
  s.SetWeightText("7");
  EXPECT_EQ(Entry("e2e4", "e7e5").weight, 7);

  // Orphan removal takes that entry away (it lies above the position): nothing to edit.
  fe.answers = {Answer::kOk};
  Run(kRemoveOrphans);
  EXPECT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  s.SetWeightText("9");
  EXPECT_EQ(s.book()[0].weight, 1) << "the remaining entry is not written through a stale index";
}

// A cancel requested at the n-th event check of the run.
class CancelledRunTest : public WalkFixture {
 protected:
  void CancelAtCheck(int n) {
    checks_ = 0;
    fe.onProcessEvents = [this, n] {
      EXPECT_TRUE(s.cancellable());
      if (++checks_ == n) s.RequestCancel();
    };
  }
  int checks_ = 0;
};

TEST_F(CancelledRunTest, NothingIsCancelledOutsideARun) {
  s.RequestCancel();
  EXPECT_FALSE(s.cancelRequested());
  EXPECT_FALSE(s.cancellable());
}

TEST_F(CancelledRunTest, AWalkStopsAtItsNextEventCheckAndTakesItsMovesBack) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("d2d4 d7d5");
  ScratchFolder folder;
  const Position start = s.position();
  const Hash8 startHash = s.currentHash();
  const std::vector<RawEntry> book = Snapshot(s.book());
  for (AnalysisOperation op : {kRemoveOrphans, kFindFlag, kExport}) {
    SCOPED_TRACE(static_cast<int>(op));
    CancelAtCheck(2);  // the first check is before the walk; the second at e2e4 e7e5 g1f3
    AnalysisRequest request;
    request.operation = op;
    request.exportPath = folder.File("cancelled.bin");
    AnalysisResult result;
    EXPECT_EQ(Execute(request, &result), "\nAnalysis cancelled!\n\n\n");
    EXPECT_EQ(result.outcome, AnalysisOutcome::kInterrupted);
    EXPECT_EQ(checks_, 2) << "the walk stopped at the check that saw the cancel";
    EXPECT_EQ(s.position(), start);
    EXPECT_EQ(s.currentHash(), startHash);
    EXPECT_EQ(s.gameLine(), "");
    // The window shows that position too, not the last one the walk passed.
    EXPECT_EQ(s.view().board.shown, start.board);
    EXPECT_EQ(s.view().main.gameText, "");
    EXPECT_EQ(s.view().main.sideText, "Side: white");
    EXPECT_EQ(Snapshot(s.book()), book) << "no orphans removed by a walk that did not see the whole book";
    EXPECT_TRUE(folder.Names().empty()) << "no export file from half a walk";
    EXPECT_FALSE(s.busy());
    EXPECT_FALSE(s.cancellable());
    EXPECT_FALSE(s.cancelRequested());
    EXPECT_TRUE(s.view().main.inputEnabled);
    EXPECT_TRUE(s.FindMoveBySquares(Sq("e2"), Sq("e4")).has_value());
  }
  // The next run is not cancelled by the request of the last one.
  fe.onProcessEvents = nullptr;
  EXPECT_EQ(Execute(kFindFlag), Report(2));
}

TEST_F(CancelledRunTest, WithAnEventIntervalOnlyTheFirstCheckOfARunLetsEventsRun) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("d2d4 d7d5");
  fe.eventInterval = std::chrono::hours(1);
  fe.eventRuns = 0;
  EXPECT_EQ(Execute(kFindFlag), Report(2));
  EXPECT_EQ(fe.eventRuns, 1) << "the checks at the shallow positions come within the interval";
  EXPECT_EQ(Execute(kFindFlag), Report(2));
  EXPECT_EQ(fe.eventRuns, 2) << "every run begins with a check that lets events run";
  // A cancel seen at that first check still stops the run before the walk.
  CancelAtCheck(1);
  EXPECT_EQ(Execute(kFindFlag), "\nAnalysis cancelled!\n\n\n");
  EXPECT_EQ(fe.eventRuns, 3);
}

TEST_F(CancelledRunTest, MiniMaxKeepsTheValuesItHasPropagated) {
  AddLine("e2e4 e7e5");
  AddLine("d2d4 d7d5");
  Entry("e2e4", "e7e5").value = 30;
  Entry("d2d4", "d7d5").value = 40;
  // Checks: before the walk, leaving e2e4 e7e5, e2e4, then d2d4 d7d5; e2e4 has its value by then.
  CancelAtCheck(4);
  AnalysisRequest request;
  request.operation = kMiniMax;
  request.jump = 0;
  AnalysisResult result;
  Execute(request, &result);
  EXPECT_EQ(result.outcome, AnalysisOutcome::kInterrupted);
  EXPECT_EQ(Entry("", "e2e4").value, -30);
  EXPECT_EQ(Entry("", "d2d4").value, kNoValue) << "not reached before the cancel";
}

}  // namespace
}  // namespace vbm::walktest
