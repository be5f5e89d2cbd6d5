// Another book without a restart: the question before leaving unsaved changes, Open and New with
// the start window's refusals, Save As with its question, the recent books and the history.
#include "core/book_switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/recent_books.h"
#include "core/settings.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from first.cob holding two saved 12-byte records (24 bytes) and one unsaved
// move, d2d4, so the game line reads "d2d4" and a save would write 36 bytes.
class BookSwitchTest : public SessionFixture {
 protected:
  BookSwitchTest() : dir_(MakeUniqueTempFolder("vbm-switch-")) {
    // Points the home folder into the temporary folder, so the recent-books list each test reads
    // and writes starts empty.
    SetHomeFolderOverride((dir_ / "home").string());
    s.EnableUndo(true);
    s.SetBookPath(File("first.cob"));
    Apply("e2e4 e7e5");
    EXPECT_TRUE(s.SaveBook());
    Apply("d2d4");
  }
  // The home override is cleared before the folder goes; the error_code form of remove_all keeps a
  // failed removal from throwing out of the destructor.
  ~BookSwitchTest() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(BookSwitchTest, LeavingUnsavedChangesAsksSaveDiscardOrCancel) {
  // No answer is queued, so the box's default button decides.
  EXPECT_FALSE(MayLeaveBook(s));  // the default: Cancel
  ASSERT_EQ(fe.MessageTexts(), std::vector<std::string>{kLeaveBookQuestion});
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kSaveDiscardCancel);
  fe.answers = {Answer::kDiscard};
  EXPECT_TRUE(MayLeaveBook(s));
  // Still the two records saved in the constructor: 2 × 12 = 24 bytes.
  EXPECT_EQ(fs::file_size(File("first.cob")), 24u) << "Discard saves nothing";
  fe.answers = {Answer::kSave};
  EXPECT_TRUE(MayLeaveBook(s));
  // Save adds the third record, d2d4: 3 × 12 = 36 bytes.
  EXPECT_EQ(fs::file_size(File("first.cob")), 36u);
  // Cleared so the emptiness check below sees only what this last call showed.
  fe.messages.clear();
  EXPECT_TRUE(MayLeaveBook(s)) << "nothing unsaved: no question";
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(BookSwitchTest, OpenTakesTheOtherBookAndNewStartsAnEmptyOne) {
  {
    std::ofstream other(File("other.cob"), std::ios::binary);
    // The first 12 bytes of the book in memory are one whole record, so other.cob opens without
    // the not-a-book question.
    other.write(reinterpret_cast<const char*>(s.book().data()), 12);  // one record
  }
  ASSERT_TRUE(OpenOtherBook(s, File("other.cob")));
  EXPECT_EQ(s.bookPath(), File("other.cob"));
  EXPECT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_TRUE(s.gameLine().empty());
  EXPECT_FALSE(s.canUndo()) << "the other book's history starts empty";
  EXPECT_EQ(ReadRecentBooks().front(), File("other.cob"));
  EXPECT_EQ(s.view().start.recentPaths.front(), File("other.cob"));

  ASSERT_TRUE(CreateNewBook(s, File("new.cob")));
  EXPECT_EQ(s.bookPath(), File("new.cob"));
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_TRUE(fs::is_regular_file(File("new.cob")));
  // The list holds only the books Open and New took, newest first; first.cob, set with
  // SetBookPath, is not in it.
  EXPECT_EQ(ReadRecentBooks(), (std::vector<std::string>{File("new.cob"), File("other.cob")}));
  // Neither Open nor New showed any message, though d2d4 was unsaved when Open ran.
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(BookSwitchTest, RefusalsKeepTheBookInMemory) {
  const std::int32_t entries = s.book().entryCount();
  fs::create_directory(File("folder.cob"));
  {
    std::ofstream odd(File("notes.txt"), std::ios::binary);
    // "thirteen bytes" is 14 bytes long, no multiple of 12, so opening it asks first.
    odd << "thirteen bytes";
  }
  struct Case {
    const char* what;
    std::function<bool()> act;
    const char* message;
  };
  // Each case must fail with exactly one message and leave the path, the entry count and the game
  // line as the constructor made them.
  const Case cases[] = {
      {"Open of a missing file", [&] { return OpenOtherBook(s, File("missing.cob")); }, "File doesn't exist!"},
      {"Open of a folder", [&] { return OpenOtherBook(s, File("folder.cob")); }, "File doesn't exist!"},
      {"Open of a file that is no book, declined", [&] { return OpenOtherBook(s, File("notes.txt")); },
       nullptr},  // the question, answered Cancel by default
      {"New over an existing file", [&] { return CreateNewBook(s, File("first.cob")); }, "File already existing!"},
      {"New in a missing folder", [&] { return CreateNewBook(s, File("nowhere/new.cob")); }, "Error!"},
  };
  for (const Case& c : cases) {
    fe.messages.clear();
    EXPECT_FALSE(c.act()) << c.what;
    ASSERT_EQ(fe.messages.size(), 1u) << c.what;
    if (c.message != nullptr) {
      EXPECT_EQ(fe.messages[0].text, c.message) << c.what;
    }
    EXPECT_EQ(s.bookPath(), File("first.cob")) << c.what;
    EXPECT_EQ(s.book().entryCount(), entries) << c.what;
    EXPECT_EQ(s.gameLine(), "d2d4") << c.what;
  }
  // Only the last case's box is checked here: the "Error!" refusal shows just an OK button.
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kOk);
}

TEST_F(BookSwitchTest, SaveAsWritesTheBookUnderItsNewNameAfterAskingToReplace) {
  ASSERT_TRUE(SaveBookAs(s, File("copy.cob")));
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.bookPath(), File("copy.cob"));
  // The two saved records and d2d4: 36 bytes.
  EXPECT_EQ(fs::file_size(File("copy.cob")), 36u);
  EXPECT_EQ(fs::file_size(File("first.cob")), 24u) << "the old file stays as it was";
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_EQ(ReadRecentBooks().front(), File("copy.cob"));

  // c2c4 adds a fourth record, so the later save writes 4 × 12 = 48 bytes.
  Apply("c2c4");
  EXPECT_FALSE(SaveBookAs(s, File("first.cob")));  // Cancel, the default
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kReplaceFileQuestion});
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kOkCancelSafe);
  EXPECT_EQ(s.bookPath(), File("copy.cob"));
  fe.answers = {Answer::kOk};
  ASSERT_TRUE(SaveBookAs(s, File("first.cob")));
  EXPECT_EQ(fs::file_size(File("first.cob")), 48u);

  fe.messages.clear();
  fs::create_directory(File("folder.cob"));
  fe.answers = {Answer::kOk};
  // The replace question is answered OK, but the save onto a folder fails, so the second message
  // is the save error.
  EXPECT_FALSE(SaveBookAs(s, File("folder.cob")));
  EXPECT_EQ(s.bookPath(), File("first.cob")) << "a failed save keeps the path";
  ASSERT_EQ(fe.messages.size(), 2u);
  // rfind starting at position 0 only checks that the text begins with the prefix.
  EXPECT_EQ(fe.messages[1].text.rfind("Couldn't save the book file: ", 0), 0u) << fe.messages[1].text;
}

}  // namespace
}  // namespace vbm::test
