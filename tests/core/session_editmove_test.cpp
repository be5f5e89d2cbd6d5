// The EditMove pop-up commands: the change each makes to the chosen move's entry, the entry they
// create for a move not in the book, Delete, the editor and the list after a command, and the
// full book.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using enum EditMoveAction;

struct EditCase {
  const char* name;
  EditMoveAction index;
  bool inBook;  // otherwise the command creates the entry first
  std::uint8_t flags, weight;
  std::uint8_t wantFlags, wantWeight;
};

class EditMoveTableTest : public SessionFixture, public ::testing::WithParamInterface<EditCase> {};

// At the start position e2e4 is chosen from the list, with the given entry or none.
TEST_P(EditMoveTableTest, CommandChangesTheChosenEntry) {
  const EditCase& c = GetParam();
  if (c.inBook) {
    const std::int32_t idx = AddBookMove(Sq("e2"), Sq("e4"));
    ASSERT_GE(idx, 0);
    s.run().writableBook()[idx].flags = c.flags;
    s.run().writableBook()[idx].weight = c.weight;
    s.run().writableBook()[idx].value = 55;
    s.ReadFenClicked();
  }
  AddBookMove(Sq("d2"), Sq("d4"));  // another entry that must stay as it is
  const std::int32_t other = EntryOfMove(s, Sq("d2"), Sq("d4"));
  const RawEntry otherBefore = Raw(s.book()[other]);
  const int unsaved = s.unsavedChanges();
  const int count = s.book().entryCount();
  ASSERT_TRUE(Select("e2e4"));

  s.EditMoveCommand(c.index);

  const std::int32_t idx = EntryOfMove(s, Sq("e2"), Sq("e4"));
  ASSERT_GE(idx, 0);
  EXPECT_EQ(s.book()[idx].flags, c.wantFlags);
  EXPECT_EQ(s.book()[idx].weight, c.wantWeight);
  EXPECT_EQ(s.book()[idx].value, c.inBook ? 55 : -32768);
  EXPECT_EQ(s.book().entryCount(), count + (c.inBook ? 0 : 1));
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);  // the StoreEntry of the command, nothing more
  EXPECT_EQ(Raw(s.book()[EntryOfMove(s, Sq("d2"), Sq("d4"))]), otherBefore);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_GE(fe.eventRuns, 1);  // pending events run before the reselection
  // At a freshly set-up position the editor ends cleared and disabled.
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  EXPECT_EQ(s.view().editor.boxes, (std::array<bool, 5>{}));
  // The rebuilt list carries the new book data and the move's line is selected again.
  ASSERT_GE(s.view().main.listSelected, 0);
  EXPECT_EQ(MoveWordOf(s.view().main.listLines[s.view().main.listSelected]).substr(0, 4), "e2e4");
  const std::optional<int> k = s.MoveIndexOfListLine(s.view().main.listSelected);
  ASSERT_TRUE(k);
  EXPECT_EQ(s.moveList()[*k].flags, c.wantFlags);
  EXPECT_EQ(s.moveList()[*k].weight, c.wantWeight);
}

