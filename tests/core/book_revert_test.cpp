// Book > Revert to Saved: the book file's entries come back, changes in memory are dropped, and
// nothing is lost when the user cancels or the file is gone.
#include "core/book_revert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "book/book_file.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

class RevertTest : public SessionFixture {
 protected:
  RevertTest() {
    dir_ = MakeUniqueTempFolder("vbm-revert-");
    s.SetBookPath((dir_ / "book.cob").string());
    Apply("e2e4 e7e5");
    s.run().writableBook()[EntryOfMoveAfter("e2e4", "e7e5")].weight = 7;
    EXPECT_TRUE(s.SaveBook());
    saved_ = Snapshot(s.book());
    ReadStart();
  }
  ~RevertTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::int32_t EntryOfMoveAfter(std::string_view line, std::string_view move) {
    Apply(line);
    const std::int32_t i = EntryOfMove(s, Sq(move.substr(0, 2)), Sq(move.substr(2, 2)));
    EXPECT_GE(i, 0);
    return i;
  }
  void ReadStart() {
    s.SetFenText(std::string(kStartFen));
    s.ReadFenClicked();
  }

  std::filesystem::path dir_;
  std::vector<RawEntry> saved_;
};

TEST_F(RevertTest, AfterConfirmingTheFilesEntriesAreBackAndNothingIsUnsaved) {
  Apply("d2d4 d7d5");
  s.run().writableBook()[EntryOfMoveAfter("e2e4", "e7e5")].weight = 99;
  s.SetBoardFlipped(true);
  fe.answers.push_back(Answer::kOk);
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kReverted);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kRevertQuestion});
  EXPECT_EQ(Snapshot(s.book()), saved_);
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_EQ(s.currentEntry(), -1);
  // At the position set up last, the list built from the file's book, the board as it was turned.
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.view().main.gameText, "");
  EXPECT_EQ(s.view().main.listLines.front().substr(0, 7), "1. e2e4");
  EXPECT_FALSE(s.view().editor.enabled);
  EXPECT_TRUE(s.view().board.flipped);
  EXPECT_EQ(s.view().main.statusText, "Reverted to " + s.bookPath() + ": 2 entries");
  EXPECT_FALSE(s.busy());
}

// The book read from the file takes the old one's place: an insertion below the editor's entry
// must still carry the entry's index along.
TEST_F(RevertTest, TheRevertedBookCarriesTheEditorsEntry) {
  fe.answers.push_back(Answer::kOk);
  ASSERT_EQ(RevertToSaved(s), RevertOutcome::kReverted);
  Apply("e2e4 e7e5");
  ASSERT_GE(s.currentEntry(), 0);
  const EntryKey shown = s.book()[s.currentEntry()].Key();
  ASSERT_GE(s.run().writableBook().Insert(EntryKeyOfNumber(0), 0), 0);  // below every other key
  ASSERT_GE(s.currentEntry(), 0);
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), shown);
}

TEST_F(RevertTest, CancelKeepsTheChanges) {
  Apply("d2d4");
  const auto changed = Snapshot(s.book());
  fe.answers.push_back(Answer::kCancel);
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kCancelled);
  EXPECT_EQ(Snapshot(s.book()), changed);
  EXPECT_EQ(s.gameLine(), "d2d4");
  EXPECT_GT(s.unsavedChanges(), 0);
}

TEST_F(RevertTest, WithoutChangesItReloadsWithoutAsking) {
  s.run().SetUnsavedChanges(0);
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kReverted);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(Snapshot(s.book()), saved_);
}

TEST_F(RevertTest, AFileThatIsGoneOrUnreadableLeavesTheBookInMemory) {
  Apply("d2d4");
  const auto changed = Snapshot(s.book());
  std::filesystem::remove(s.bookPath());
  fe.answers = {Answer::kOk};
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kFailed);
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{kRevertQuestion, "File doesn't exist!"}));
  EXPECT_FALSE(std::filesystem::exists(s.bookPath())) << "the missing book is not created empty";
  EXPECT_EQ(Snapshot(s.book()), changed);

  // A file with more records than the book can hold is refused whole.
  {
    std::ofstream big(s.bookPath(), std::ios::binary);
    big << std::string(12 * (s.book().capacity() + 1), '\x01');
  }
  fe.messages.clear();
  fe.answers = {Answer::kOk};
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kFailed);
  ASSERT_EQ(fe.messages.size(), 2u);
  EXPECT_NE(fe.messages[1].text.find("It was not loaded."), std::string::npos);
  EXPECT_EQ(Snapshot(s.book()), changed);
  EXPECT_EQ(s.gameLine(), "d2d4");
}

TEST_F(RevertTest, AnUnreadableFenBoxFallsBackToTheStartPosition) {
  s.SetFenText("not a position");
  fe.answers.push_back(Answer::kOk);
  s.run().SetUnsavedChanges(1);
  EXPECT_EQ(RevertToSaved(s), RevertOutcome::kReverted);
  EXPECT_EQ(s.view().main.fenText, std::string(kStartFen));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kRevertQuestion});
  EXPECT_EQ(s.position(), PositionAfter(""));
}

}  // namespace
}  // namespace vbm::test
