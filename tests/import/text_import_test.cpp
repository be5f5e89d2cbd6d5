// Book > Import > Algebraic: move lines, marks, castling, promotions and unreadable text.
#include "import/text_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "core/settings.h"

namespace vbm::walktest {
namespace {

// Each Import writes its text to the same lines.txt in the scratch folder and imports it into the
// fixture's session s, so a second call replaces the file but adds to the same book.
class TextImportTest : public WalkFixture {
 protected:
  ImportOutcome Import(const std::string& text) {
    WriteBytes(folder.File("lines.txt"), text);
    return ImportAlgebraicFile(s, folder.File("lines.txt"));
  }
  // Reads the flags byte of the book entry for move played after line, through the fixture's Entry
  // lookup.
  std::uint8_t Flags(std::string_view line, std::string_view move) { return Entry(line, move).flags; }

  ScratchFolder folder;
};

TEST_F(TextImportTest, StoresEveryMoveWithPriorityAndEndsAtTheStart) {
  s.SetAutoPriority(false);
  // Spaces, a CRLF ending and runs of blanks all separate moves, and each text line starts again
  // from the start position: d2d4 is stored after the empty line, not after g1f3, which gives five
  // entries in all.
  EXPECT_EQ(Import("e2e4 e7e5 g1f3\r\n  d2d4   d7d5\n"), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 5);
  const std::pair<const char*, const char*> moves[] = {
      {"", "e2e4"}, {"e2e4", "e7e5"}, {"e2e4 e7e5", "g1f3"}, {"", "d2d4"}, {"d2d4", "d7d5"}};
  for (const auto& [line, move] : moves) {
    SCOPED_TRACE(move);
    EXPECT_EQ(Flags(line, move), kFlagPriority);
    EXPECT_EQ(Entry(line, move).weight, 1);
    EXPECT_EQ(Entry(line, move).value, kNoValue);
  }
  EXPECT_FALSE(s.view().main.autoPriority) << "Auto Priority is back to the user's setting";
  // After the run the session is idle again: display updates back on, the board at the start
  // position with no entry chosen, no open book batch and no message shown.
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.view().main.fenText, std::string(kStartFen));
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.book().inBatch());
  EXPECT_FALSE(s.busy());
  EXPECT_TRUE(fe.messages.empty());

  s.SetAutoPriority(true);
  Import("c2c4");
  EXPECT_TRUE(s.view().main.autoPriority);
}