INSTANTIATE_TEST_SUITE_P(
    Session, EditMoveTableTest,
    ::testing::Values(
        EditCase{"PriorityOnClear", kPriority, true, 0, 1, 1, 1},
        EditCase{"PriorityOnNewEntry", kPriority, false, 0, 1, 1, 1},
        EditCase{"PriorityOffKeepsTournamentPriority", kPriority, true, 3, 1, 2, 1},
        EditCase{"PriorityClearsBothNevers", kPriority, true, 12, 1, 1, 1},
        EditCase{"TournamentPriorityFromClear", kTournamentPriority, true, 0, 1, 3, 1},
        EditCase{"TournamentPriorityClearsBothNevers", kTournamentPriority, true, 12, 1, 3, 1},
        EditCase{"TournamentPriorityOffKeepsPriority", kTournamentPriority, true, 3, 1, 1, 1},
        EditCase{"NeverOnPriority", kNever, true, 1, 1, 12, 1},
        EditCase{"NeverOffKeepsTournamentNever", kNever, true, 12, 1, 8, 1},
        EditCase{"TournamentNeverOffKeepsNever", kTournamentNever, true, 12, 1, 4, 1},
        EditCase{"TournamentNeverClearsPriorities", kTournamentNever, true, 3, 1, 8, 1},
        EditCase{"FlagOn", kFlag, true, 1, 1, 17, 1}, EditCase{"FlagOff", kFlag, true, 17, 1, 1, 1},
        EditCase{"AnnotationKeptByPriority", kPriority, true, 160, 1, 161, 1},
        EditCase{"AnnotationKeptByNever", kNever, true, 96 + 3, 1, 96 + 12, 1},
        EditCase{"Double127", kWeightTimes2, true, 0, 127, 0, 254},
        EditCase{"Double128", kWeightTimes2, true, 0, 128, 0, 128},
        EditCase{"Double200", kWeightTimes2, true, 0, 200, 0, 200},
        EditCase{"Double0", kWeightTimes2, true, 0, 0, 0, 0},
        EditCase{"DoubleNewEntry", kWeightTimes2, false, 0, 1, 0, 2}, EditCase{"Half1", kWeightHalf, true, 0, 1, 0, 1},
        EditCase{"Half2", kWeightHalf, true, 0, 2, 0, 1}, EditCase{"Half3", kWeightHalf, true, 0, 3, 0, 2},
        EditCase{"Half5", kWeightHalf, true, 0, 5, 0, 2}, EditCase{"Half7", kWeightHalf, true, 0, 7, 0, 4},
        EditCase{"Half255", kWeightHalf, true, 0, 255, 0, 128}, EditCase{"Half0", kWeightHalf, true, 0, 0, 0, 0},
        EditCase{"Disable7", kDisable, true, 5, 7, 5, 0}, EditCase{"Disable0", kDisable, true, 0, 0, 0, 1},
        EditCase{"DisableNewEntry", kDisable, false, 0, 1, 0, 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

using EditMoveTest = SessionFixture;

TEST_F(EditMoveTest, PriorityOnANonBookMoveIgnoresAutoPriority) {
  s.SetAutoPriority(true);
  ASSERT_TRUE(Select("g1f3"));
  ASSERT_GT(s.view().main.listSelected, SeparatorLine(s));
  s.EditMoveCommand(kPriority);
  const std::int32_t idx = EntryOfMove(s, Sq("g1"), Sq("f3"));
  ASSERT_GE(idx, 0);
  // Created with flags 0, then Priority toggled on (with Auto Priority it would have gone off).
  EXPECT_EQ(s.book()[idx].flags, 1);
  EXPECT_EQ(s.book()[idx].weight, 1);
  EXPECT_EQ(s.unsavedChanges(), 1);
  EXPECT_TRUE(s.view().main.autoPriority);
  // The line moved above the separator and is selected there.
  EXPECT_LT(s.view().main.listSelected, SeparatorLine(s));
  EXPECT_EQ(MoveWordOf(s.view().main.listLines[s.view().main.listSelected]), "g1f3");
}

TEST_F(EditMoveTest, DisableTwiceGivesWeightOne) {
  const std::int32_t idx = AddBookMove(Sq("e2"), Sq("e4"));
  s.run().writableBook()[idx].weight = 7;
  s.ReadFenClicked();
  ASSERT_TRUE(Select("e2e4"));
  s.EditMoveCommand(kDisable);
  EXPECT_EQ(s.book()[EntryOfMove(s, Sq("e2"), Sq("e4"))].weight, 0);
  ASSERT_GE(s.view().main.listSelected, 0);  // reselected, so the second command needs no new selection
  s.EditMoveCommand(kDisable);
  EXPECT_EQ(s.book()[EntryOfMove(s, Sq("e2"), Sq("e4"))].weight, 1);
}

TEST_F(EditMoveTest, TheMovedLineIsSelectedAgain) {
  AddBookMove(Sq("e2"), Sq("e4"));
  AddBookMove(Sq("d2"), Sq("d4"));
  // Two equal book lines; the lower one gets the larger weight and so goes to the top.
  ASSERT_EQ(SeparatorLine(s), 2);
  const std::string lower = MoveWordOf(s.view().main.listLines[1]);
  s.SelectListLine(1);
  s.EditMoveCommand(kWeightTimes2);
  EXPECT_EQ(s.view().main.listSelected, 0);
  EXPECT_EQ(MoveWordOf(s.view().main.listLines[0]), lower);
}

TEST_F(EditMoveTest, LineIsFoundAgainWhenItsAnnotationColumnGoes) {
  const std::int32_t idx = AddBookMove(Sq("e2"), Sq("e4"));
  s.run().writableBook()[idx].flags = 2 * 32;  // "!!", the only annotation in the list
  AddBookMove(Sq("d2"), Sq("d4"));
  ASSERT_TRUE(Select("e2e4"));
  ASSERT_EQ(MoveWordOf(s.view().main.listLines[s.view().main.listSelected]), "e2e4!!");
  s.EditMoveCommand(kDelete);
  ASSERT_GE(s.view().main.listSelected, 0);
  EXPECT_EQ(MoveWordOf(s.view().main.listLines[s.view().main.listSelected]), "e2e4");
  EXPECT_GT(s.view().main.listSelected, SeparatorLine(s));
}

// Away from the set-up position: e2e4 played, with e7e5 and d7d5 in the book.
class EditMoveInGameTest : public SessionFixture {
 protected:
  EditMoveInGameTest() {
    Apply("e2e4 e7e5");
    Apply("e2e4 d7d5");
    Apply("e2e4");
    fe.messages.clear();
  }
  std::int32_t E7e5() { return EntryOfMove(s, Sq("e7"), Sq("e5")); }
};

TEST_F(EditMoveInGameTest, EditorShowsTheEntryAsItIsAfterTheCommand) {
  s.run().writableBook()[E7e5()].weight = 3;
  s.ReadFenClicked();
  Apply("e2e4");
  ASSERT_TRUE(Select("e7e5"));
  s.EditMoveCommand(kWeightTimes2);

  EXPECT_EQ(s.book()[E7e5()].weight, 6);
  EXPECT_EQ(s.currentEntry(), E7e5());
  EXPECT_TRUE(s.view().editor.enabled);
  EXPECT_EQ(s.view().editor.weightText, "6");  // so the editor's next change keeps it
  EXPECT_EQ(s.view().editor.moveHashText, KeyText(s.book()[E7e5()].Key()));
  EXPECT_EQ(s.gameLine(), "e2e4");  // the position is not changed
  EXPECT_EQ(s.position(), PositionAfter("e2e4"));
}

TEST_F(EditMoveInGameTest, DeleteLeavesNoCurrentEntryAndTheEditorWritesNothing) {
  ASSERT_TRUE(Select("e7e5"));
  const int count = s.book().entryCount();
  const int unsaved = s.unsavedChanges();
  s.EditMoveCommand(kDelete);

  EXPECT_EQ(s.book().entryCount(), count - 1);
  EXPECT_EQ(E7e5(), -1);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  // The line is selected again, now below the separator.
  ASSERT_GE(s.view().main.listSelected, 0);
  EXPECT_GT(s.view().main.listSelected, SeparatorLine(s));
  EXPECT_EQ(MoveWordOf(s.view().main.listLines[s.view().main.listSelected]), "e7e5");

  const auto before = Snapshot(s.book());
  s.SetWeightText("9");
  s.SetValueText("15");
  s.SetValueText("");
  s.SetFlagBox(kBoxPriority, true);
  s.SetFlagBox(kBoxTournamentNever, true);
  s.SetComment(2);
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
}

TEST_F(EditMoveTest, DeleteOfTheLastEntryOnlyLowersTheCount) {
  AddBookMove(Sq("e2"), Sq("e4"));
  AddBookMove(Sq("d2"), Sq("d4"));
  AddBookMove(Sq("g1"), Sq("f3"));
  ASSERT_EQ(s.book().entryCount(), 3);
  const auto before = Snapshot(s.book());
  // The move whose entry has the largest key.
  int last = -1;
  for (int i = 0; i < s.moveList().moveCount; ++i) {
    if (EntryOfMove(s, s.moveList()[i].from, s.moveList()[i].to) == 2) last = i;
  }
  ASSERT_GE(last, 0);
  ASSERT_TRUE(Select(MoveText(s.moveList()[last].move())));

  s.EditMoveCommand(kDelete);

  ASSERT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(Raw(s.book()[0]), before[0]);
  EXPECT_EQ(Raw(s.book()[1]), before[1]);
  EXPECT_EQ(Raw(s.book()[2]), before[2]);  // the slot out of use is not cleared
  EXPECT_EQ(s.book().FindEntry(s.book()[2].Key()), -1);
}

TEST_F(EditMoveTest, DeleteMovesTheLaterEntriesDown) {
  AddBookMove(Sq("e2"), Sq("e4"));
  AddBookMove(Sq("d2"), Sq("d4"));
  AddBookMove(Sq("g1"), Sq("f3"));
  const auto before = Snapshot(s.book());
  int first = -1;
  for (int i = 0; i < s.moveList().moveCount; ++i) {
    if (EntryOfMove(s, s.moveList()[i].from, s.moveList()[i].to) == 0) first = i;
  }
  ASSERT_GE(first, 0);
  ASSERT_TRUE(Select(MoveText(s.moveList()[first].move())));
  s.EditMoveCommand(kDelete);
  ASSERT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(Raw(s.book()[0]), before[1]);
  EXPECT_EQ(Raw(s.book()[1]), before[2]);
}

TEST_F(EditMoveTest, DeleteOfANonBookMoveLeavesTheBookAsItWas) {
  AddBookMove(Sq("e2"), Sq("e4"));
  const auto before = Snapshot(s.book());
  const int unsaved = s.unsavedChanges();
  ASSERT_TRUE(Select("g1f3"));
  s.EditMoveCommand(kDelete);
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
}

TEST_F(EditMoveTest, NoSelectionSeparatorOrSeparatorIndexDoNothing) {
  AddBookMove(Sq("e2"), Sq("e4"));
  const auto before = Snapshot(s.book());
  const int unsaved = s.unsavedChanges();
  ASSERT_TRUE(Select("e2e4"));
  for (int index : {0, 1, 7, 11, 13}) s.EditMoveCommand(static_cast<EditMoveAction>(index));
  s.SelectListLine(-1);
  s.EditMoveCommand(kPriority);
  s.SelectListLine(SeparatorLine(s));
  s.EditMoveCommand(kDelete);
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved);
}

// With a full book a command on a move not in the book is refused and nothing is applied, in
// particular not to the entry that is current.
TEST_F(SmallBookFixture, FullBookRefusesTheCommandOnANewMove) {
  Apply("e2e4 e7e5 g1f3");
  ASSERT_EQ(s.book().entryCount(), 3);
  for (EditMoveAction index : {kPriority, kNever, kWeightTimes2, kDisable, kDelete}) {
    SCOPED_TRACE(static_cast<int>(index));
    fe.messages.clear();
    const auto before = Snapshot(s.book());
    const std::int32_t current = s.currentEntry();
    const int unsaved = s.unsavedChanges();
    ASSERT_TRUE(Select("b8c6"));
    s.EditMoveCommand(index);
    EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{kFullBookMessage}));
    EXPECT_EQ(Snapshot(s.book()), before);
    EXPECT_EQ(s.currentEntry(), current);
    EXPECT_EQ(s.unsavedChanges(), unsaved);
  }
}

TEST_F(SmallBookFixture, FullBookStillEditsAMoveInTheBook) {
  Apply("e2e4 e7e5");
  Apply("e2e4 d7d5");
  Apply("e2e4");
  ASSERT_EQ(s.book().entryCount(), 3);
  ASSERT_TRUE(Select("e7e5"));
  s.EditMoveCommand(kFlag);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book()[EntryOfMove(s, Sq("e7"), Sq("e5"))].flags, 16);
}

}  // namespace
}  // namespace vbm::test
