/*
 * Tests Starter, which takes a Session from the start window into an open book. Load fills the
 * start window's path from the RecentFile setting and, on a first run, proposes NewBook.cob in the
 * home folder. New creates an empty file and Open loads an existing one; on success each records
 * the path as RecentFile and runs the main window's start-up. On failure they show one message,
 * keep the typed path and record nothing. The fixture points the home override at a folder that
 * does not exist yet, and books are written as 12-byte records.
 */
#include "core/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

class StarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeUniqueTempFolder("vbm-startup-");
    // A home folder that does not exist yet, as on a first run.
    home_ = dir_ / "home";
    // Settings then live in home_, which nothing creates until something is written there.
    SetHomeFolderOverride(home_.string());
  }
  void TearDown() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // n bytes; each whole 12-byte record has a key of its own.
  static void WriteBytes(const fs::path& path, std::size_t n) {
    std::string bytes(n, '\x01');
    // Byte i is 1 + i / 12, so bytes 0 to 11 are 1 and bytes 12 to 23 are 2; n = 36 gives three
    // records filled with 1, 2 and 3.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(1 + i / 12);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path dir_;
  fs::path home_;
  ScriptedFrontEnd fe;
  // Members are built in declaration order, so fe exists before session takes it. The 1000 is the
  // room in entries, as Session small(f, 2) below has room for two.
  Session session{fe, 1000};
  Starter starter;
};

TEST_F(StarterTest, FirstRunProposesTheDefaultBookAndNewCreatesIt) {
  starter.Load(session);
  // When no RecentFile setting exists yet, Load proposes NewBook.cob inside the home folder.
  const std::string proposed = (home_ / "NewBook.cob").string();
  EXPECT_EQ(session.view().start.path, proposed);

  // New creates the proposed file with zero bytes, records it and opens it.
  ASSERT_TRUE(starter.New(session));
  EXPECT_TRUE(fe.messages.empty());
  ASSERT_TRUE(fs::is_regular_file(proposed));
  EXPECT_EQ(fs::file_size(proposed), 0u);
  EXPECT_EQ(ReadSetting("RecentFile", ""), proposed);
  // The main window's start-up has run on the new book.
  EXPECT_EQ(session.bookPath(), proposed);
  EXPECT_TRUE(session.displayUpdatesOn());
  EXPECT_EQ(session.book().entryCount(), 0);
  EXPECT_EQ(session.view().main.listLines.size(), 21u);  // separator and the 20 opening moves
  EXPECT_FALSE(session.busy());
  EXPECT_FALSE(session.view().start.sortFrameVisible);  // New shows no progress frame

  // A fresh session and Starter read the RecentFile that New wrote and propose the same path.
  ScriptedFrontEnd fe2;
  Session next(fe2, 1000);
  Starter().Load(next);
  EXPECT_EQ(next.view().start.path, proposed);
}

TEST_F(StarterTest, OpenRefusesAnythingButAnExistingPlainFile) {
  fs::create_directories(dir_ / "folder");
  WriteBytes(dir_ / "book.cob", 12);
  // An empty path, a missing file, a folder with or without a trailing slash, and a file with a
  // trailing slash all get the same message.
  const std::vector<std::string> paths = {
      "",
      (dir_ / "missing.cob").string(),
      (dir_ / "folder").string(),
      (dir_ / "folder").string() + "/",
      (dir_ / "book.cob").string() + "/",
  };
  for (const std::string& path : paths) {
    // Messages are cleared for each path so every check sees only that attempt's message.
    fe.messages.clear();
    session.SetStartPath(path);
    EXPECT_FALSE(starter.Open(session)) << path;
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"File doesn't exist!"}) << path;
    EXPECT_FALSE(session.view().start.sortFrameVisible) << path;
    EXPECT_EQ(session.view().start.path, path) << "the path stays for editing";
  }
  EXPECT_TRUE(session.bookPath().empty());
  EXPECT_FALSE(fs::exists(home_ / "settings.ini")) << "nothing is remembered";
}

TEST_F(StarterTest, NewRefusesAnExistingFileAndKeepsIt) {
  // New on an existing file shows a message, leaves its 24 bytes untouched and records nothing.
  const fs::path book = dir_ / "book.cob";
  WriteBytes(book, 24);
  session.SetStartPath(book.string());
  EXPECT_FALSE(starter.New(session));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"File already existing!"});
  EXPECT_EQ(fs::file_size(book), 24u);
  EXPECT_TRUE(session.bookPath().empty());
  EXPECT_EQ(ReadSetting("RecentFile", ""), "");
}

TEST_F(StarterTest, NewThatCannotCreateTheFileSaysErrorAndStays) {
  fs::create_directories(dir_ / "folder");
  // Each path fails in a different way, but all of them give the same "Error!" message.
  const std::vector<std::string> paths = {
      (dir_ / "folder").string(),                   // a folder: no plain file, and not creatable
      (dir_ / "new.cob").string() + "/",            // trailing separator
      (dir_ / "no" / "such" / "new.cob").string(),  // missing folders are not made up
  };
  for (const std::string& path : paths) {
    fe.messages.clear();
    session.SetStartPath(path);
    EXPECT_FALSE(starter.New(session)) << path;
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Error!"}) << path;
  }
  // Nothing was created, not even the missing folders, and the existing folder is left alone.
  EXPECT_FALSE(fs::exists(dir_ / "new.cob"));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(session.bookPath().empty());
}

