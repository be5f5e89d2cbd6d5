/*
 * Tests the settings functions: folder resolution for configuration and data, reading and writing
 * keys in the [VodirozBookManager] section of settings.ini, and FileExists. The fixture points the
 * home folder override at a fresh temporary folder in SetUp, so SettingsPath names settings.ini
 * inside that folder. TearDown clears the override with an empty string and deletes the folder.
 * The folder tests run without the fixture: they set VBM_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
 * HOME through ScopedEnv and clear the override themselves.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
 public:
  // The old value is read before the variable is changed, and a null value unsets the variable
  // rather than setting it to empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // A later setenv may overwrite the string that getenv returns, so it is copied into old_
    // rather than kept as a pointer.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the value seen at construction, or unsets the variable if it was absent then, so one
  // case's environment does not leak into the next.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so that exactly one object puts each variable back.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as the string literals used
  // here do.
  const char* name_;
  // Empty when the variable was unset at construction.
  std::optional<std::string> old_;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeUniqueTempFolder("vbm-settings-");
    SetHomeFolderOverride(dir_.string());
  }
  void TearDown() override {
    // An empty override means no override, so later tests resolve the folders from the environment
    // again.
    SetHomeFolderOverride("");
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void WriteIni(const std::string& text) {
    // The file is opened binary and truncating, so the exact bytes replace whatever it held,
    // including \r\n line ends and a missing final newline.
    std::ofstream out(dir_ / "settings.ini", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string ReadIni() const {
    std::ifstream in(dir_ / "settings.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

// With no settings.ini at all, reading returns whatever fallback is passed, whether it is empty or
// not.
TEST_F(SettingsTest, MissingFileOrKeyGivesTheFallback) {
  EXPECT_EQ(SettingsPath(), (dir_ / "settings.ini").string());
  EXPECT_EQ(ReadSetting("RecentFile", ""), "");
  EXPECT_EQ(ReadSetting("RecentFile", "/default.cob"), "/default.cob");
  EXPECT_FALSE(fs::exists(dir_ / "settings.ini")) << "reading creates nothing";
}

TEST_F(SettingsTest, ReadsOnlyTheKeyInTheProgramSection) {
  struct Case {
    const char* ini;
    const char* expected;
  };
  // Each case traces one rule. In the second case, \r\n line ends and the spaces around '=' and at
  // the end are dropped while the inner space stays, giving "/books/a b.cob". A key that comes
  // before any section, or that sits in another section, is ignored. RecentFileX and XRecentFile
  // do not match. An empty value returns "" rather than the fallback.
  const Case cases[] = {
      {"[VodirozBookManager]\nRecentFile=/books/a.cob\n", "/books/a.cob"},
      {"[VodirozBookManager]\r\nRecentFile = /books/a b.cob   \r\nEnginePath=/e\r\n", "/books/a b.cob"},
      {"; comment\n[Other]\nRecentFile=/wrong\n[VodirozBookManager]\nEnginePath=/e\nRecentFile=/right\n", "/right"},
      {"RecentFile=/outside\n[VodirozBookManager]\nEnginePath=/e\n", "fallback"},
      {"[Other]\nRecentFile=/wrong\n", "fallback"},
      {"[VodirozBookManager]\nRecentFileX=/x\nXRecentFile=/y\n", "fallback"},
      {"[VodirozBookManager]\nRecentFile=\n", ""},
      {"", "fallback"},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    EXPECT_EQ(ReadSetting("RecentFile", "fallback"), c.expected) << c.ini;
  }
}

TEST_F(SettingsTest, WriteThenReadReplacesTheValue) {
  WriteSetting("RecentFile", "/books/first.cob");
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/books/first.cob");
  WriteSetting("RecentFile", "/books/second.cob");
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/books/second.cob");
  // After two writes the file holds only the section header and one key line, so a write replaces
  // the value in place instead of appending another line.
  EXPECT_EQ(ReadIni(), "[VodirozBookManager]\nRecentFile=/books/second.cob\n");
}

TEST_F(SettingsTest, WriteKeepsOtherKeysSectionsAndComments) {
  // The new key goes after the last key of the program's section, before the blank line that
  // precedes [Last], and every other byte comes back unchanged.
  WriteIni("; my settings\n[Other]\nRecentFile=/other\n\n[VodirozBookManager]\nEnginePath=/engines/e\n\n[Last]\nx=1\n");
  WriteSetting("RecentFile", "/books/b.cob");
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/books/b.cob");
  EXPECT_EQ(ReadSetting("EnginePath", ""), "/engines/e");
  EXPECT_EQ(
      ReadIni(),
      "; my "
      "settings\n[Other]\nRecentFile=/other\n\n[VodirozBookManager]\nEnginePath=/engines/e\nRecentFile=/books/b.cob\n\n"
      "[Last]\nx=1\n");

  // This file lacks both a final newline and the program's section, so the write ends the last
  // line, adds a blank line, then the new section and its key.
  WriteIni("[Other]\ny=2");
  WriteSetting("RecentFile", "/r");
  EXPECT_EQ(ReadIni(), "[Other]\ny=2\n\n[VodirozBookManager]\nRecentFile=/r\n");
}

TEST_F(SettingsTest, ValuesComeBackCutTo255Characters) {
  const std::string exact(255, 'a');
  WriteSetting("RecentFile", exact);
  EXPECT_EQ(ReadSetting("RecentFile", ""), exact);

  // The value is 300 characters long. Reading returns its first 255, that is 254 'b' and one 'c',
  // while the file keeps all 300.
  const std::string longer = std::string(254, 'b') + std::string(46, 'c');
  WriteSetting("RecentFile", longer);
  EXPECT_EQ(ReadSetting("RecentFile", ""), longer.substr(0, 255));
  EXPECT_NE(ReadIni().find(longer), std::string::npos) << "the file keeps the whole value";
}

TEST_F(SettingsTest, LineBreaksInAValueCannotAddLines) {
  // The value read back stops at the first line break, and the text after it does not produce an
  // EnginePath key.
  WriteSetting("RecentFile", "/a.cob\n[VodirozBookManager]\nEnginePath=/evil");
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/a.cob");
  EXPECT_EQ(ReadSetting("EnginePath", "none"), "none");
}

TEST_F(SettingsTest, WriteCreatesTheFolder) {
  const fs::path nested = dir_ / "a" / "b";
  // Two levels of folders that do not exist yet.
  SetHomeFolderOverride(nested.string());
  WriteSetting("RecentFile", "/x.cob");
  EXPECT_TRUE(fs::is_regular_file(nested / "settings.ini"));
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/x.cob");
  // After the write the folder holds exactly one entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST(SettingsFolders, ResolveFromOverrideEnvironmentAndHome) {
  struct Case {
    const char* override;
    const char* vbmHome;
    const char* xdgConfig;
    const char* xdgData;
    const char* home;
    const char* config;
    const char* data;
  };
  // The cases show the order of precedence: the override beats VBM_HOME, VBM_HOME beats the XDG
  // variables, and those beat HOME. A trailing slash is dropped, so "/dat/" gives
  // "/dat/VodirozBookManager". A relative or empty XDG value falls back to the HOME-based folder.
  // With VBM_HOME or the override set, config and data are the same folder.
  const Case cases[] = {
      {"", nullptr, nullptr, nullptr, "/home/u", "/home/u/.config/VodirozBookManager",
       "/home/u/.local/share/VodirozBookManager"},
      {"", nullptr, "/cfg", "/dat/", "/home/u", "/cfg/VodirozBookManager", "/dat/VodirozBookManager"},
      {"", nullptr, "relative", "", "/home/u", "/home/u/.config/VodirozBookManager",
       "/home/u/.local/share/VodirozBookManager"},
      {"", "/portable/", "/cfg", "/dat", "/home/u", "/portable", "/portable"},
      {"/mine/", "/portable", "/cfg", "/dat", "/home/u", "/mine", "/mine"},
  };
  for (const Case& c : cases) {
    // These are declared inside the loop, so each case's four variables are put back at the end of
    // its iteration; nullptr unsets a variable.
    ScopedEnv vbmHome("VBM_HOME", c.vbmHome);
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", c.xdgConfig);
    ScopedEnv xdgData("XDG_DATA_HOME", c.xdgData);
    ScopedEnv home("HOME", c.home);
    SetHomeFolderOverride(c.override);
    EXPECT_EQ(ConfigFolder(), c.config);
    EXPECT_EQ(DataFolder(), c.data);
    EXPECT_EQ(SettingsPath(), std::string(c.config) + "/settings.ini");
  }
  // There is no fixture here, so the override is cleared by hand.
  SetHomeFolderOverride("");
}

TEST(SettingsFolders, WithoutHomeTheCurrentFolderServes) {
  ScopedEnv vbmHome("VBM_HOME", nullptr);
  ScopedEnv xdgConfig("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  SetHomeFolderOverride("");
  // With HOME unset, the current working folder takes its place under .config.
  EXPECT_EQ(ConfigFolder(), (fs::current_path() / ".config" / "VodirozBookManager").string());
}

TEST_F(SettingsTest, FileExistsOnlyForPlainFiles) {
  { std::ofstream(dir_ / "book.cob") << "x"; }
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "book.cob", dir_ / "link.cob");
  fs::create_symlink(dir_ / "folder", dir_ / "link-folder");
  fs::create_symlink(dir_ / "gone.cob", dir_ / "dangling.cob");
  struct Case {
    std::string path;
    bool exists;
  };
  // Only a regular file, or a symlink to one, counts. An empty path, a trailing slash, a folder, a
  // link to a folder and a link to a missing target all give false.
  const Case cases[] = {
      {"", false},
      {(dir_ / "book.cob").string(), true},
      {(dir_ / "book.cob").string() + "/", false},
      {(dir_ / "folder").string(), false},
      {(dir_ / "folder").string() + "/", false},
      {(dir_ / "missing.cob").string(), false},
      {(dir_ / "link.cob").string(), true},
      {(dir_ / "link-folder").string(), false},
      {(dir_ / "dangling.cob").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << "'" << c.path << "'";
}

}  // namespace
}  // namespace vbm
