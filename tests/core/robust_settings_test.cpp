// Garbage in settings.ini and settings that are no plain file.
// The sanitizer build catches out-of-bounds access and undefined behaviour; the checks here catch
// wrong results and changes a refusal must not make. Fixed seeds make every run the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "core/settings.h"
#include "platform/paths.h"
#include "support/random_input.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

class RobustSettingsTest : public ::testing::Test {
 protected:
  RobustSettingsTest() : folder_(MakeUniqueTempFolder("vbm_robust_settings_")) {}
  ~RobustSettingsTest() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path folder_;
};

// ---- settings.ini -------------------------------------------------------------------------

TEST_F(RobustSettingsTest, GarbageSettingsGiveShortValuesAndStillTakeAWrite) {
  SetHomeFolderOverride(folder_.string());
  Random r(1012);
  const std::string path = SettingsPath();
  for (int i = 0; i < 150; ++i) {
    std::string garbage;
    for (int n = r.Int(0, 12); n > 0; --n) {
      switch (r.Int(0, 3)) {
        case 0: garbage += "[" + r.Text("VodirozBookManager ]", 22) + "]"; break;
        case 1: garbage += r.Text("RecentFileEnginePath= \t", 20) + "=" + r.Text("abc /\\ \t\r", 300); break;
        default: garbage += r.Text("[]=;# \t\rabcRecentFile", 40); break;
      }
      garbage += r.Chance(80) ? "\n" : "\r\n";
    }
    Write(path, garbage);
    const std::string value = ReadSetting("RecentFile", "fallback \t");
    EXPECT_LE(value.size(), 255u);
    if (!value.empty()) {
      EXPECT_TRUE(value.back() != ' ' && value.back() != '\t' && value.back() != '\r') << value;
    }

    // A value written into the garbage is the one read back.
    std::string written = "/books/" + r.Text("abcdefgh_-. 0123456789", 60);
    while (!written.empty() && written.back() == ' ') written.pop_back();
    written.erase(
        std::remove_if(written.begin(), written.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
        written.end());
    WriteSetting("RecentFile", written);
    const std::string expected = std::string(std::string_view(written).substr(0, 255));
    std::string_view trimmed = expected;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    EXPECT_EQ(ReadSetting("RecentFile", "fallback"), trimmed);
  }
}

TEST_F(RobustSettingsTest, SettingsThatAreNoPlainFileGiveTheFallbackWithoutBlocking) {
  SetHomeFolderOverride(folder_.string());
  const std::string path = SettingsPath();

  fs::create_directory(path);
  EXPECT_EQ(ReadSetting("RecentFile", "fallback"), "fallback");
  fs::remove(path);

  // A named pipe with no writer: opening it to read would wait for one for ever. A watcher plays
  // the writer when it sees a reader waiting, so a fault shows as a failure, not as a hang.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::atomic<bool> readerWaited{false};
  std::thread watcher([&] {
    while (!done) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        readerWaited = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::string value = ReadSetting("RecentFile", "fallback");
  done = true;
  watcher.join();
  EXPECT_EQ(value, "fallback");
  EXPECT_FALSE(readerWaited);
}

}  // namespace
}  // namespace vbm::test
