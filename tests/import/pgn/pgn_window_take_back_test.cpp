// What the PGN window's readings put into the book belongs to the import until Add to Book:
// closing the window or "Reset Buffer" takes it back byte for byte, and one Undo takes back the
// reading and the merge together.
#include <gtest/gtest.h>

#include <string>

#include "core/book_switch.h"
#include "import/pgn/pgn_test_support.h"
#include "import/pgn/pgn_window_model.h"

namespace vbm::walktest {
namespace {

std::string Bytes(const Book& book) {
  return std::string(reinterpret_cast<const char*>(book.data()), static_cast<std::size_t>(book.entryCount()) * 12);
}

class PgnWindowTakeBackTest : public PgnFixture {
 protected:
  PgnWindowTakeBackTest() {
    for (const char* line : {"e2e4 e7e5 g1f3", "d2d4 d7d5"}) AddLine(line);
    s.EnableUndo(true);
    s.run().SetUnsavedChanges(0);  // as loaded
    WriteBytes(folder.File("one.pgn"), ManyGames(12));
    WriteBytes(folder.File("two.pgn"), Game("[Result \"0-1\"]", "1. c4 e5 2. Nc3 Nf6 0-1"));
  }
  void ReadBoth(PgnWindowModel& window) {
    window.Open();
    for (const char* name : {"one.pgn", "two.pgn"}) {
      window.SetPath(folder.File(name));
      window.AddFilePressed();
    }
    ASSERT_EQ(window.state.fileList.size(), 2u);
  }
};

TEST_F(PgnWindowTakeBackTest, ClosingOrResettingWithoutAddToBookTakesBackWhatTheReadingsStored) {
  struct Case {
    const char* what;
    std::size_t undoBound;  // 12: no run can keep a copy of the book
    bool reset;
  };
  for (const Case c : {Case{"close", UndoHistory::kDefaultMemoryBound, false},
                       Case{"Reset Buffer", UndoHistory::kDefaultMemoryBound, true},
                       Case{"close, book too large to copy", 12, false}}) {
    SCOPED_TRACE(c.what);
    s.SetUndoMemoryBound(c.undoBound);
    GoTo("e2e4");
    s.SetWeightText("7");  // a step of the user's before the readings
    ToStart();
    const std::string before = Bytes(s.book());
    const std::int32_t unsaved = s.unsavedChanges();
    const std::size_t steps = s.undoHistory().stepCount();

    PgnWindowModel window(s);
    ReadBoth(window);
    ASSERT_GT(s.book().entryCount(), 5);
    if (c.reset) {
      window.ResetPressed();
      EXPECT_TRUE(window.state.fileList.empty());
    } else {
      window.Close();
    }
    EXPECT_EQ(Bytes(s.book()), before);
    EXPECT_EQ(s.unsavedChanges(), unsaved);
    EXPECT_EQ(s.undoHistory().stepCount(), steps);
    // The user's step is still the one Undo takes back.
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(Entry("", "e2e4").weight, 1);
    EXPECT_EQ(s.unsavedChanges(), 0);
  }
  EXPECT_TRUE(fe.MessageTexts().empty()) << fe.MessageTexts().front();
}

TEST_F(PgnWindowTakeBackTest, ABookSavedWhileReadingsWerePendingIsUnsavedOnceTheyAreTakenBack) {
  s.SetBookPath(folder.File("book.cob"));
  const std::string before = Bytes(s.book());
  PgnWindowModel window(s);
  ReadBoth(window);
  ASSERT_TRUE(s.SaveBook());
  ASSERT_EQ(s.unsavedChanges(), 0);
  window.Close();
  EXPECT_EQ(Bytes(s.book()), before);
  EXPECT_GE(s.unsavedChanges(), 1) << "the file holds the readings' entries";
}

TEST_F(PgnWindowTakeBackTest, ABookOpenedSinceTheReadingsIsLeftAlone) {
  // The book saved with the readings' entries and opened again: they are that book's own now.
  s.SetBookPath(folder.File("book.cob"));
  PgnWindowModel window(s);
  ReadBoth(window);
  ASSERT_TRUE(s.SaveBook());
  ASSERT_TRUE(OpenOtherBook(s, folder.File("book.cob")));
  const std::string opened = Bytes(s.book());
  window.Close();
  EXPECT_EQ(Bytes(s.book()), opened);
  EXPECT_EQ(s.unsavedChanges(), 0);
}

TEST_F(PgnWindowTakeBackTest, OneUndoTakesBackTheReadingsAndTheMergeTogether) {
  const std::string before = Bytes(s.book());
  PgnWindowModel window(s);
  ReadBoth(window);
  window.RunPressed();  // Continue
  window.RunPressed();  // Add to Book
  ASSERT_TRUE(window.state.closed);
  const std::string merged = Bytes(s.book());
  ASSERT_NE(merged, before);
  EXPECT_EQ(s.undoHistory().stepCount(), 1u);

  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(Bytes(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), 0);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(Bytes(s.book()), merged);
  // The window closed by the merge takes nothing back.
  window.Close();
  EXPECT_EQ(Bytes(s.book()), merged);
  EXPECT_TRUE(fe.MessageTexts().empty()) << fe.MessageTexts().front();
}

}  // namespace
}  // namespace vbm::walktest
