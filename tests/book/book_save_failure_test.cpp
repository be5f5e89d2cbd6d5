// A save whose write, fsync or close fails: the old book stays byte for byte, the temporary file
// goes, the unsaved changes are kept and the message gives the system's reason. The write fails
// for real at the file-size limit (in a child, the limit being the process's own); fsync and close
// only fail on full or remote file systems, so this file puts itself in front of them and fails
// them on request for the save's temporary file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "support/book_builders.h"
#include "support/child_process.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace {

// The error the next fsync or close of a save's temporary file returns; 0 for none.
std::atomic<int> failFsyncWith{0};
std::atomic<int> failCloseWith{0};

bool IsSaveTempFile(int fd) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return std::strstr(target, vbm::kSaveTempInfix) != nullptr;
}

}  // namespace

// Every fsync and close of this test program goes through these two; they pass straight to the
// system unless a failure was asked for and the descriptor is a save's temporary file.
extern "C" int fsync(int fd) {
  const int err = failFsyncWith.load();
  if (err != 0 && IsSaveTempFile(fd)) {
    failFsyncWith = 0;
    errno = err;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd) {
  const int err = failCloseWith.load();
  if (err != 0 && IsSaveTempFile(fd)) {
    failCloseWith = 0;
    // As a late write error is reported: the descriptor is gone all the same.
    ::syscall(SYS_close, fd);
    errno = err;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_close, fd));
}

namespace vbm {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BookSaveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeUniqueTempFolder("vbm-save-failure-");
    // The book on disk: 1000 records; the book in memory: 2000 other ones, 3 changes unsaved.
    Book old(1000);
    old.BeginBatch();
    for (std::uint64_t i = 0; i < 1000; ++i) old.Insert(test::KeyFromNumber(2 * i + 1), 0);
    old.EndBatch();
    std::string error;
    ASSERT_TRUE(SaveBookFile(path(), old, error)) << error;
    oldBytes_ = ReadAll(path());
    ASSERT_EQ(oldBytes_.size(), 12'000u);
    WriteOldBook();
    book_.BeginBatch();
    for (std::uint64_t i = 0; i < 2000; ++i) book_.Insert(test::KeyFromNumber(2 * i), 0);
    book_.EndBatch();
  }
  void TearDown() override {
    failFsyncWith = 0;
    failCloseWith = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path() const { return (dir_ / "book.cob").string(); }
  void WriteOldBook() const {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << oldBytes_;
  }

  // What differs from a failed save that harmed nothing; "" when all is as it should be.
  std::string HarmDone(bool saved, const std::string& error, const std::string& reason) const {
    std::string harm;
    if (saved) harm += "the save reported success; ";
    if (error.rfind("Couldn't save the book file: " + path() + "\r\n" + reason, 0) != 0)
      harm += "message \"" + error + "\"; ";
    if (ReadAll(path()) != oldBytes_) harm += "the old book changed; ";
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "book.cob") harm += "left behind: " + e.path().filename().string() + "; ";
    return harm;
  }

  fs::path dir_;
  std::string oldBytes_;
  Book book_{4000};
};

TEST_F(BookSaveFailureTest, WriteBeyondTheFileSizeLimit) {
  const std::string harm = test::RunInChild([this] {
    // Ignored, the signal becomes the error EFBIG of the write, as in both programs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16'000;  // the new book needs 24,000 bytes
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the file-size limit");
    std::string error;
    const bool saved = SaveBookFile(path(), book_, error);
    return HarmDone(saved, error, std::strerror(EFBIG));
  });
  EXPECT_EQ(harm, "");
  EXPECT_TRUE(ReadAll(path()) == oldBytes_) << "the old book changed";
}

TEST_F(BookSaveFailureTest, FsyncOrCloseFailing) {
  struct Case {
    const char* call;
    std::atomic<int>& failure;
    int err;
  };
  for (const Case& c : {Case{"fsync", failFsyncWith, ENOSPC}, Case{"fsync", failFsyncWith, EIO},
                        Case{"close", failCloseWith, EDQUOT}, Case{"close", failCloseWith, EIO}}) {
    SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.err));
    // Each case from the same start, so that one wrongly successful save cannot mask the next.
    WriteOldBook();
    c.failure = c.err;
    std::string error;
    const bool saved = SaveBookFile(path(), book_, error);
    EXPECT_EQ(c.failure.load(), 0) << "the save never called " << c.call;
    EXPECT_EQ(HarmDone(saved, error, std::strerror(c.err)), "");
    c.failure = 0;
  }
  // With nothing failing the same book saves, so the failures above were the calls'.
  std::string error;
  ASSERT_TRUE(SaveBookFile(path(), book_, error)) << error;
  EXPECT_EQ(ReadAll(path()).size(), 24'000u);
}

// The session keeps its count of unsaved changes through a failed save and clears it on a good one.
class SessionSaveFailureTest : public test::SessionFixture {
 protected:
  ~SessionSaveFailureTest() override {
    failFsyncWith = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_ = test::MakeUniqueTempFolder("vbm-session-save-failure-");
};

TEST_F(SessionSaveFailureTest, AFailedSaveKeepsTheChangesUnsaved) {
  s.SetBookPath((dir_ / "book.cob").string());
  Apply("e2e4 e7e5");
  const auto changes = s.unsavedChanges();
  ASSERT_GT(changes, 0);
  failFsyncWith = EIO;
  EXPECT_FALSE(s.SaveBook());
  EXPECT_EQ(s.unsavedChanges(), changes);
  EXPECT_NE(s.StatsText().find("Unsaved: true"), std::string::npos);
  EXPECT_TRUE(s.SaveBook());
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_NE(s.StatsText().find("Unsaved: false"), std::string::npos);
}

}  // namespace
}  // namespace vbm
