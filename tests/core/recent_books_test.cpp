// The five recent books in settings.ini and the placement of the main window.
#include "core/recent_books.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/startup.h"
#include "core/window_placement.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// WithRecentBook works on a list and a path alone, without touching settings, so each case checks
// the ordering rule by itself.
TEST(RecentBooks, TheNewPathGoesFirstOnceAndTheListKeepsFive) {
  struct Case {
    Paths before;
    std::string path;
    Paths after;
  };
  // In the last case the empty path is dropped like the empty entry, and of the two "a" entries
  // only the first stays.
  const Case cases[] = {
      {{}, "a", {"a"}},
      {{"a", "b"}, "c", {"c", "a", "b"}},
      {{"a", "b", "c"}, "b", {"b", "a", "c"}},  // opened again: moves to the top
      {{"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
      {{"a", "", "a", "b"}, "", {"a", "b"}},  // empty and repeated entries of a hand-edited file go
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithRecentBook(c.before, c.path), c.after);
  }
}

// Each test gets a fresh home folder, so settings.ini starts absent and ReadSetting sees only what
// the test wrote.
class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeUniqueTempFolder("vbm-recent-");
    SetHomeFolderOverride(dir_.string());
  }
  void TearDown() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Book(const std::string& name) {
    const std::string path = (dir_ / name).string();
    // The temporary stream creates an empty file and closes at the end of the statement, so Open
    // finds a file there.
    std::ofstream(path, std::ios::binary).flush();
    return path;
  }

  fs::path dir_;
};

TEST_F(SettingsFolderTest, RecentFileStaysTheNewestAndTheOthersFollowIt) {
  // Six distinct paths push /b/1.cob out of the five places; the final /b/3.cob moves back to the
  // top instead of being listed twice.
  for (const char* p : {"/b/1.cob", "/b/2.cob", "/b/3.cob", "/b/4.cob", "/b/5.cob", "/b/6.cob", "/b/3.cob"}) {
    RememberRecentBook(p);
  }
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/b/3.cob");
  EXPECT_EQ(ReadRecentBooks(), (Paths{"/b/3.cob", "/b/6.cob", "/b/5.cob", "/b/4.cob", "/b/2.cob"}));
  EXPECT_EQ(ReadSetting("RecentFile5", ""), "/b/2.cob");
}

TEST_F(SettingsFolderTest, OpenAndNewRememberTheBookAndTheStartWindowListsThem) {
  ScriptedFrontEnd fe;
  const std::string first = Book("first.cob");
  // second.cob is never created, so New gets a path with no file there.
  const std::string second = (dir_ / "second.cob").string();
  {
    // Each session lives in its own block and is gone before the next one reads the settings.
    Session session(fe, 100);
    session.SetStartPath(first);
    ASSERT_TRUE(Starter().Open(session));
  }
  {
    Session session(fe, 100);
    session.SetStartPath(second);
    ASSERT_TRUE(Starter().New(session));
  }
  Session next(fe, 100);
  Starter().Load(next);
  // Load puts the newest book in the path box and lists all remembered books, newest first.
  EXPECT_EQ(next.view().start.path, second);
  EXPECT_EQ(next.view().start.recentPaths, (Paths{second, first}));
  EXPECT_TRUE(fe.messages.empty());
  // Only the keys in use are written.
  EXPECT_EQ(ReadSetting("RecentFile3", "unset"), "unset");
}

TEST(WindowPlacement, TextRoundTripAndRefusals) {
  const WindowPlacement p{-20, 35, 1280, 900, true};
  // Fields are x, y, width, height and the flag as 0 or 1; reading also accepts extra spaces.
  EXPECT_EQ(PlacementToText(p), "-20 35 1280 900 1");
  EXPECT_EQ(PlacementFromText("-20 35 1280 900 1"), p);
  EXPECT_EQ(PlacementFromText(" 0  0 800 600 0 "), (WindowPlacement{0, 0, 800, 600, false}));
  // Refused: a wrong field count, zero width, negative height, a flag other than 0 or 1, letters,
  // a fraction, a trailing suffix and out-of-range numbers.
  for (const char* bad : {"", "1 2 3 4", "1 2 3 4 0 5", "1 2 0 600 0", "1 2 800 -5 0", "1 2 800 600 2", "a b c d e",
                          "1.5 2 800 600 0", "1 2 800 600 0x", "1 2 999999 600 0", "99999999999 0 800 600 0"}) {
    EXPECT_FALSE(PlacementFromText(bad)) << bad;
  }
}

TEST_F(SettingsFolderTest, PlacementIsKeptBesideTheRecentBooks) {
  // A fresh settings folder holds no placement yet.
  EXPECT_FALSE(ReadWindowPlacement());
  RememberRecentBook("/b/1.cob");
  WriteWindowPlacement({10, 20, 900, 700, false});
  EXPECT_EQ(ReadWindowPlacement(), (WindowPlacement{10, 20, 900, 700, false}));
  // Writing the placement leaves the recent-book key as it was.
  EXPECT_EQ(ReadSetting("RecentFile", ""), "/b/1.cob");
}

}  // namespace
}  // namespace vbm
