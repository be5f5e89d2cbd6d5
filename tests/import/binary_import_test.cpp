// Book > Import > Binary: replay of export files, round trips and damaged or hostile files.
#include "import/binary_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "core/settings.h"

namespace vbm::walktest {
namespace {

// Expected as the only message when the book reaches its capacity; FullBookImportTest builds a
// book of two entries to reach it.
constexpr const char* kFullMessage = "Saving the new position not possible! Max storage reached!";

// Builds a move word from two square names; the cases below add multiples of 4096 to such a word
// to set an out-of-range promotion code.
std::uint16_t W(const char* from, const char* to, int promotion = 0) {
  return MoveWord(SquareFromText(from), SquareFromText(to), promotion);
}

class BinaryImportTest : public WalkFixture {
 protected:
  // Most tests use room for 10000 entries; FullBookImportTest passes 2 so that the third new entry
  // fails.
  explicit BinaryImportTest(std::int32_t capacity = 10000) : WalkFixture(capacity) {}

  // Every call rewrites the same in.bin, so several imports in one test replay different files
  // into the same book.
  ImportOutcome Import(const std::string& bytes) {
    WriteBytes(folder.File("in.bin"), bytes);
    return ImportBinaryFile(s, folder.File("in.bin"));
  }
  // Every import, whether finished or stopped, must leave the session at the start position with
  // display updates back on and no run busy.
  void ExpectAtStart() {
    EXPECT_TRUE(s.displayUpdatesOn());
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_EQ(s.position(), PositionAfter(""));
    EXPECT_EQ(s.currentHash(), ComputePositionHash(PositionAfter("")));
    EXPECT_FALSE(s.busy());
  }

  ScratchFolder folder;
};

// Builds a tree with castling, promotion, en passant and a transposition, then exports it so
// another session can import it.
TEST_F(BinaryImportTest, ExportImportRoundTripRecreatesEveryEntry) {
  AddLine("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");             // castling
  AddLine("a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q");  // promotion with capture
  AddLine("e2e4 a7a6 e4e5 d7d5 e5d6");                       // en passant
  AddLine("g1f3 g8f6 b1c3 b8c6");
  AddLine("b1c3 g8f6 g1f3 b8c6");  // a transposition
  for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
    // Every third entry gets kNoValue, the others 37 * i - 400. Flags and weight wrap through the
    // byte range, e.g. i = 7 gives weight 679 stored as 167.
    s.run().writableBook()[i].value = static_cast<std::int16_t>(i % 3 == 0 ? kNoValue : 37 * i - 400);
    s.run().writableBook()[i].flags = static_cast<std::uint8_t>(41 * i);
    s.run().writableBook()[i].weight = static_cast<std::uint8_t>(97 * i);
  }
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = folder.File("tree.bin");
  ASSERT_EQ(ExecuteAnalysis(s, request).outcome, AnalysisOutcome::kFinished);

