// A file replaced whole or not at all: on success the target holds the new bytes and nothing
// else is left beside it; on every failure (no room for the temporary file, a write refused, a
// rename refused, something standing at the target of a no-replace commit, no commit at all) the
// old file stays byte for byte, the temporary file is gone and the reason is the system's.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/unprivileged_user.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old file\n";
const std::string kNew(24'000, 'n');

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AtomicFileTest : public ::testing::Test {
 protected:
  AtomicFileTest() : dir_(test::MakeUniqueTempFolder("vbm-atomic-")) {
    std::ofstream(target(), std::ios::binary) << kOld;
  }
  ~AtomicFileTest() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string target() const { return (dir_ / "file.dat").string(); }

  // What a failure with `expected` harmed or got wrong; "" when the old file is all there is.
  std::string HarmDone(bool committed, int error, int expected) const {
    std::string harm;
    if (committed) harm += "reported success; ";
    if (error != expected) harm += std::string("error \"") + std::strerror(error) + "\"; ";
    if (ReadAll(target()) != kOld) harm += "the old file changed; ";
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "file.dat") harm += "left behind: " + e.path().filename().string() + "; ";
    return harm;
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, ACommitReplacesTheFileWholeAndLeavesNothingElse) {
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(target()));
    EXPECT_EQ(fs::path(file.tempPath()).parent_path(), dir_) << "the temporary file stands beside the target";
    EXPECT_EQ(ReadAll(target()), kOld) << "the target is untouched while the new file is written";
    ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
    ASSERT_TRUE(file.Commit()) << file.reason();
    EXPECT_EQ(file.error(), 0);
  }
  EXPECT_EQ(ReadAll(target()), kNew);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // The one-call form, with a name of the caller's own for the temporary file.
  EXPECT_EQ(WriteFileAtomically(target(), kOld, [&](unsigned n) { return target() + ".mine" + std::to_string(n); }), 0);
  EXPECT_EQ(ReadAll(target()), kOld);
  EXPECT_EQ(HarmDone(false, 0, 0), "");
}

TEST_F(AtomicFileTest, EveryFailureKeepsTheOldFileAndRemovesTheTemporaryOne) {
  struct Case {
    const char* name;
    int expected;
    std::function<bool(AtomicFile&)> run;  // the write and commit; the file is open
  };
  const Case cases[] = {
      {"no commit", 0, [](AtomicFile& f) { return f.Write(kNew.data(), kNew.size()) && false; }},
      {"no-replace commit onto a file", EEXIST,
       [](AtomicFile& f) { return f.Write(kNew.data(), kNew.size()) && f.Commit(AtomicFile::Existing::kKeep); }},
      {"the caller's own write failed", ENOSPC,
       [](AtomicFile& f) {
         f.Fail(ENOSPC);
         return f.Commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool committed = false;
    int error = 0;
    {
      AtomicFile file;
      ASSERT_TRUE(file.Open(target()));
      committed = c.run(file);
      error = file.error();
    }
    EXPECT_EQ(HarmDone(committed, error, c.expected), "");
  }
}

TEST_F(AtomicFileTest, ARefusedRenameRemovesTheTemporaryFile) {
  // A folder with something in it cannot be renamed over.
  const fs::path folder = dir_ / "folder";
  fs::create_directories(folder / "inside");
  AtomicFile file;
  ASSERT_TRUE(file.Open(folder.string()));
  ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
  EXPECT_FALSE(file.Commit());
  EXPECT_TRUE(file.error() == EISDIR || file.error() == ENOTEMPTY) << file.reason();
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  fs::remove_all(folder);
  EXPECT_EQ(HarmDone(false, 0, 0), "");
}

TEST_F(AtomicFileTest, AWriteBeyondTheFileSizeLimitFails) {
  const std::string harm = test::RunInChild([this] {
    // Ignored, the signal becomes the error EFBIG of the write.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 16'000;  // the new file needs 24,000 bytes
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the file-size limit");
    AtomicFile file;
    if (!file.Open(target())) return "cannot open: " + file.reason();
    const bool written = file.Write(kNew.data(), kNew.size());
    const bool committed = file.Commit();
    std::string harm = HarmDone(committed, file.error(), EFBIG);
    if (written) harm += "the write reported success; ";
    // The one-call form alike.
    const int error = WriteFileAtomically(target(), kNew);
    return harm + HarmDone(false, error, EFBIG);
  });
  EXPECT_EQ(harm, "");
}

TEST_F(AtomicFileTest, AFolderThatCannotBeWrittenRefusesTheOpen) {
  const auto user = test::UnprivilegedUser();
  if (!user) GTEST_SKIP() << "no unprivileged user to be";
  // Everyone may read the folder and the file; only root may write the folder.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  fs::permissions(target(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read | fs::perms::others_write);
  const std::string harm = test::RunInChild([&] {
    if (!test::BecomeUser(*user)) return std::string("cannot become the unprivileged user");
    AtomicFile file;
    const bool opened = file.Open(target());
    std::string harm = HarmDone(opened, file.error(), EACCES);
    if (file.Write(kNew.data(), kNew.size())) harm += "a write without a file reported success; ";
    if (file.Commit()) harm += "a commit without a file reported success; ";
    return harm + HarmDone(false, WriteFileAtomically(target(), kNew), EACCES);
  });
  EXPECT_EQ(harm, "");
}

}  // namespace
}  // namespace vbm
