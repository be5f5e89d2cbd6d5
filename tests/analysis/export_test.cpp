// Book > Export: the record layout, and that a refused or failed export leaves no file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "core/settings.h"

namespace vbm::walktest {
namespace {

class ExportTest : public WalkFixture {
 protected:
  // Runs the export directly with no prompts; the text that the run appends to the analysis report
  // is kept in `appended`, and the result carries the outcome.
  AnalysisResult ExportTo(const std::string& path) {
    AnalysisRequest request;
    request.operation = AnalysisOperation::kExport;
    request.exportPath = path;
    AnalysisResult result;
    appended = Execute(request, &result);
    return result;
  }

  ScratchFolder folder;
  std::string appended;
};

TEST_F(ExportTest, WritesThePreOrderRecordsOfTheTree) {
  AddLine("e2e4 e7e5");
  BookEntry& e4 = Entry("", "e2e4");
  e4.value = 25;
  // 3 * 32 is 96, so with the priority bit set the flags byte comes out as 97 (0x61).
  e4.flags = kFlagPriority | 3 * 32;
  e4.weight = 7;
  Entry("e2e4", "e7e5").value = -300;

  const AnalysisResult result = ExportTo(folder.File("book.bin"));
  EXPECT_EQ(result.outcome, AnalysisOutcome::kFinished);
  EXPECT_EQ(appended, Report(1));
  // e2e4: word 11 + 64 * 27 = 0x06CB, value 25, flags 97, weight 7; e7e5: word 51 + 64 * 35 =
  // 0x08F3, value -300 (0xFED4), flags 0, weight 1; then the ends of the positions after e7e5,
  // after e2e4 and of the start position.
  const std::string expected =
      std::string("\xCB\x06\x19\x00\x61\x07", 6) + std::string("\xF3\x08\xD4\xFE\x00\x01", 6) + std::string(18, '\0');
  EXPECT_EQ(ReadBytes(folder.File("book.bin")), expected);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"book.bin"}) << "no temporary file is left";
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(ExportTest, CastlingAndPromotionAreWrittenAsGenerated) {
  AddLine("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
  AddLine("a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8n");
  ExportTo(folder.File("moves.bin"));
  const std::string bytes = ReadBytes(folder.File("moves.bin"));
  // Steps through the file in six-byte records and compares each record's first two bytes with the
  // word, low byte first.
  auto contains = [&](std::uint16_t word) {
    for (std::size_t i = 0; i + 6 <= bytes.size(); i += 6) {
      if (static_cast<std::uint8_t>(bytes[i]) == (word & 0xFF) && static_cast<std::uint8_t>(bytes[i + 1]) == word >> 8)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(contains(MoveWord(kE1, kH1, 0))) << "castling is the king onto its rook's square";
  EXPECT_FALSE(contains(MoveWord(kE1, kG1, 0)));
  // The b7a8n promotion is expected with 4 as its promotion argument.
  EXPECT_TRUE(contains(MoveWord(SquareFromText("b7"), SquareFromText("a8"), 4)));
}

TEST_F(ExportTest, ExistingFileIsRefusedAndUntouched) {
  AddLine("e2e4");
  const std::string path = folder.File("old.bin");
  WriteBytes(path, "keep me");
  const AnalysisResult result = ExportTo(path);
  EXPECT_EQ(result.outcome, AnalysisOutcome::kRefused);
  // The refusal comes before any walk, so no report text is appended.
  EXPECT_EQ(appended, "") << "the run ends before the walk";
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ERROR: File already existing!"});
  EXPECT_EQ(ReadBytes(path), "keep me");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bin"});

  // A folder at the path counts as existing too.
  fe.messages.clear();
  EXPECT_EQ(ExportTo(folder.path().string()).outcome, AnalysisOutcome::kRefused);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ERROR: File already existing!"});
}

TEST_F(ExportTest, UnwritablePathIsReportedAndLeavesNothing) {
  AddLine("e2e4");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{folder.File("missing/x.bin"), "No such file or directory"},
               {folder.File("newfolder/"), "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fe.messages.clear();
    EXPECT_EQ(ExportTo(c.path).outcome, AnalysisOutcome::kFailed);
    EXPECT_EQ(appended, "");
    EXPECT_EQ(fe.MessageTexts(),
              std::vector<std::string>{std::string("ERROR: Couldn't write file!\r\n") + c.path + ": " + c.reason});
    EXPECT_TRUE(folder.Names().empty());
  }
}

TEST_F(ExportTest, WriteFailureRemovesTheTemporaryFile) {
  // Enough entries for more than the 1 KiB the file may grow to.
  for (const char* line : {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "c2c4 e7e5 b1c3 g8f6"}) {
    AddLine(line);
  }
  for (const char* first : {"a2a3", "b2b3", "g2g3", "h2h3", "a2a4", "b2b4", "g2g4", "h2h4", "f2f3", "f2f4"}) {
    for (const char* reply : {"a7a6", "b7b6", "g7g6", "h7h6", "a7a5", "b7b5", "g7g5", "h7h5", "f7f6", "f7f5"}) {
      AddLine(std::string(first) + " " + reply);
    }
  }
  // The file takes 12 bytes per entry plus 6: one record and one end per entry, plus the start
  // position's end. Two entries give 30, as in the first test, so more than 85 entries pass the 1
  // KiB limit.
  ASSERT_GT(s.book().entryCount() * 12, 1024);

  // The soft file-size limit drops to 1024 bytes while SIGXFSZ is ignored, so a write past it
  // fails with "File too large" instead of ending the process; both are restored before any check
  // runs.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const AnalysisResult result = ExportTo(folder.File("big.bin"));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result.outcome, AnalysisOutcome::kFailed);
  // The usual text, then the path and the system's reason (a full disk says "No space left on device").
  EXPECT_EQ(fe.MessageTexts(),
            std::vector<std::string>{"ERROR: Couldn't write file!\r\n" + folder.File("big.bin") + ": File too large"});
  EXPECT_TRUE(folder.Names().empty()) << "neither the chosen name nor the temporary file exists";
  // A failed export leaves the board back at the start position.
  EXPECT_EQ(s.gameLine(), "");
}

TEST_F(ExportTest, MenuCommandAsksForThePathInTheDataFolder) {
  // Points the data folder at the scratch folder so the default path can be predicted; the
  // override is cleared again after the run.
  SetHomeFolderOverride(folder.path().string());
  AddLine("e2e4");
  fe.textAnswers = {folder.File("menu.bin")};
  EXPECT_EQ(Run(AnalysisOperation::kExport), Report(1));
  SetHomeFolderOverride("");
  ASSERT_EQ(fe.prompts.size(), 1u);
  EXPECT_EQ(fe.prompts[0].prompt, "Path");
  EXPECT_EQ(fe.prompts[0].defaultText, folder.File("export.bin")) << "a file name, not the folder";
  // 18 bytes is the 1.e4 record plus the two end records.
  EXPECT_EQ(ReadBytes(folder.File("menu.bin")).size(), 18u);
  EXPECT_TRUE(s.displayUpdatesOn()) << "the run gives display updates back";
}

// A path where a file exists is asked about: No keeps the file and asks for the path again, Yes
// replaces it with the export.
TEST_F(ExportTest, MenuCommandAsksBeforeReplacingAFile) {
  SetHomeFolderOverride(folder.path().string());
  AddLine("e2e4");
  const std::string path = folder.File("menu.bin");
  WriteBytes(path, "old");

  // The first prompt names the existing file; after No, the second prompt gets no answer, which
  // ends the command.
  fe.textAnswers = {path, std::nullopt};
  fe.answers = {Answer::kNo};
  Run(AnalysisOperation::kExport);
  EXPECT_EQ(ReadBytes(path), "old");
  ASSERT_EQ(fe.prompts.size(), 2u);
  EXPECT_EQ(fe.prompts[1].defaultText, path);
  ASSERT_EQ(fe.messages.size(), 1u);
  EXPECT_EQ(fe.messages[0].text, "File exists. Replace it?");
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kYesNo);

  fe.messages.clear();
  fe.textAnswers = {path};
  fe.answers = {Answer::kYes};
  EXPECT_EQ(Run(AnalysisOperation::kExport), Report(1));
  SetHomeFolderOverride("");
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"File exists. Replace it?"});
  EXPECT_EQ(ReadBytes(path).size(), 18u);

  // Only an ordinary file is replaced: a folder at the path stays refused.
  fe.messages.clear();
  // Even with replaceExport set, a folder at the path is still refused.
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = folder.path().string();
  request.replaceExport = true;
  AnalysisResult result;
  Execute(request, &result);
  EXPECT_EQ(result.outcome, AnalysisOutcome::kRefused);
}

}  // namespace
}  // namespace vbm::walktest
