// The entry editor: flag boxes with their cascades, the annotation, weight and value texts, and
// the guard that keeps program fills and a missing entry from writing anything.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

// e2e4 played and stored: its entry is current and shown.
class EditorTest : public SessionFixture {
 protected:
  // Playing e2e4 with the second argument true stores it, so every test starts with that entry
  // current and shown.
  EditorTest() { s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true); }
  // Returns a writable reference into the book at the current entry; it is valid only while an
  // entry is current.
  BookEntry& Entry() { return s.run().writableBook()[s.currentEntry()]; }
  // Sets the entry's flags and refills the editor from it, as a fresh StoreEntry would.
  void SetFlags(std::uint8_t flags) {
    Entry().flags = flags;
    // ShowEntry refills the editor from the changed entry without writing anything back.
    s.ShowEntry();
  }
  // The low five flag bits map one to one onto the five boxes; the top three bits hold the
  // annotation shown as the comment.
  std::array<bool, 5> BoxesOf(std::uint8_t flags) {
    std::array<bool, 5> boxes{};
    for (int bit = 0; bit < 5; ++bit) boxes[bit] = (flags >> bit) & 1;
    return boxes;
  }
};

struct CascadeCase {
  const char* name;
  std::uint8_t initial;
  int box;
  bool checked;
  std::uint8_t want;
  int changes;  // one per run of the box handler
};

class FlagCascadeTest : public EditorTest, public ::testing::WithParamInterface<CascadeCase> {};

// One box change may trigger others, and each run of the handler counts one change. For example,
// Never on with both priorities set (3) ends as 12 after 4 runs.
TEST_P(FlagCascadeTest, BoxChangeKeepsTheFlagsConsistent) {
  const CascadeCase& c = GetParam();
  SetFlags(c.initial);
  const int unsaved = s.unsavedChanges();
  s.SetFlagBox(c.box, c.checked);
  EXPECT_EQ(Entry().flags, c.want);
  EXPECT_EQ(s.unsavedChanges(), unsaved + c.changes);
  EXPECT_EQ(s.view().editor.boxes, BoxesOf(c.want));
  // The annotation is flags / 32, so the box cascade leaves it untouched.
  EXPECT_EQ(s.view().editor.comment, c.want / 32);
}

// Cascades act within the bit pairs 3 and 12. Tournament priority from 0 gives 3, never from 0
// gives 12, and priority on with both nevers gives 1. Clearing tournament never from 12 gives 0,
// but clearing never gives 8. Checking an already checked box runs nothing.
INSTANTIATE_TEST_SUITE_P(
    Session, FlagCascadeTest,
    ::testing::Values(CascadeCase{"TournamentPriorityFromClear", 0, kBoxTournamentPriority, true, 3, 2},
                      CascadeCase{"NeverOnBothPriorities", 3, kBoxNever, true, 12, 4},
                      CascadeCase{"NeverFromClear", 0, kBoxNever, true, 12, 2},
                      CascadeCase{"ClearingTournamentNeverClearsNever", 12, kBoxTournamentNever, false, 0, 2},
                      CascadeCase{"ClearingPriorityClearsTournamentPriority", 3, kBoxPriority, false, 0, 2},
                      CascadeCase{"PriorityOnBothNevers", 12, kBoxPriority, true, 1, 3},
                      CascadeCase{"TournamentNeverOnBothPriorities", 3, kBoxTournamentNever, true, 8, 3},
                      CascadeCase{"ClearingNeverKeepsTournamentNever", 12, kBoxNever, false, 8, 1},
                      CascadeCase{"ClearingTournamentPriorityKeepsPriority", 3, kBoxTournamentPriority, false, 1, 1},
                      CascadeCase{"FlagIsFree", 1, kBoxFlag, true, 17, 1},
                      CascadeCase{"AnnotationIsKept", 64 + 16, kBoxTournamentPriority, true, 64 + 16 + 3, 2},
                      CascadeCase{"SameStateRunsNothing", 1, kBoxPriority, true, 1, 0}),
    [](const ::testing::TestParamInfo<CascadeCase>& info) { return std::string(info.param.name); });