TEST_F(StarterTest, OpenShowsInitialiseLoadsTheBookAndIsProposedNextTime) {
  // A book with one stored move, made through a first run.
  session.SetStartPath((dir_ / "mine.cob").string());
  ASSERT_TRUE(starter.New(session));
  // Stores one move from the list and saves, so the file holds one record.
  session.PlayListMove(0);
  ASSERT_TRUE(session.SaveBook());

  ScriptedFrontEnd fe2;
  Session second(fe2, 1000);
  Starter starter2;
  starter2.Load(second);
  EXPECT_EQ(second.view().start.path, (dir_ / "mine.cob").string());
  bool sawInitialise = false;
  // This hook runs while Open processes events. The eventRuns == 1 check looks only at the first
  // run, when the frame should show "Initialise" and the session should be busy.
  fe2.onProcessEvents = [&] {
    if (fe2.eventRuns == 1) {
      sawInitialise = second.view().start.sortFrameVisible && second.view().start.sortCaption == "Initialise";
      EXPECT_TRUE(second.busy()) << "no other command may start while the book loads";
    }
  };
  ASSERT_TRUE(starter2.Open(second));
  EXPECT_TRUE(sawInitialise);
  EXPECT_TRUE(fe2.messages.empty());
  EXPECT_EQ(second.book().entryCount(), 1);
  EXPECT_EQ(second.unsavedChanges(), 0);
  EXPECT_EQ(second.StatsText(), "Entries: 1\r\nUnsaved: false");
  EXPECT_FALSE(second.busy());
}

TEST_F(StarterTest, OnlyABookOutOfOrderShowsTheSortingFrame) {
  // Each string is one 12-byte record with all bytes equal; one file gets them low then high, the
  // other high then low.
  const std::string high(12, '\x09'), low(12, '\x01');
  for (const bool inOrder : {true, false}) {
    const fs::path book = dir_ / (inOrder ? "sorted.cob" : "unsorted.cob");
    {
      std::ofstream out(book, std::ios::binary);
      out << (inOrder ? low + high : high + low);
    }
    ScriptedFrontEnd loadFe;
    Session loading(loadFe, 1000);
    loading.SetBookPath(book.string());
    // Both files are loaded straight through Session, not Starter. Only the out-of-order file
    // shows the frame, captioned "Sorting 2 entries", and both books end up sorted.
    ASSERT_TRUE(loading.LoadBook());
    EXPECT_EQ(loading.view().start.sortFrameVisible, !inOrder) << book;
    if (!inOrder) {
      EXPECT_EQ(loading.view().start.sortCaption, "Sorting 2 entries");
    }
    EXPECT_TRUE(loading.book().IsSorted());
  }
}

TEST_F(StarterTest, LongPathsComeBackWholeUpTo255Characters) {
  const std::string base = dir_.string() + "/";
  // A short base keeps the folder, which is the base plus 103 characters, well below the total, so
  // a file name still fits. With a 40-character base, the 300 case gives a 143-character folder
  // and a 156-character name.
  ASSERT_LT(base.size(), 100u);
  struct Case {
    std::size_t length;
    std::size_t proposed;
  };
  for (const Case c : {Case{255, 255}, Case{300, 255}}) {
    // Two folder levels keep every name below the 255-byte limit of one name.
    const std::string folder = base + std::string(100, 'd') + std::to_string(c.length);
    fs::create_directories(folder);
    // The name fills the rest: the total length minus the folder and its slash.
    const std::string path = folder + "/" + std::string(c.length - folder.size() - 1, 'b');
    ASSERT_EQ(path.size(), c.length);
    WriteBytes(path, 0);

    ScriptedFrontEnd f;
    Session s(f, 1000);
    s.SetStartPath(path);
    // Open accepts both lengths and records the path.
    ASSERT_TRUE(Starter().Open(s)) << c.length;

    Session next(f, 1000);
    Starter().Load(next);
    // The next Load proposes the whole 255-character path, but only the first 255 characters of
    // the 300-character one.
    EXPECT_EQ(next.view().start.path, path.substr(0, c.proposed)) << c.length;
  }
}

TEST_F(StarterTest, BookThatCannotBeLoadedLeavesOnlyTheStartWindow) {
  ScriptedFrontEnd f;
  Session small(f, 2);  // room for two entries
  const fs::path tooBig = dir_ / "big.cob";
  // Three records, one more than the session has room for.
  WriteBytes(tooBig, 3 * 12);
  small.SetStartPath(tooBig.string());
  // Open fails with one message naming the file, leaves no sort frame and no busy state, and does
  // not change the file.
  EXPECT_FALSE(starter.Open(small));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_NE(f.messages[0].text.find("big.cob"), std::string::npos) << f.messages[0].text;
  EXPECT_FALSE(small.view().start.sortFrameVisible);
  EXPECT_FALSE(small.busy());
  EXPECT_EQ(fs::file_size(tooBig), 36u);

  // The user can go on from the start window with another book.
  const fs::path fits = dir_ / "fits.cob";
  WriteBytes(fits, 2 * 12);
  small.SetStartPath(fits.string());
  // The same session then opens a two-record book, which becomes RecentFile.
  EXPECT_TRUE(starter.Open(small));
  EXPECT_EQ(small.book().entryCount(), 2);
  EXPECT_EQ(ReadSetting("RecentFile", ""), fits.string());
}

}  // namespace
}  // namespace vbm
