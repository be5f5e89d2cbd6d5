// The scope guards of long runs: each gives back what it found, also when nested.
#include "core/session_guards.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using GuardTest = SessionFixture;

// The snapshot is taken after e2e4 has been shown with updates on. The checks below show that
// moves made under the guard leave the board, game text, hash, list and editor text just as they
// were.
TEST_F(GuardTest, DisplayOffKeepsTheWindowAsItWasWhileMovesAreMade) {
  Apply("e2e4");
  const ViewState shown = s.view();
  {
    ScopedDisplayOff outer(s);
    {
      ScopedDisplayOff inner(s);
      EXPECT_FALSE(s.displayUpdatesOn());
    }
    EXPECT_FALSE(s.displayUpdatesOn()) << "the outer guard still holds";
    // Both moves are stored and GenerateMoves rebuilds the move list, yet the view does not
    // follow: gameLine reaches three moves while the shown game text stays at e2e4.
    s.MakeMove(Move(Sq("e7"), Sq("e5"), 0), true);
    s.MakeMove(Move(Sq("g1"), Sq("f3"), 0), true);
    s.GenerateMoves();
    EXPECT_EQ(s.gameLine(), "e2e4 e7e5 g1f3");
    EXPECT_EQ(s.view().board.shown, shown.board.shown);
    EXPECT_EQ(s.view().main.gameText, shown.main.gameText);
    EXPECT_EQ(s.view().main.hashText, shown.main.hashText);
    EXPECT_EQ(s.view().main.listLines, shown.main.listLines);
    EXPECT_EQ(s.view().editor.moveHashText, shown.editor.moveHashText);
  }
  // Once the outer guard ends, updates are on again. The next move redraws from the whole line, so
  // all four moves show and f3 shows the knight placed while hidden.
  EXPECT_TRUE(s.displayUpdatesOn());
  s.MakeMove(Move(Sq("b8"), Sq("c6"), 0), true);
  EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5 g1f3 b8c6");
  EXPECT_EQ(s.view().board.shown[Sq("f3")], 4);
  EXPECT_EQ(s.view().main.hashText, HashToText(s.currentHash()));
}

// Only the outermost run's end clears busy and cancel: the inner ScopedBusy ending leaves busy
// set, and a cancel asked in the nested run is still seen after it ends.
TEST_F(GuardTest, BusyAndCancelLastAsLongAsTheOutermostRun) {
  EXPECT_FALSE(s.busy());
  {
    CancellableRun outer(s);
    {
      ScopedBusy inner(s);
      EXPECT_TRUE(s.busy());
    }
    EXPECT_TRUE(s.busy());
    {
      CancellableRun nested(s);
      s.RequestCancel();
    }
    EXPECT_TRUE(s.cancelRequested()) << "a cancel stops the caller of a nested run too";
  }
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancelRequested());
  s.RequestCancel();
  EXPECT_FALSE(s.cancelRequested()) << "nothing to cancel outside a run";
}

}  // namespace
}  // namespace vbm::test