  // A second session with its own front end. Its unsaved count is set to 0 so the later check
  // shows that the import itself marked changes.
  ScriptedFrontEnd otherFe;
  Session other(otherFe, 10000);
  other.ReadFen();
  other.run().SetUnsavedChanges(0);
  EXPECT_EQ(ImportBinaryFile(other, request.exportPath), ImportOutcome::kDone);
  EXPECT_EQ(Snapshot(other.book()), Snapshot(s.book()));
  EXPECT_GT(other.unsavedChanges(), 0);
  EXPECT_TRUE(otherFe.messages.empty());
  EXPECT_FALSE(other.book().inBatch());
  // Ends at the start position with its book moves listed.
  EXPECT_EQ(other.gameLine(), "");
  EXPECT_TRUE(other.displayUpdatesOn());
  EXPECT_EQ(other.position(), PositionAfter(""));
}

TEST_F(BinaryImportTest, OverwritesValueFlagsAndWeightOfExistingEntries) {
  AddLine("e2e4 e7e5");
  BookEntry& e4 = Entry("", "e2e4");
  e4.value = 5;
  e4.flags = kFlagPriority;
  e4.weight = 9;
  // The three end records close the list below c7c5, then the list below e2e4, then the start
  // position's list.
  EXPECT_EQ(Import(Record(W("e2", "e4"), -20, kFlagFlag, 3) + Record(W("c7", "c5"), 44, 0, 0) + Record(0) + Record(0) +
                   Record(0)),
            ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 3);
  EXPECT_EQ(Entry("", "e2e4").value, -20);
  EXPECT_EQ(Entry("", "e2e4").flags, kFlagFlag);
  EXPECT_EQ(Entry("", "e2e4").weight, 3);
  EXPECT_EQ(Entry("e2e4", "c7c5").value, 44);
  EXPECT_EQ(Entry("e2e4", "c7c5").weight, 0);
  EXPECT_EQ(Entry("e2e4", "e7e5").weight, 1) << "entries not in the file are untouched";
  ExpectAtStart();
}

// One end record closes the start list at once. The progress total is that one record, and no
// change is counted.
TEST_F(BinaryImportTest, SingleEndRecordChangesNothing) {
  AddLine("d2d4");
  const auto before = Snapshot(s.book());
  s.run().SetUnsavedChanges(0);
  EXPECT_EQ(Import(Record(0)), ImportOutcome::kDone);
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_EQ(s.view().analysis.text, "0 / 1");
  EXPECT_TRUE(s.view().analysis.visible);
  ExpectAtStart();
}

TEST_F(BinaryImportTest, PartialTrailingRecordIsIgnoredAndTheTotalShowsItsFraction) {
  // Three records plus one stray byte show as a total of 3.1666…, i.e. the byte counts as a sixth
  // of a six-byte record, while the import stores only the whole records.
  EXPECT_EQ(Import(Record(W("e2", "e4"), 10, 0, 2) + Record(0) + Record(0) + std::string("\x01", 1)),
            ImportOutcome::kDone);
  EXPECT_EQ(s.view().analysis.text, "0 / 3.16666666666667");
  EXPECT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(Entry("", "e2e4").value, 10);
}

TEST_F(BinaryImportTest, StopsAtTheEndRecordOfTheStartingPosition) {
  // Records after the final end record, and a file that ends without it.
  EXPECT_EQ(Import(Record(W("e2", "e4")) + Record(0) + Record(0) + Record(W("d2", "d4"))), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 1);
  // Without end records the file simply runs out. Both moves are still stored and the import still
  // ends at the start, giving 1 + 2 entries.
  EXPECT_EQ(Import(Record(W("g1", "f3")) + Record(W("g8", "f6"))), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 3);
  EXPECT_TRUE(HasEntry("g1f3", "g8f6"));
  ExpectAtStart();
}

TEST_F(BinaryImportTest, ProgressEveryThousandRecords) {
  std::string bytes;
  // 2400 records, so progress shows before the first record and after 1000 and 2000 of them.
  // Repeating one move keeps the book at a single entry.
  for (int i = 0; i < 1200; ++i) bytes += Record(W("g1", "f3")) + Record(0);  // the same entry again and again
  std::vector<std::string> shown;
  fe.onProcessEvents = [&] { shown.push_back(s.view().analysis.text); };
  EXPECT_EQ(Import(bytes), ImportOutcome::kDone);
  EXPECT_EQ(shown, (std::vector<std::string>{"0 / 2400", "1000 / 2400", "2000 / 2400"}));
  EXPECT_EQ(s.book().entryCount(), 1);
}

// A line of knight moves 257 or 258 plies deep: the replay stack holds exactly 257 moves.
std::string KnightLine(int plies) {
  // Four plies bring the knights back home, so any depth stores only four entries, each
  // overwritten with the value of its latest ply.
  const std::uint16_t cycle[4] = {W("g1", "f3"), W("g8", "f6"), W("f3", "g1"), W("f6", "g8")};
  std::string bytes;
  for (int i = 0; i < plies; ++i) bytes += Record(cycle[i % 4], static_cast<std::int16_t>(i), 0, 1);
  // One end record per nested level plus one for the start position.
  for (int i = 0; i <= plies; ++i) bytes += Record(0);
  return bytes;
}

TEST_F(BinaryImportTest, NestingBeyondTheReplayStackStopsWithAMessage) {
  // A depth of exactly kReplayStackLevels fits; one ply more stops the import with a message while
  // keeping what was stored.
  EXPECT_EQ(Import(KnightLine(kReplayStackLevels)), ImportOutcome::kDone);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.book().entryCount(), 4);
  ExpectAtStart();

  EXPECT_EQ(Import(KnightLine(kReplayStackLevels + 1)), ImportOutcome::kStopped);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ERROR: File nested too deep!"});
  EXPECT_EQ(s.book().entryCount(), 4) << "entries stored before the stop stay";
  ExpectAtStart();
}

