// Undo and Redo of the book: the records a step keeps restore the book byte for byte in both
// directions, every change the session makes is one step, typing into a box is one step, the
// unsaved mark follows the saved state, and the history keeps within its memory bound.
#include "core/undo_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/session_guards.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

std::string Bytes(const Book& book) {
  return std::string(reinterpret_cast<const char*>(book.data()), static_cast<std::size_t>(book.entryCount()) * 12);
}

// A book of `count` records with keys 10, 20, 30, ...
void Fill(Book& book, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::int32_t at = book.Insert(KeyFromNumber(10u * static_cast<unsigned>(i)), 0);
    book[at].weight = static_cast<std::uint8_t>(i % 250 + 1);
  }
}

// The records the changes were made from and to, through RestoreEntries in both directions:
// a few changes go one by one, many deletions through one pass over the book.
TEST(RestoreEntriesTest, PutsTheBookBackByteForByteInBothDirections) {
  struct Case {
    const char* what;
    int deletions, insertions, writes;
  };
  const Case cases[] = {
      {"one of each", 1, 1, 1},       {"only writes", 0, 0, 5},        {"many deletions", 100, 0, 0},
      {"many insertions", 0, 100, 0}, {"all kinds, many", 90, 80, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book(1000);
    Fill(book, 300);
    const std::vector<BookEntry> before(book.data(), book.data() + book.entryCount());
    const std::string beforeBytes = Bytes(book);
    for (int i = 0; i < c.writes; ++i) book[3 * i + 1].value = static_cast<std::int16_t>(-7 * i);
    for (int i = 0; i < c.deletions; ++i) book.DeleteEntry(2 * i);
    book.BeginBatch();
    for (int i = 0; i < c.insertions; ++i) book.Insert(KeyFromNumber(10u * static_cast<unsigned>(i) + 5), 3);
    book.EndBatch();
    const std::string afterBytes = Bytes(book);

    const std::vector<EntryChange> changes = CompareBook(before, book);
    EXPECT_EQ(changes.size(), static_cast<std::size_t>(c.deletions + c.insertions + c.writes));
    RestoreEntries(book, changes, true);
    EXPECT_EQ(Bytes(book), beforeBytes);
    RestoreEntries(book, changes, false);
    EXPECT_EQ(Bytes(book), afterBytes);
  }
}

class UndoTest : public SessionFixture {
 protected:
  UndoTest() { s.EnableUndo(true); }
  std::string BookBytes() const { return Bytes(s.book()); }
  int Steps() const { return static_cast<int>(s.undoHistory().stepCount()); }
};

// Every kind of change the session makes is one step that Undo takes back and Redo makes again.
TEST_F(UndoTest, EachChangeIsOneStepThatUndoAndRedoRestoreExactly) {
  struct Case {
    const char* what;
    std::function<void()> prepare;  // not part of the step
    std::function<void()> change;
  };
  const auto playE4 = [this] { Drag(Sq("e2"), Sq("e4")); };
  const Case cases[] = {
      {"a stored move", [] {}, playE4},
      {"a flag box with the boxes it sets", playE4, [this] { s.SetFlagBox(kBoxTournamentPriority, true); }},
      {"the comment list", playE4, [this] { s.SetComment(3); }},
      {"a weight typed key by key", playE4,
       [this] {
         for (const char* text : {"1", "12", "120"}) s.SetWeightText(text);
       }},
      {"a value cleared",
       [this] {
         Drag(Sq("e2"), Sq("e4"));
         s.SetValueText("35");
         s.SetFlagBox(kBoxFlag, true);  // ends the typing: the clearing is a step of its own
       },
       [this] { s.SetValueText(""); }},
      {"an EditMove command that creates its entry", [] {},
       [this] {
         ASSERT_TRUE(Select("d2d4"));
         s.EditMoveCommand(EditMoveAction::kWeightTimes2);
       }},
      {"Delete", [this] { AddBookMove(Sq("c2"), Sq("c4")); },
       [this] {
         ASSERT_TRUE(Select("c2c4"));
         s.EditMoveCommand(EditMoveAction::kDelete);
       }},
      {"a game line applied", [] {}, [this] { Apply("1. e4 e5 2. Nf3 Nc6"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.EnableUndo(true);
    c.prepare();
    const int steps = Steps();
    const std::string before = BookBytes();
    c.change();
    const std::string after = BookBytes();
    ASSERT_NE(after, before);
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_TRUE(s.canUndo());
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(BookBytes(), before);
    ASSERT_TRUE(s.Redo());
    EXPECT_EQ(BookBytes(), after);
    EXPECT_FALSE(s.canRedo());
    // The next case starts on a fresh book.
    s.run().writableBook().Reset(s.book().capacity());
    SetUpFen(kStartFen);
  }
}

TEST_F(UndoTest, TheUnsavedMarkFollowsTheSavedState) {
  const std::filesystem::path dir = MakeUniqueTempFolder("vbm-undo-");
  s.SetBookPath((dir / "book.cob").string());
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(s.SaveBook());
  Drag(Sq("e7"), Sq("e5"));
  EXPECT_GT(s.unsavedChanges(), 0);
  ASSERT_TRUE(s.Undo());  // back at the saved book
  EXPECT_EQ(s.unsavedChanges(), 0);
  ASSERT_TRUE(s.Undo());  // before the save: not what the file holds
  EXPECT_GT(s.unsavedChanges(), 0);
  EXPECT_EQ(s.book().entryCount(), 0);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(s.unsavedChanges(), 0);
  std::filesystem::remove_all(dir);
}

TEST_F(UndoTest, TheEditorStaysOnItsEntryOrEmptiesWhenTheEntryGoes) {
  Drag(Sq("e2"), Sq("e4"));
  s.SetWeightText("9");
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(s.view().editor.weightText, "1");
  EXPECT_TRUE(s.view().editor.enabled);
  s.SetWeightText("5");  // writes through the entry found again, and clears the step to redo
  EXPECT_FALSE(s.canRedo());
  EXPECT_EQ(s.book()[s.currentEntry()].weight, 5);

  ASSERT_TRUE(s.Undo());  // the weight
  ASSERT_TRUE(s.Undo());  // the stored move: its entry is gone
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  s.SetWeightText("7");  // nothing to write into
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.gameLine(), "e2e4") << "Undo changes the book, not the board";
  ASSERT_TRUE(s.Redo());  // the entry is back, and the editor on it again
  EXPECT_TRUE(s.view().editor.enabled);
  EXPECT_EQ(s.view().editor.weightText, "1");
}

TEST_F(UndoTest, ChangesThatLeaveTheBookAsItWasAreNoStep) {
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(s.Undo());
  Back("e2e4");                  // a replay of no moves
  s.SetFlagBox(kBoxFlag, true);  // no entry current: nothing written
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_TRUE(s.canRedo());
  Drag(Sq("e2"), Sq("e4"));  // a new change: the step taken back cannot come again
  EXPECT_FALSE(s.canRedo());
  // Typed back to what it was: the typing leaves no step.
  const int steps = Steps();
  s.SetWeightText("14");
  s.SetWeightText("1");
  EXPECT_EQ(Steps(), steps);
}

TEST_F(UndoTest, NothingIsUndoneWhileACommandRuns) {
  Drag(Sq("e2"), Sq("e4"));
  {
    ScopedBusy busy(s);
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.Undo());
  }
  EXPECT_TRUE(s.Undo());
  EXPECT_FALSE(s.Undo()) << "nothing left";
}

TEST_F(UndoTest, TheOldestStepsGoWhenTheHistoryOutgrowsItsBound) {
  s.SetUndoMemoryBound(1);  // room for the newest step only
  Drag(Sq("e2"), Sq("e4"));
  Drag(Sq("e7"), Sq("e5"));
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(s.Undo());
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(s.book().entryCount(), 1);
}

TEST(UndoHistoryTest, KeepsNothingWhenOff) {
  Book book(10);
  UndoHistory history;
  history.BeginStep();
  history.Touch(book, KeyFromNumber(5));
  book.Insert(KeyFromNumber(5), 0);
  history.EndStep(book);
  EXPECT_FALSE(history.canUndo());
}

}  // namespace
}  // namespace vbm::test
