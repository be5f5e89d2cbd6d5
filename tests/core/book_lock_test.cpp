// One writer per book: the window's session holds its book's lock from the load on, across saves
// (each of which puts a new file at the path) and until another book takes its place; a book that
// another program holds is opened read-only after a question, or not at all, and a read-only book
// is never saved.
#include "book/book_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/book_switch.h"
#include "core/settings.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when another holder of the file at `path` would be refused.
bool HeldElsewhere(const std::string& path) {
  FileLock probe;
  return probe.TryLock(path) == LockOutcome::kBusy;
}

class BookLockTest : public SessionFixture {
 protected:
  BookLockTest() : dir_(MakeUniqueTempFolder("vbm-lock-")) {
    SetHomeFolderOverride((dir_ / "home").string());
    s.SetLocksBook(true);
    // Two books of one entry each, written by a session that locks nothing.
    ScriptedFrontEnd quietFe;
    for (const std::string& path : {book_, other_}) {
      Session writer(quietFe, 100);
      writer.ReadFen();
      writer.SetBookPath(path);
      writer.SetGameText(path == book_ ? "e2e4" : "d2d4");
      writer.ApplyGameLine();
      EXPECT_TRUE(writer.SaveBook());
    }
  }
  ~BookLockTest() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  const std::string book_ = (dir_ / "book.cob").string();
  const std::string other_ = (dir_ / "other.cob").string();
};

TEST_F(BookLockTest, TheWindowHoldsItsBookFromTheLoadAcrossSavesUntilAnotherTakesItsPlace) {
  EXPECT_FALSE(HeldElsewhere(book_));
  ASSERT_TRUE(s.StartUp(book_));
  EXPECT_TRUE(HeldElsewhere(book_));
  for (const char* line : {"d2d4", "c2c4"}) {
    Apply(line);
    ASSERT_TRUE(s.SaveBook());
    EXPECT_TRUE(HeldElsewhere(book_)) << "the saved file is a new one and is held too";
  }
  ASSERT_TRUE(OpenOtherBook(s, other_));
  EXPECT_TRUE(HeldElsewhere(other_));
  EXPECT_FALSE(HeldElsewhere(book_));
  const std::string copy = (dir_ / "copy.cob").string();
  ASSERT_TRUE(SaveBookAs(s, copy));
  EXPECT_TRUE(HeldElsewhere(copy));
  EXPECT_FALSE(HeldElsewhere(other_));
  {
    ScriptedFrontEnd fe2;
    Session window(fe2, 100);
    window.SetLocksBook(true);
    ASSERT_TRUE(window.StartUp(other_));
    EXPECT_TRUE(HeldElsewhere(other_));
  }
  EXPECT_FALSE(HeldElsewhere(other_)) << "a session that ends lets its book go";
}

TEST_F(BookLockTest, ABookInUseIsOpenedReadOnlyOrNotAtAllAndReadOnlyIsNeverSaved) {
  FileLock otherProgram;
  ASSERT_EQ(otherProgram.TryLock(book_), LockOutcome::kLocked);
  const std::string before = Bytes(book_);
  struct Case {
    Answer answer;
    bool opens;
  };
  for (const Case& c : {Case{Answer::kNo, false}, Case{Answer::kYes, true}}) {
    ScriptedFrontEnd fe2;
    fe2.answers = {c.answer};
    Session window(fe2, 100);
    window.SetLocksBook(true);
    EXPECT_EQ(window.StartUp(book_), c.opens);
    ASSERT_FALSE(fe2.messages.empty());
    EXPECT_EQ(fe2.messages[0].text, BookInUseQuestion(book_));
    EXPECT_EQ(fe2.messages[0].buttons, Buttons::kYesNo);
    if (!c.opens) continue;
    EXPECT_TRUE(window.readOnly());
    EXPECT_EQ(window.book().entryCount(), 1);
    window.SetGameText("g1f3");
    window.ApplyGameLine();
    EXPECT_FALSE(window.SaveBook());
    EXPECT_EQ(fe2.MessageTexts().back(), ReadOnlySaveText(book_));
    EXPECT_FALSE(SaveBookAs(window, (dir_ / "elsewhere.cob").string()));
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere.cob"));
  }
  EXPECT_EQ(Bytes(book_), before);
}

TEST_F(BookLockTest, OpenAndSaveAsRefuseABookInUseAndKeepTheCurrentOne) {
  ASSERT_TRUE(s.StartUp(book_));
  FileLock otherProgram;
  ASSERT_EQ(otherProgram.TryLock(other_), LockOutcome::kLocked);
  const std::string otherBytes = Bytes(other_);
  fe.answers = {Answer::kNo};  // not read-only: another book
  EXPECT_FALSE(OpenOtherBook(s, other_));
  EXPECT_EQ(s.bookPath(), book_);
  EXPECT_TRUE(HeldElsewhere(book_));

  Apply("d2d4");
  fe.messages.clear();
  fe.answers = {Answer::kOk};  // replace the file
  EXPECT_FALSE(SaveBookAs(s, other_));
  ASSERT_FALSE(fe.messages.empty());
  EXPECT_EQ(fe.MessageTexts().back(), BookInUseText(other_) + " The book was not saved.");
  EXPECT_EQ(Bytes(other_), otherBytes);
  EXPECT_EQ(s.bookPath(), book_);
  EXPECT_TRUE(HeldElsewhere(book_));
}

}  // namespace
}  // namespace vbm::test