// A move that is not one of its position's moves is skipped with everything below it; the rest
// of the file goes on, and one message names how many moves were skipped.
TEST_F(BinaryImportTest, AMoveNotInTheListIsSkippedWithItsSubtree) {
  struct Case {
    const char* name;
    std::uint16_t bad;  // played after 1. e2e4 e7e5
  };
  const Case cases[] = {
      {"empty source square", W("e3", "e4")},
      {"a piece that cannot move so", W("d1", "d8")},
      {"the side not to move", W("d7", "d5")},
      {"promotion code above 4", static_cast<std::uint16_t>(W("d2", "d4") + 4096 * 5)},
  };
  // Each case starts from an empty book and no messages, so the counts below belong to that case
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.run().writableBook().Reset(10000);
    fe.messages.clear();
    // e2e4 e7e5, then the bad move with two moves below it (one nested further), taken back by
    // its end records; then g1f3 after e7e5, and d2d4 at the start.
    const std::string file = Record(W("e2", "e4")) + Record(W("e7", "e5")) + Record(c.bad) + Record(W("g8", "f6")) +
                             Record(W("b1", "c3")) + Record(0) + Record(0) + Record(0) + Record(W("g1", "f3")) +
                             Record(0) + Record(0) + Record(0) + Record(W("d2", "d4")) + Record(0) + Record(0);
    // The skip counts the bad move plus g8f6 and b1c3 below it: 3. The four stored entries are
    // e2e4, e7e5, g1f3 and d2d4.
    EXPECT_EQ(Import(file), ImportOutcome::kDone);
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"3 moves could not be played and were skipped"});
    EXPECT_EQ(s.book().entryCount(), 4);
    EXPECT_TRUE(HasEntry("e2e4 e7e5", "g1f3")) << "the file goes on after the skipped subtree";
    EXPECT_TRUE(HasEntry("", "d2d4"));
    ExpectAtStart();
  }

  // A pawn reaching the last rank without promotion is no move of the list either.
  s.run().writableBook().Reset(10000);
  fe.messages.clear();
  // A lone white pawn on a7. Of the two a7a8 records only the one with promotion code 1 is a legal
  // move.
  s.SetFenText("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  s.ReadFenClicked();
  Import(Record(W("a7", "a8")) + Record(0) + Record(W("a7", "a8", 1)) + Record(0) + Record(0));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"1 moves could not be played and were skipped"});
  EXPECT_EQ(s.book().entryCount(), 1) << "only the queen promotion";
}

// A move that leaves the mover's own king attacked is skipped with its subtree.
TEST_F(BinaryImportTest, AMoveIntoCheckIsSkippedWithItsSubtree) {
  // After f7f6 and d1h5 the king move e8f7 stands on the queen's diagonal. It and g8h6 below it
  // are skipped, leaving e2e4, f7f6 and d1h5.
  const std::string file = Record(W("e2", "e4")) + Record(W("f7", "f6")) + Record(W("d1", "h5")) +
                           Record(W("e8", "f7")) + Record(W("g8", "h6")) + Record(0) + Record(0) + Record(0) +
                           Record(0) + Record(0) + Record(0);
  EXPECT_EQ(Import(file), ImportOutcome::kDone);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"2 moves could not be played and were skipped"});
  EXPECT_TRUE(HasEntry("e2e4 f7f6", "d1h5"));
  EXPECT_EQ(s.book().entryCount(), 3);
  ExpectAtStart();
}

TEST_F(BinaryImportTest, MissingFileOrCancelChangesNothing) {
  AddLine("e2e4");
  const auto before = Snapshot(s.book());
  // Points the prompt's default path at the scratch folder; it is cleared again right after the
  // four calls.
  SetHomeFolderOverride(folder.path().string());
  // Answers in turn: a missing file, an empty answer, a directory, and a cancelled prompt. Only
  // the first three produce an error message.
  fe.textAnswers = {folder.File("nothing.bin"), std::string(), folder.path().string() + "/", std::nullopt};
  for (int i = 0; i < 4; ++i) ImportBinary(s);
  SetHomeFolderOverride("");
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"ERROR: Couldn't load file!\r\nNo such file or directory",
                                                         "ERROR: Couldn't load file!\r\nNo such file or directory",
                                                         "ERROR: Couldn't load file!\r\nIs a directory"}));
  ASSERT_EQ(fe.prompts.size(), 4u);
  EXPECT_EQ(fe.prompts[0].prompt, "Path");
  EXPECT_EQ(fe.prompts[0].defaultText, folder.path().string() + "/");
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_TRUE(s.view().analysis.visible);
}

class FullBookImportTest : public BinaryImportTest {
 protected:
  // A capacity of 2, so the third new entry in the file cannot be stored.
  FullBookImportTest() : BinaryImportTest(2) {}
};

TEST_F(FullBookImportTest, FullBookStopsTheReplay) {
  // g1f3 is the third entry and finds the book full; the replay stops there, so b1c3 and the
  // remaining end records are never read.
  EXPECT_EQ(Import(Record(W("e2", "e4"), 1, 0, 1) + Record(W("e7", "e5"), 2, 0, 1) + Record(W("g1", "f3"), 3, 0, 1) +
                   Record(0) + Record(W("b1", "c3"), 4, 0, 1) + Record(0) + Record(0) + Record(0)),
            ImportOutcome::kStopped);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kFullMessage}) << "the replay does not go on";
  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(Entry("", "e2e4").value, 1);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, 2);
  ExpectAtStart();
}

}  // namespace
}  // namespace vbm::walktest
