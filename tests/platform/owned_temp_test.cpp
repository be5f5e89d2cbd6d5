// Temporary files and folders a process owns: locked while they live, gone with their object,
// and, left by a process killed outright, removed by the next sweep for their names, which takes
// only what no live process holds.
#include "platform/owned_temp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh folder under a unique name, and the fixture removes that folder
// with everything in it when the test ends.
class OwnedTempTest : public ::testing::Test {
 protected:
  OwnedTempTest() : dir_(MakeUniqueTempFolder("vbm-owned-")) {}
  ~OwnedTempTest() override {
    std::error_code ec;
    // The error_code form of remove_all keeps the destructor from throwing when the folder cannot
    // be removed, and any failure is ignored.
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A second, separate lock object probes the path, so the result reads kBusy only while some
  // other holder keeps it locked. Both kLocked and kFailed (for example, a missing path) count as
  // not busy.
  static bool Busy(const std::string& path) {
    FileLock probe;
    return probe.TryLock(path) == LockOutcome::kBusy;
  }

  fs::path dir_;
};

TEST_F(OwnedTempTest, ALockRefusesEveryOtherHolderUntilItIsLetGo) {
  FileLock first;
  ASSERT_EQ(first.CreateLocked(Path("a")), LockOutcome::kLocked);
  FileLock second;
  EXPECT_EQ(second.TryLock(Path("a")), LockOutcome::kBusy);
  EXPECT_EQ(second.CreateLocked(Path("a")), LockOutcome::kFailed) << "the name is taken";
  FileLock moved = std::move(first);
  EXPECT_EQ(second.TryLock(Path("a")), LockOutcome::kBusy) << "a moved lock is still held";
  moved.Release();
  EXPECT_EQ(second.TryLock(Path("a")), LockOutcome::kLocked);
  // TryLock does not create the file, so a name that does not exist gives kFailed rather than a
  // new lock.
  EXPECT_EQ(FileLock().TryLock(Path("missing")), LockOutcome::kFailed);
}

TEST_F(OwnedTempTest, AnOwnedFileOrFolderIsLockedAndGoesWithItsObjectUnlessRenamed) {
  std::string file;
  std::string folder;
  {
    OwnedTempFile temp;
    // Create calls the name maker with attempt numbers, and here attempt n gives f-n. That is how
    // the later block can show that an existing f-0 pushes the choice to f-1.
    ASSERT_TRUE(temp.Create([&](unsigned attempt) { return Path("f-" + std::to_string(attempt)); }));
    OwnedTempFolder spill;
    ASSERT_TRUE(spill.Create(dir_.string(), "spill-"));
    file = temp.path();
    folder = spill.path();
    // A file placed inside the folder shows that the folder goes even when it is not empty.
    std::ofstream(folder + "/run-0.part") << "x";
    EXPECT_TRUE(Busy(file));
    EXPECT_TRUE(Busy(folder));
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));

  OwnedTempFile taken;
  std::ofstream(Path("f-0")) << "someone else's";
  ASSERT_TRUE(taken.Create([&](unsigned attempt) { return Path("f-" + std::to_string(attempt)); }));
  EXPECT_EQ(taken.path(), Path("f-1")) << "an existing name is never reused";
  // After std::rename, Renamed and TakeLock move the lock out to the caller, so the renamed file
  // stays locked, and the later Remove deletes neither the final name nor the stranger's f-0.
  ASSERT_EQ(std::rename(taken.path().c_str(), Path("final").c_str()), 0);
  taken.Renamed();
  FileLock kept = taken.TakeLock();
  EXPECT_TRUE(Busy(Path("final"))) << "the lock goes with the renamed file";
  taken.Remove();
  EXPECT_TRUE(fs::exists(Path("final")));
  EXPECT_TRUE(fs::exists(Path("f-0")));
}

// A child makes a file and a folder and is killed outright: they stay, unlocked, and the sweep
// removes them. What a live holder locks, what the sweep's names do not match, the other kind and
// links stay.
TEST_F(OwnedTempTest, TheSweepRemovesOnlyTheLeftoversOfKilledProcesses) {
  int ready[2];
  // The pipe lets the parent wait until the child has made both objects, so the kill never lands
  // before they exist.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The objects are made with new and never freed, so they are still alive when SIGKILL ends the
    // child.
    auto* file = new OwnedTempFile;
    auto* folder = new OwnedTempFolder;
    const bool made =
        file->Create([&](unsigned) { return Path("x.tmp-killed"); }) && folder->Create(dir_.string(), "x.tmp-dir");
    [[maybe_unused]] const ssize_t n = ::write(ready[1], made ? "1" : "0", 1);
    ::pause();
    ::_exit(0);
  }
  char made = '0';
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // This is checked only after the child has been killed and reaped, so a failed creation never
  // leaves a paused child behind.
  ASSERT_EQ(made, '1');

  // x.tmp-free matches the name test but has no holder, x.tmp-live matches but is about to be
  // locked, and y.tmp-free does not match at all.
  for (const char* name : {"x.tmp-free", "x.tmp-live", "y.tmp-free"}) std::ofstream(Path(name)) << "x";
  fs::create_directory(Path("x.tmp-livedir"));
  // The link's own name matches the name test while its target does not, and the sweep must leave
  // the link itself in place.
  fs::create_symlink(Path("y.tmp-free"), Path("x.tmp-link"));
  FileLock live;
  FileLock liveDir;
  ASSERT_EQ(live.TryLock(Path("x.tmp-live")), LockOutcome::kLocked);
  ASSERT_EQ(liveDir.TryLock(Path("x.tmp-livedir")), LockOutcome::kLocked);
  const auto matches = [](std::string_view name) { return name.starts_with("x.tmp-"); };

  RemoveLeftovers(dir_.string(), matches, LeftoverKind::kFile);
  EXPECT_FALSE(fs::exists(Path("x.tmp-killed")));
  EXPECT_FALSE(fs::exists(Path("x.tmp-free")));
  EXPECT_TRUE(fs::exists(Path("x.tmp-live")));
  EXPECT_TRUE(fs::exists(Path("y.tmp-free")));
  EXPECT_TRUE(fs::is_symlink(Path("x.tmp-link")));
  // Real folders (not links) are counted here: the killed child's folder and x.tmp-livedir are
  // expected.
  std::vector<std::string> folders;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path().filename().string());
  }
  ASSERT_EQ(folders.size(), 2u) << "the files' sweep leaves folders alone";

  // The folder sweep must take only the killed child's folder and keep the locked one.
  RemoveLeftovers(dir_.string(), matches, LeftoverKind::kFolder);
  EXPECT_TRUE(fs::exists(Path("x.tmp-livedir")));
  for (const std::string& name : folders) {
    EXPECT_EQ(fs::exists(Path(name)), name == "x.tmp-livedir") << name;
  }
  // Files are left alone by the folder sweep.
  EXPECT_TRUE(fs::exists(Path("x.tmp-live")));
}

}  // namespace
}  // namespace vbm::test
