// The PGN window when reading or merging throws (an allocation that fails, say): the message box
// says what went wrong, the buffer starts over and the session takes the next command.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "import/pgn/pgn_test_support.h"
#include "import/pgn/pgn_window_model.h"

namespace vbm::walktest {
namespace {

class PgnWindowFailureTest : public PgnFixture {
 protected:
  PgnWindowFailureTest() {
    WriteBytes(folder.File("games.pgn"), ManyGames(40));
    window.Open();
    window.SetPath(folder.File("games.pgn"));
  }
  // The window's first show of a progress line `step` and not `except` throws, once.
  void FailAt(const std::string& step, const std::string& except = "") {
    window.changed = [this, step, except] {
      const std::string& line = window.state.progress;
      if (thrown_ || !line.starts_with(step) || line == except) return;
      thrown_ = true;
      throw std::bad_alloc();
    };
  }

  PgnWindowModel window{s};
  bool thrown_ = false;
};

TEST_F(PgnWindowFailureTest, AFailedReadingIsShownAndTheBufferStartsOver) {
  window.AddFilePressed();
  ASSERT_GT(window.buffer().size(), 0);
  // The second file fails once its games are in the buffer (the first file's last line cleared,
  // so that it is the reading's own).
  window.state.progress.clear();
  FailAt("Progress:\n   Step 1/2: 100%");
  window.AddFilePressed();
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{std::string("ERROR: ") + std::bad_alloc().what()});
  EXPECT_EQ(window.buffer().size(), 0);
  EXPECT_TRUE(window.state.fileList.empty());
  EXPECT_FALSE(window.state.enabled.run);
  EXPECT_TRUE(window.state.enabled.addFile);
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancellable());

  // The same file read again goes through to the book.
  window.AddFilePressed();
  ASSERT_EQ(window.state.fileList.size(), 1u);
  EXPECT_EQ(window.state.fileList[0], folder.File("games.pgn") + "  (40 games)");
  window.RunPressed();  // Continue
  window.RunPressed();  // Add to Book
  EXPECT_TRUE(window.state.closed);
  EXPECT_EQ(fe.MessageTexts().size(), 1u);
}

TEST_F(PgnWindowFailureTest, AFailedMergeIsShownClosesTheWindowAndTheNextImportRuns) {
  window.AddFilePressed();
  const auto read = window.buffer().size();
  window.RunPressed();  // Continue
  // The merge shows 0% before its walk, then how far the walk got.
  FailAt("Progress:\n   Step 2/2: ", "Progress:\n   Step 2/2: 0%");
  window.RunPressed();  // Add to Book
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{std::string("ERROR: ") + std::bad_alloc().what()});
  EXPECT_TRUE(window.state.closed);
  EXPECT_EQ(window.buffer().size(), 0);
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancellable());
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_EQ(s.gameLine(), "");

  // The window opened again reads and merges as usual.
  PgnWindowModel again(s);
  again.Open();
  again.SetPath(folder.File("games.pgn"));
  again.AddFilePressed();
  EXPECT_EQ(again.buffer().size(), read);
  again.RunPressed();
  again.RunPressed();
  EXPECT_TRUE(again.state.closed);
  EXPECT_EQ(fe.MessageTexts().size(), 1u);
  EXPECT_NE(s.view().analysis.text.find("PGN import: 40 games read"), std::string::npos);
}

}  // namespace
}  // namespace vbm::walktest