TEST_F(TextImportTest, CommentsAndEmptyLinesChangeNothingButCount) {
  std::string text;
  // Twenty-five lines, blank for even i and a comment for odd i, so 13 blank lines and 12
  // comments, none of which may add an entry or count as a change.
  for (int i = 0; i < 25; ++i) text += i % 2 ? "; e2e4 e7e5\n" : "   \n";
  std::vector<std::string> counter;
  // Each time the front end processes events, the first list line is recorded; the expected "0",
  // "10", "20" shows progress reported at every tenth line of the 25, comment and blank lines
  // included.
  fe.onProcessEvents = [&] { counter.push_back(s.view().main.listLines.at(0)); };
  // The unsaved-changes count is set to zero so that a nonzero value afterwards could only come
  // from this import.
  s.run().SetUnsavedChanges(0);
  EXPECT_EQ(Import(text), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_EQ(counter, (std::vector<std::string>{"0", "10", "20"}));
}

TEST_F(TextImportTest, SameLineTwiceCreatesNoSecondSetAndKeepsFlags) {
  Import("e2e4 e7e5 g1f3 b8c6");
  const int count = s.book().entryCount();
  // Flags set by hand on an existing entry; importing the same unmarked line again must neither
  // add entries nor overwrite them.
  Entry("e2e4", "e7e5").flags = kFlagFlag | 4 * 32;
  Import("e2e4 e7e5 g1f3 b8c6");
  EXPECT_EQ(s.book().entryCount(), count);
  EXPECT_EQ(Flags("e2e4", "e7e5"), kFlagFlag | 4 * 32);
}

TEST_F(TextImportTest, CastlingIsConvertedOnlyForAKing) {
  // In the first line the king castles from e1, so e1g1 must be stored as e1h1; in the second the
  // king has stepped to e2 and the h1 rook reached e1, so the same text e1g1 is a rook move and is
  // stored unchanged.
  Import(
      "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n"
      "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1e2 e8e7 h1e1 h8e8 e1g1\n");
  const char* kingLine = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
  const Position king = PositionAfter(kingLine);
  const Hash8 kingHash = ComputePositionHash(king);
  EXPECT_GE(s.book().FindEntry(kingHash, ComputeMoveHash(king, MoveWord(kE1, kH1, 0))), 0) << "e1g1 stored as e1h1";
  EXPECT_LT(s.book().FindEntry(kingHash, ComputeMoveHash(king, MoveWord(kE1, kG1, 0))), 0);

  const Position rook = PositionAfter("e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1e2 e8e7 h1e1 h8e8");
  ASSERT_EQ(rook.TypeAt(kE1), kRook);
  const Hash8 rookHash = ComputePositionHash(rook);
  EXPECT_GE(s.book().FindEntry(rookHash, ComputeMoveHash(rook, MoveWord(kE1, kG1, 0))), 0) << "a rook plays as written";
  EXPECT_LT(s.book().FindEntry(rookHash, ComputeMoveHash(rook, MoveWord(kE1, kH1, 0))), 0);
}

TEST_F(TextImportTest, PromotionLetterDecidesThePiece) {
  const char* before = "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6";
  // Four lines that share a prefix and end with b7a8 plus q, nothing, n with a mark, and x; q
  // gives promotion code 1 and n code 4 in the expectations below, and exactly two of the four
  // final moves are reported as skipped.
  Import(std::string(before) + " b7a8q\n" + before + " b7a8\n" + before + " b7a8n-\n" + before + " b7a8x\n");
  const Position pos = PositionAfter(before);
  const Hash8 h = ComputePositionHash(pos);
  const int b7 = SquareFromText("b7"), a8 = SquareFromText("a8");
  auto entry = [&](int promotion) { return s.book().FindEntry(h, ComputeMoveHash(pos, MoveWord(b7, a8, promotion))); };
  EXPECT_GE(entry(1), 0);
  EXPECT_LT(entry(0), 0) << "a pawn reaching the last rank without a promotion letter is no move";
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"2 moves could not be played and were skipped"});
  EXPECT_LT(entry(2), 0);
  ASSERT_GE(entry(4), 0);
  EXPECT_EQ(s.book()[entry(4)].flags, kFlagNever | kFlagTournamentNever);
}

TEST_F(TextImportTest, MarkSetsNeverAndSeparatesMoves) {
  Import("e2e4 e7e5 a2a3 a7a6");
  // Priority flags and extra bits set on the entry beforehand, so that the marked import can be
  // seen to replace them all with the two never flags.
  Entry("e2e4 e7e5 a2a3", "a7a6").flags = kFlagPriority | kFlagTournamentPriority | 5 * 32;
  Import(
      "e2e4 e7e5 a2a3 a7a6-\n"
      "b2b4 a7a6-b4b5 a6b5-\n");
  EXPECT_EQ(Flags("e2e4 e7e5 a2a3", "a7a6"), kFlagNever | kFlagTournamentNever) << "annotation and priorities cleared";
  EXPECT_EQ(Flags("e2e4 e7e5", "a2a3"), kFlagPriority);
  EXPECT_EQ(Flags("b2b4", "a7a6"), kFlagNever | kFlagTournamentNever);
  EXPECT_EQ(Flags("b2b4 a7a6", "b4b5"), kFlagPriority);
  EXPECT_EQ(Flags("b2b4 a7a6 b4b5", "a6b5"), kFlagNever | kFlagTournamentNever);

  // Without the mark the entry keeps its flags.
  Import("e2e4 e7e5 a2a3 a7a6");
  EXPECT_EQ(Flags("e2e4 e7e5 a2a3", "a7a6"), kFlagNever | kFlagTournamentNever);
}

