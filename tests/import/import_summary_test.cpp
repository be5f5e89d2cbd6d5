// The summary lines that end the imports and Remove Orphans, and the first line naming each
// analysis run: in the analysis text and for the status bar.
#include "import/import_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/run_name.h"
#include "support/walk_test_support.h"
#include "import/pgn/pgn_window_model.h"
#include "import/text_import.h"

namespace vbm::walktest {
namespace {

std::uint16_t W(const char* from, const char* to) { return MoveWord(SquareFromText(from), SquareFromText(to), 0); }

class SummaryTest : public WalkFixture {
 protected:
  // The last line of the analysis text.
  std::string LastLine() const {
    std::string text = s.view().analysis.text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }

  ScratchFolder folder;
};

TEST_F(SummaryTest, AlgebraicImportCountsLinesMovesNewEntriesAndSkippedPieces) {
  AddLine("e2e4");
  WriteBytes(folder.File("lines.txt"), "; a comment\ne2e4 e7e5 zz g1f3\n\nd2d4 x9y9 d7d5\n");
  fe.textAnswers.push_back(folder.File("lines.txt"));
  const int serial = s.view().main.statusSerial;
  ImportAlgebraic(s);
  const std::string expected = "Algebraic import: 4 lines read, 5 moves stored, 4 new entries, 2 moves skipped";
  EXPECT_EQ(LastLine(), expected);
  EXPECT_EQ(s.view().main.statusText, expected);
  EXPECT_EQ(s.view().main.statusSerial, serial + 1);
  // The path prompt is the one it always was.
  ASSERT_EQ(fe.prompts.size(), 1u);
  EXPECT_EQ(fe.prompts[0].prompt, "Path");
  EXPECT_EQ(fe.prompts[0].title, "");
}

// The PGN window's import ends with the figures booktool import-pgn prints: games read (of every
// file added), moves merged and the entries of the book.
TEST_F(SummaryTest, PgnImportCountsGamesMovesMergedAndEntries) {
  WriteBytes(folder.File("a.pgn"), "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n");
  WriteBytes(folder.File("b.pgn"), "[Result \"0-1\"]\n\n1. e4 c5 0-1\n\n[Result \"0-1\"]\n\n1. d4 0-1\n\n");
  PgnWindowModel window(s);
  window.Open();
  for (const char* name : {"a.pgn", "b.pgn"}) {
    window.SetPath(folder.File(name));
    window.AddFilePressed();
  }
  window.RunPressed();  // Continue
  const int serial = s.view().main.statusSerial;
  window.RunPressed();  // Add to Book
  const std::string expected = "PGN import: 3 games read, 5 moves merged, 5 entries in the book";
  EXPECT_EQ(LastLine(), expected);
  EXPECT_EQ(s.view().main.statusText, expected);
  EXPECT_EQ(s.view().main.statusSerial, serial + 1);
}

TEST_F(SummaryTest, AMissingFileOrACancelledPromptReportsNothing) {
  fe.textAnswers.push_back(folder.File("missing.txt"));
  ImportAlgebraic(s);
  ImportAlgebraic(s);  // cancelled
  fe.textAnswers.push_back(folder.File("missing.bin"));
  ImportBinary(s);
  EXPECT_EQ(s.view().main.statusSerial, 0);
  EXPECT_EQ(s.view().analysis.text.find("import"), std::string::npos);
}

TEST_F(SummaryTest, BinaryImportCountsRecordsMovesAndNewEntries) {
  AddLine("e2e4");
  // e2e4 (known) with e7e5 (new) below it, then d2d4 (new); each position's list closed.
  const std::string end = Record(0);
  WriteBytes(folder.File("tree.bin"), Record(W("e2", "e4"), 0, 0, 5) + Record(W("e7", "e5"), 0, 0, 2) + end + end +
                                          Record(W("d2", "d4"), 0, 0, 1) + end + end);
  fe.textAnswers.push_back(folder.File("tree.bin"));
  ImportBinary(s);
  const std::string expected = "Binary import: 7 records read, 3 moves stored, 2 new entries, 0 moves skipped";
  EXPECT_EQ(LastLine(), expected);
  EXPECT_EQ(s.view().main.statusText, expected);
}

TEST_F(SummaryTest, BinaryImportCountsTheMovesItCouldNotPlay) {
  // A move record with promotion code 7 is no move: it is skipped with its end record.
  WriteBytes(folder.File("bad.bin"), Record(W("e2", "e4")) +
                                         Record(static_cast<std::uint16_t>(W("e7", "e5") + 7 * 4096)) + Record(0) +
                                         Record(0) + Record(0));
  fe.textAnswers.push_back(folder.File("bad.bin"));
  ImportBinary(s);
  EXPECT_EQ(LastLine(), "Binary import: 5 records read, 1 move stored, 1 new entry, 1 move skipped");
}

TEST_F(SummaryTest, EachRunNamesItselfBeforeItsOutput) {
  AddLine("e2e4 e7e5");
  fe.textAnswers = {"30", "!!"};
  RunAnalysis(s, AnalysisOperation::kMiniMax);
  RunAnalysis(s, AnalysisOperation::kFindComment);
  RunAnalysis(s, AnalysisOperation::kFindFlag);
  const std::string& text = s.view().analysis.text;
  const std::size_t minimax = text.find("MiniMax, jump 30\n");
  const std::size_t comment = text.find("Find Comment, !!\n");
  const std::size_t flag = text.find("Find Flag\n");
  ASSERT_NE(minimax, std::string::npos) << text;
  ASSERT_NE(comment, std::string::npos) << text;
  ASSERT_NE(flag, std::string::npos) << text;
  EXPECT_EQ(minimax, 0u);
  EXPECT_LT(minimax, comment);
  EXPECT_LT(comment, flag);
  // Each name starts a line of its own, right after the output of the run before.
  EXPECT_EQ(text.substr(comment - 3, 3), "\n\n\n");
  EXPECT_NE(text.find("Analysis finished!", comment), std::string::npos);
}

TEST_F(SummaryTest, ARunCancelledAtItsQuestionWritesNoName) {
  RunAnalysis(s, AnalysisOperation::kFindComment);  // the comment prompt is cancelled (no answer), then Cancel
  EXPECT_EQ(s.view().analysis.text, "");
}

TEST(RunName, NamesTheOperationItsInputAndWhereItStarts) {
  AnalysisRequest r;
  r.operation = AnalysisOperation::kFindPosition;
  r.targetKey = Hash8{1, 0, 0, 0, 0, 0, 0, 0xAB};
  EXPECT_EQ(AnalysisRunName(r, ""), "Find Position (Hash), 0xAB00000000000001");
  r.operation = AnalysisOperation::kExport;
  r.exportPath = "/tmp/tree.bin";
  EXPECT_EQ(AnalysisRunName(r, "e2e4 e7e5"), "Export, /tmp/tree.bin, from e2e4 e7e5");
  r.operation = AnalysisOperation::kRemoveOrphans;
  EXPECT_EQ(AnalysisRunName(r, ""), "Remove Orphans");
}

TEST_F(SummaryTest, RemoveOrphansEndsWithWhatItReachedRemovedAndLeft) {
  AddLine("e2e4 e7e5");
  AddLine("d2d4");
  // g8f6 is left without the move that led to it.
  AddLine("g1f3 g8f6");
  s.run().writableBook().DeleteEntry(s.book().FindEntry(KeyAfter("", "g1f3")));
  ASSERT_EQ(s.book().entryCount(), 4);
  RunAnalysis(s, AnalysisOperation::kRemoveOrphans);
  const std::string expected = "Remove Orphans: 3 entries reached, 1 orphans removed, 3 entries left";
  EXPECT_EQ(LastLine(), expected);
  EXPECT_EQ(s.view().main.statusText, expected);
  EXPECT_EQ(s.view().analysis.text.rfind("Remove Orphans\n", 0), 0u) << s.view().analysis.text;
}

}  // namespace
}  // namespace vbm::walktest
