// The book moves below a move, and Delete's question when there are any.
#include "core/book_subtree.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

class DeleteQuestionTest : public SessionFixture {
 protected:
  DeleteQuestionTest() {
    // Two lines that meet after 1.e4 e6 2.d4 and 1.d4 e6 2.e4: their last move is one entry.
    for (const char* line : {"e2e4 e7e6 d2d4 d7d5", "d2d4 e7e6 e2e4 d7d5", "e2e4 c7c5"}) Apply(line);
    SetUpFen(kStartFen);
  }
  Position Start() const {
    Position start;
    start.SetStartPosition();
    return start;
  }
};

TEST_F(DeleteQuestionTest, CountsEveryEntryBelowOnceAndLeavesTheMoveItselfOut) {
  EXPECT_EQ(s.book().entryCount(), 8);
  EXPECT_EQ(CountBookMovesBelow(s.book(), Start(), -1), 8) << "the meeting point is counted once";
  const Position afterE4 = PositionAfter("e2e4");
  EXPECT_EQ(CountBookMovesBelow(s.book(), afterE4, -1), 4);  // e6, d4, d5, c5
  // Below 1.e4 e6 2.d4 lies 2...d5; leaving that entry out leaves nothing.
  const std::int32_t d5 = s.book().FindEntry(KeyOf(PositionAfter("e2e4 e7e6 d2d4"), Sq("d7"), Sq("d5")));
  EXPECT_EQ(CountBookMovesBelow(s.book(), PositionAfter("e2e4 e7e6 d2d4"), d5), 0);
  EXPECT_EQ(CountBookMovesBelow(s.book(), PositionAfter("a2a3"), -1), 0);
}

TEST_F(DeleteQuestionTest, DeleteAsksFirstWhenBookMovesLieBelow) {
  ASSERT_TRUE(Select("e2e4"));
  s.EditMoveCommand(EditMoveAction::kDelete);  // the default answer: No
  ASSERT_EQ(fe.MessageTexts(),
            std::vector<std::string>{"Delete this move? The 4 book moves below it will be unreachable."});
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kYesNo);
  EXPECT_EQ(s.book().entryCount(), 8);

  fe.answers = {Answer::kYes};
  ASSERT_TRUE(Select("e2e4"));
  s.EditMoveCommand(EditMoveAction::kDelete);
  EXPECT_EQ(s.book().entryCount(), 7);
  EXPECT_EQ(EntryOfMove(s, Sq("e2"), Sq("e4")), -1);
}

TEST_F(DeleteQuestionTest, ALeafOrAMoveNotInTheBookGoesWithoutAQuestion) {
  Apply("e2e4 c7c5");
  ASSERT_TRUE(Select("g1f3"));  // not in the book
  s.EditMoveCommand(EditMoveAction::kDelete);
  SetUpFen(ToFen(PositionAfter("e2e4")));
  ASSERT_TRUE(Select("c7c5"));  // nothing below it
  s.EditMoveCommand(EditMoveAction::kDelete);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book().entryCount(), 7);
}

}  // namespace
}  // namespace vbm::test