TEST_F(TextImportTest, UnreadablePiecesAreSkipped) {
  // Tokens that cannot be read as a move (too short, a file or rank off the board, a lone mark,
  // digits) are skipped without ending the line or counting as unplayable: e7e5 is still stored
  // after e2e4 past x and i2i4, and no message appears.
  EXPECT_EQ(Import("e2e4 e7 x i2i4 e7e5 a0a1 - -- 9 e2\n"
                   "z\n"
                   "-\n"
                   "d2d4\te7e6\n"),
            ImportOutcome::kDone);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book().entryCount(), 4);
  EXPECT_TRUE(HasEntry("", "e2e4"));
  EXPECT_TRUE(HasEntry("e2e4", "e7e5"));
  EXPECT_TRUE(HasEntry("", "d2d4")) << "a tab separates moves";
  EXPECT_TRUE(HasEntry("d2d4", "e7e6"));
}

// A move that is not one of its position's moves ends its line; the other lines go on and one
// message at the end names how many moves were not played.
TEST_F(TextImportTest, AMoveNotInTheListDropsTheRestOfItsLine) {
  // Six moves are skipped in total: e3e4 and e7e5 from the first line, d1d8 and g8f6 from the
  // second, the second d2d4, and b7a8; the entries left are 2 + 1 + 8 + 1 = 12.
  const std::string lines =
      "e3e4 e7e5\n"                                     // empty source square: nothing of the line
      "e2e4 e7e5 d1d8 g8f6\n"                           // the queen cannot jump its own pawn: e2e4 e7e5 stay
      "d2d4 d2d4\n"                                     // the same pawn twice
      "a2a4 b7b5 a4b5 b8c6 b5b6 c6d4 b6b7 d4e2 b7a8\n"  // the last rank without promotion letter
      "g1f3\n";
  EXPECT_EQ(Import(lines), ImportOutcome::kDone);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"6 moves could not be played and were skipped"});
  EXPECT_TRUE(HasEntry("e2e4", "e7e5"));
  EXPECT_FALSE(HasEntry("e2e4 e7e5", "g8f6")) << "nothing after the bad move";
  EXPECT_TRUE(HasEntry("", "d2d4"));
  EXPECT_TRUE(HasEntry("a2a4 b7b5 a4b5 b8c6 b5b6 c6d4 b6b7", "d4e2"));
  EXPECT_TRUE(HasEntry("", "g1f3"));
  EXPECT_EQ(s.book().entryCount(), 12);
  EXPECT_TRUE(fe.clipboard.empty()) << "no move from an empty square was played";
}

// A move that leaves the mover's own king attacked is no legal move: it ends its line like any
// move that cannot be played.
TEST_F(TextImportTest, AMoveIntoCheckDropsTheRestOfItsLine) {
  // After e2e4 f7f6 d1h5 the queen gives check along h5-g6-f7-e8; e8f7 keeps the king on that
  // diagonal, so it and the g8h6 after it are the two skipped moves, leaving three entries.
  EXPECT_EQ(Import("e2e4 f7f6 d1h5 e8f7 g8h6\n"), ImportOutcome::kDone);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"2 moves could not be played and were skipped"});
  EXPECT_TRUE(HasEntry("e2e4 f7f6", "d1h5"));
  EXPECT_FALSE(HasEntry("e2e4 f7f6 d1h5", "e8f7"));
  EXPECT_EQ(s.book().entryCount(), 3);
}

TEST_F(TextImportTest, AFullBookIsNamedOnceAndTheLinesGoOn) {
  ScriptedFrontEnd smallFe;
  // A separate session whose book ends up with two entries, so the first line fills it; the
  // full-book message must appear once although later moves also fail to fit.
  Session small(smallFe, 2);
  small.ReadFen();
  WriteBytes(folder.File("full.txt"), "e2e4 e7e5 g1f3 b8c6\nd2d4 d7d5\ne2e4 e7e5-\n");
  EXPECT_EQ(ImportAlgebraicFile(small, folder.File("full.txt")), ImportOutcome::kDone);
  EXPECT_EQ(smallFe.MessageTexts(), std::vector<std::string>{kFullBookMessage});
  EXPECT_EQ(small.book().entryCount(), 2);
  // The last line's marked e7e5 is already in the book, so marking it needs no new entry and
  // happens even though the book is full.
  EXPECT_EQ(small.book()[small.book().FindEntry(KeyAfter("e2e4", "e7e5"))].flags, kFlagNever | kFlagTournamentNever)
      << "a move already in the full book is still marked";
}