TEST_F(EditorTest, CommentSetsTheAnnotationBits) {
  SetFlags(1);
  const int unsaved = s.unsavedChanges();
  s.SetComment(4);  // "??"
  // Annotation 4 goes into the top three bits: 1 + 4 * 32 = 129. Annotation 0 clears them back to
  // 1.
  EXPECT_EQ(Entry().flags, 129);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
  s.SetComment(0);
  EXPECT_EQ(Entry().flags, 1);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 2);
}

TEST_F(EditorTest, WeightTexts) {
  struct Case {
    const char* text;
    bool accepted;
    int weight;
  };
  // Accepted weights are integers from 0 to 255, with surrounding spaces ignored and 1e1 read as
  // 10. Values over 255, negatives, fractions, empty text, hex, two numbers and overflow are
  // refused and leave the weight at 3.
  const Case cases[] = {
      {"255", true, 255}, {"0", true, 0},     {" 12 ", true, 12}, {"256", false, 0},
      {"-1", false, 0},   {"2.5", false, 0},  {"", false, 0},     {"abc", false, 0},
      {"1e1", true, 10},  {"0x10", false, 0}, {"7 7", false, 0},  {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Entry().weight = 3;
    s.ShowEntry();
    s.SetWeightText("abc");  // the label is shown before each case
    ASSERT_TRUE(s.view().editor.weightErrorVisible);
    const int unsaved = s.unsavedChanges();
    s.SetWeightText(c.text);
    EXPECT_EQ(Entry().weight, c.accepted ? c.weight : 3);
    EXPECT_EQ(s.unsavedChanges(), unsaved + (c.accepted ? 1 : 0));
    // The error label follows the last text: hidden after an accepted one, shown after a refused
    // one.
    EXPECT_EQ(s.view().editor.weightErrorVisible, !c.accepted);
    EXPECT_FALSE(s.view().editor.valueErrorVisible);
  }
}

TEST_F(EditorTest, ValueTexts) {
  struct Case {
    const char* text;
    bool accepted;
    int stored;
  };
  // The value text is stored negated: 35 becomes -35 and -32767 becomes 32767. The empty text
  // stores -32768, while a typed -32768 or 32768 is refused, as is text of blanks only.
  const Case cases[] = {
      {"35", true, -35},  {"-32767", true, 32767}, {"32767", true, -32767}, {"0", true, 0},
      {"", true, -32768}, {"32768", false, 0},     {"-32768", false, 0},    {"1.5", false, 0},
      {"abc", false, 0},  {" -20 ", true, 20},     {"   ", false, 0},       {"1e2", true, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Entry().value = 123;
    s.ShowEntry();
    const int unsaved = s.unsavedChanges();
    s.SetValueText(c.text);
    EXPECT_EQ(Entry().value, c.accepted ? c.stored : 123);
    EXPECT_EQ(s.unsavedChanges(), unsaved + (c.accepted ? 1 : 0));
    EXPECT_EQ(s.view().editor.valueErrorVisible, !c.accepted);
    EXPECT_FALSE(s.view().editor.weightErrorVisible);
  }
}

TEST_F(EditorTest, EmptyValueShowsAsEmptyTheNextTime) {
  s.SetValueText("35");
  s.SetValueText("");
  EXPECT_EQ(Entry().value, -32768);
  // The entry is kept as a key because storing e7e5 may move entries, so its index is found again
  // afterwards.
  const EntryKey cleared = s.book()[s.currentEntry()].Key();
  // The editor shows another entry's value, then the cleared one again.
  s.MakeMove(Move(Sq("e7"), Sq("e5"), 0), true);
  s.SetValueText("12");
  s.run().SetCurrentEntry(s.book().FindEntry(cleared));
  s.ShowEntry();
  // A stored -32768 is shown as an empty text.
  EXPECT_EQ(s.view().editor.valueText, "");
}

TEST_F(EditorTest, ShowEntryFillsTheEditorWithoutWritingOrCounting) {
  // 0xFF sets every box and annotation 7 (0xFF / 32).
  Entry().flags = 0xFF;
  Entry().weight = 42;
  Entry().value = -20;
  // Refused texts are entered first, so the fill must be seen to hide both error labels.
  s.SetValueText("xyz");
  s.SetWeightText("xyz");
  const RawEntry before = Raw(Entry());
  const int unsaved = s.unsavedChanges();

  s.ShowEntry();

  EXPECT_EQ(Raw(Entry()), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved);
  const EditorViewState& ed = s.view().editor;
  EXPECT_EQ(ed.boxes, (std::array<bool, 5>{true, true, true, true, true}));
  EXPECT_EQ(ed.comment, 7);
  EXPECT_EQ(ed.weightText, "42");
  // The value -20 is shown negated, as 20.
  EXPECT_EQ(ed.valueText, "20");
  EXPECT_FALSE(ed.weightErrorVisible);
  EXPECT_FALSE(ed.valueErrorVisible);
  EXPECT_EQ(ed.moveHashText, "0xDA638ECECE8E5195");
  // The guard is off again once the fill is done.
  EXPECT_FALSE(s.suppressEditorEvents());
}

TEST_F(EditorTest, HandlersDoNothingWithoutACurrentEntry) {
  s.ReadFenClicked();  // a fresh set-up: no entry is current
  ASSERT_EQ(s.currentEntry(), -1);
  const auto before = Snapshot(s.book());
  const int unsaved = s.unsavedChanges();

  // Every handler, with accepted text or not, writes nothing and shows no error label.
  s.SetFlagBox(kBoxTournamentPriority, true);
  s.SetFlagBox(kBoxFlag, true);
  s.SetComment(3);
  s.SetWeightText("200");
  s.SetWeightText("abc");
  s.SetValueText("50");
  s.SetValueText("");
  s.SetEngineNumber(77);
  s.InsertEngineNumber();

  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved);
  EXPECT_FALSE(s.view().editor.weightErrorVisible);
  EXPECT_FALSE(s.view().editor.valueErrorVisible);
}

// The full-book message is shown while the program stores the move, and a modal box lets window
// events run: editor handlers running from it must write nothing.
TEST_F(SmallBookFixture, EditorHandlersDoNothingWhileTheProgramFillsTheEditor) {
  // Three entries fill this small book, so storing b8c6 shows the full-book message.
  Apply("e2e4 e7e5 g1f3");
  ASSERT_TRUE(s.book().full());
  const std::int32_t shown = s.currentEntry();
  const RawEntry before = Raw(s.book()[shown]);
  const int unsaved = s.unsavedChanges();
  bool handled = false;
  // This runs while the message is shown, as window events would during the modal box.
  fe.onMessage = [&] {
    EXPECT_TRUE(s.suppressEditorEvents());
    s.SetFlagBox(kBoxNever, true);
    s.SetComment(5);
    s.SetWeightText("9");
    s.SetValueText("9");
    handled = true;
  };
  s.MakeMove(Move(Sq("b8"), Sq("c6"), 0), true);
  ASSERT_TRUE(handled);
  EXPECT_FALSE(s.suppressEditorEvents());
  // The current entry stays the last one stored, unchanged and uncounted.
  EXPECT_EQ(s.currentEntry(), shown);
  EXPECT_EQ(Raw(s.book()[shown]), before);
  EXPECT_EQ(s.unsavedChanges(), unsaved);
}

TEST_F(EditorTest, InsertEngineNumberStoresItNegated) {
  // The engine number is shown as typed and stored negated, like a value text.
  s.SetEngineNumber(42);
  s.InsertEngineNumber();
  EXPECT_EQ(s.view().editor.valueText, "42");
  EXPECT_EQ(Entry().value, -42);
}

TEST_F(EditorTest, EditsGoToTheEntryOfTheLastMovePlayed) {
  // Playing e7e5 makes its entry current, so the weight edit reaches it and leaves e2e4 at 1.
  s.MakeMove(Move(Sq("e7"), Sq("e5"), 0), true);
  const std::int32_t e7e5 = s.book().FindEntry(KeyOf(PositionAfter("e2e4"), Sq("e7"), Sq("e5")));
  const std::int32_t e2e4 = s.book().FindEntry(KeyOf(PositionAfter(""), Sq("e2"), Sq("e4")));
  ASSERT_EQ(s.currentEntry(), e7e5);
  s.SetWeightText("17");
  EXPECT_EQ(s.book()[e7e5].weight, 17);
  EXPECT_EQ(s.book()[e2e4].weight, 1);
}

}  // namespace
}  // namespace vbm::test