TEST_F(TextImportTest, MissingFileOrCancelChangesNothing) {
  Import("e2e4");
  const auto before = Snapshot(s.book());
  // The home folder is overridden so that the prompt's default path is the scratch folder, and it
  // is cleared again before the checks.
  SetHomeFolderOverride(folder.path().string());
  // Four prompts: a missing file, an empty answer, a folder, and no answer at all; the empty
  // answer fails like a missing file, while the cancelled prompt shows no message, which is why
  // three messages come from four runs.
  fe.textAnswers = {folder.File("nothing.txt"), std::string(), folder.path().string() + "/", std::nullopt};
  for (int i = 0; i < 4; ++i) ImportAlgebraic(s);
  SetHomeFolderOverride("");
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"ERROR: Couldn't load file!\r\nNo such file or directory",
                                                         "ERROR: Couldn't load file!\r\nNo such file or directory",
                                                         "ERROR: Couldn't load file!\r\nIs a directory"}));
  ASSERT_EQ(fe.prompts.size(), 4u);
  EXPECT_EQ(fe.prompts[0].prompt, "Path");
  EXPECT_EQ(fe.prompts[0].defaultText, folder.path().string() + "/");
  EXPECT_EQ(Snapshot(s.book()), before);
}

// A file with bytes in it from which not one move could be read is named in a warning, told apart
// by whether it is text at all.
TEST_F(TextImportTest, AFileThatNamesNoMoveIsNamedInAWarning) {
  std::string binary;
  // Two thousand bytes made from a fixed formula, used as content that is not text.
  for (int i = 0; i < 2000; ++i) binary += static_cast<char>((i * 37 + 3) % 256);
  const std::string path = folder.File("lines.txt");
  const std::string notText = "WARNING: No move could be read from " + path +
                              ".\r\nIt is not text: a binary or damaged file, not lines of moves.";
  const std::string noMoves =
      "WARNING: No move could be read from " + path + ".\r\nIt holds no line of coordinate moves.";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> messages;
  } cases[] = {
      {"binary", binary, {notText}},
      {"prose", "1. e4 e5 2. Nf3\nsome notes\n", {noMoves}},
      {"comments only", "; e2e4 e7e5\n\n", {noMoves}},
      {"empty", "", {}},
      {"moves", "e2e4 e7e5\n", {}},
      {"a move that cannot be played", "e2e5\n", {SkippedMovesMessage(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fe.messages.clear();
    ImportCounts counts;
    WriteBytes(path, c.text);
    EXPECT_EQ(ImportAlgebraicFile(s, path, &counts), ImportOutcome::kDone);
    EXPECT_EQ(fe.MessageTexts(), c.messages);
    // nothingRead is set only in the two warning cases: an empty file shows nothing, and a file
    // whose only move cannot be played still counts as read.
    EXPECT_EQ(counts.nothingRead, !c.messages.empty() && c.messages[0].rfind("WARNING", 0) == 0);
  }
}

TEST_F(TextImportTest, MenuCommandImportsTheChosenFile) {
  WriteBytes(folder.File("menu.txt"), "g1f3 g8f6\n");
  fe.textAnswers = {folder.File("menu.txt")};
  ImportAlgebraic(s);
  EXPECT_TRUE(HasEntry("g1f3", "g8f6"));
  // The window lists the start position's book moves again.
  bool listed = false;
  // After the menu command the list is rebuilt for the start position, so one of its lines names
  // the imported first move g1f3.
  for (const std::string& line : s.view().main.listLines) listed = listed || line.find("g1f3") != std::string::npos;
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace vbm::walktest
