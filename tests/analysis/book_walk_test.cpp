// The book walk through its operations: reports, transpositions, minimax, orphan removal, the
// dialogs and their cancel paths, the merge hooks and a book too deep for a recursive walk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "core/session_guards.h"
#include "core/settings.h"

namespace vbm::walktest {
namespace {

using enum AnalysisOperation;

constexpr const char* kNotAtStart = "You are not at the startposition! Only a part of the Book will be scanned";

class BookWalkTest : public WalkFixture {};

// The answers the dialogs of each operation need to go ahead.
struct OperationCase {
  AnalysisOperation operation;
  std::vector<std::optional<std::string>> answers;
};

TEST_F(BookWalkTest, EmptyBookEveryOperationFindsOneLeaf) {
  ScratchFolder folder;
  const std::vector<OperationCase> cases = {
      {kFindComment, {"!"}},
      {kRemoveOrphans, {}},
      {kFindFlag, {}},
      {kFindDisabled, {}},
      {kMiniMax, {"50"}},
      {kFindPosition, {"0x95518ECECE8E5195"}},
      {kFindPositionMove, {"0x0000000000000000"}},
      {kExport, {folder.File("empty.bin")}},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    fe.textAnswers.assign(c.answers.begin(), c.answers.end());
    const std::string text = Run(c.operation);
    std::string expected = c.operation == kFindPosition ? "\n" : "";  // the start position itself
    expected += "\nAnalysis finished!\nLeafNodeCount: 1";
    if (c.operation == kRemoveOrphans) expected += "\n0 Orphans found and removed";
    EXPECT_EQ(text, expected + "\n\n\n");
    EXPECT_TRUE(s.view().analysis.visible);
    s.HideAnalysisWindow();
  }
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(ReadBytes(folder.File("empty.bin")), std::string(6, '\0'));
  EXPECT_EQ(s.book().entryCount(), 0);
}

TEST_F(BookWalkTest, ReportLinesNameTheGameLineAndTheMove) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("d2d4");
  Entry("", "e2e4").flags = 2 * 32 + kFlagPriority;  // "!!"
  Entry("e2e4", "e7e5").flags = kFlagFlag;
  Entry("e2e4 e7e5", "g1f3").weight = 0;
  Entry("", "d2d4").weight = 0;

  AnalysisRequest comment;
  comment.operation = kFindComment;
  comment.comment = 2;
  EXPECT_EQ(Execute(comment), " e2e4\n" + Report(2));
  EXPECT_EQ(Execute(kFindFlag), "e2e4 e7e5\n" + Report(2));
  // Both disabled entries are listed, in the order of generation (e2 comes before d2).
  EXPECT_EQ(Execute(kFindDisabled), "e2e4 e7e5 g1f3\n d2d4\n" + Report(2));

  AnalysisRequest move;
  move.operation = kFindPositionMove;
  const EntryKey key = KeyAfter("e2e4", "e7e5");
  std::copy(key.begin(), key.end(), move.targetKey.begin());
  EXPECT_EQ(Execute(move), "e2e4 e7e5\n" + Report(2));
}

// Deep lines through castling and promotions, a promotion taken back before its sibling moves:
// every report names the whole line as it was played to the entry.
TEST_F(BookWalkTest, ReportLinesThroughCastlingAndPromotions) {
  const std::string castled = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1";
  const std::string promoting = "a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6";
  AddLine(castled + " f8c5");
  AddLine(promoting + " b7b8q");
  AddLine(promoting + " b7a8q g8f6 a8b8");
  AddLine(promoting + " b7a8n");
  for (const auto& [line, move] :
       std::vector<std::pair<std::string, std::string>>{{castled, "f8c5"},
                                                        {"", "a2a4"},
                                                        {promoting, "b7b8q"},
                                                        {promoting + " b7a8q", "g8f6"},
                                                        {promoting + " b7a8q g8f6", "a8b8"}}) {
    Entry(line, move).flags = kFlagFlag;
  }
  // The pawn on b7 pushes before it takes, and e2 comes before a2.
  EXPECT_EQ(Execute(kFindFlag), castled + " f8c5\n a2a4\n" + promoting + " b7b8q\n" + promoting + " b7a8q g8f6\n" +
                                    promoting + " b7a8q g8f6 a8b8\n" + Report(4));
  EXPECT_EQ(s.gameLine(), "");
}

TEST_F(BookWalkTest, CommentDialogMapsEveryMark) {
  AddLine("e2e4");
  const char* marks[] = {"!", "!!", "?", "??", "!?", "?!", "*"};
  for (int code = 1; code <= 7; ++code) {
    SCOPED_TRACE(marks[code - 1]);
    Entry("", "e2e4").flags = static_cast<std::uint8_t>(code * 32);
    fe.textAnswers = {std::string("  ") + marks[code - 1] + " "};
    EXPECT_EQ(Run(kFindComment), " e2e4\n" + Report(1));
    // Any other comment does not match.
    fe.textAnswers = {marks[code % 7]};
    EXPECT_EQ(Run(kFindComment), Report(1));
  }
  ASSERT_FALSE(fe.prompts.empty());
  EXPECT_EQ(fe.prompts[0].prompt, "Enter Comment: ! / !! / ? / ?? / !? / ?! / *");
  EXPECT_EQ(fe.prompts[0].defaultText, "");
}

TEST_F(BookWalkTest, DialogsRetryUntilValid) {
  AddLine("e2e4 e7e5");
  Entry("", "e2e4").flags = 7 * 32;
  fe.textAnswers = {"", std::nullopt, "!!!", "*"};
  fe.answers = {Answer::kRetry, Answer::kRetry, Answer::kRetry};
  EXPECT_EQ(Run(kFindComment), " e2e4\n" + Report(1));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>(3, "Invalid Comment!"));
  for (const auto& m : fe.messages) EXPECT_EQ(m.buttons, Buttons::kRetryCancel);

  // Jump: not numeric, negative, above 32767 are refused; the integer part of 10.9 is used.
  fe.messages.clear();
  fe.prompts.clear();
  Entry("", "e2e4").value = 0;
  Entry("e2e4", "e7e5").value = 11;  // e2e4 would become -11: a jump of 11
  fe.textAnswers = {"abc", "-1", "32768", " 10.9 "};
  fe.answers = {Answer::kRetry, Answer::kRetry, Answer::kRetry};
  EXPECT_EQ(Run(kMiniMax), " e2e4\n" + Report(1));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>(3, "Invalid Value!"));
  EXPECT_EQ(fe.prompts[0].prompt, "Critical Score Jump: default 50 (in centipawns)\n0 to disable");
  EXPECT_EQ(fe.prompts[0].defaultText, "50");
  EXPECT_EQ(Entry("", "e2e4").value, 0) << "a reported jump leaves the value";
}

// Every way of ending a run before the walk leaves the analysis text, the book and the position
// as they were.
struct CancelCase {
  const char* name;
  AnalysisOperation operation;
  bool awayFromStart;
  std::vector<std::optional<std::string>> textAnswers;
  std::vector<Answer> answers;
  std::vector<std::string> messages;
};

TEST_F(BookWalkTest, CancelPathsWriteNothing) {
  AddLine("e2e4 e7e5");
  const std::vector<CancelCase> cases = {
      {"question", kRemoveOrphans, true, {}, {Answer::kCancel}, {kNotAtStart}},
      {"comment", kFindComment, false, {"x"}, {Answer::kCancel}, {"Invalid Comment!"}},
      {"comment prompt", kFindComment, false, {std::nullopt}, {Answer::kCancel}, {"Invalid Comment!"}},
      {"jump", kMiniMax, false, {"fifty"}, {Answer::kCancel}, {"Invalid Value!"}},
      {"hash prompt", kFindPosition, false, {std::nullopt}, {}, {}},
      {"bad hash", kFindPosition, false, {"0x95518ECECE8E519G"}, {}, {"Invalid Hash!"}},
      {"short hash", kFindPositionMove, false, {"0x95518ECECE8E519"}, {}, {"Invalid Hash!"}},
      {"capital X", kFindPositionMove, false, {"0X95518ECECE8E5195"}, {}, {"Invalid Hash!"}},
      {"export prompt", kExport, false, {std::nullopt}, {}, {}},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.awayFromStart) GoTo("e2e4");
    const std::vector<RawEntry> book = Snapshot(s.book());
    const std::string line = s.gameLine();
    const Hash8 hash = s.currentHash();
    s.run().SetUnsavedChanges(0);
    fe.messages.clear();
    fe.textAnswers.assign(c.textAnswers.begin(), c.textAnswers.end());
    fe.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(Run(c.operation), "");
    EXPECT_EQ(fe.MessageTexts(), c.messages);
    EXPECT_EQ(Snapshot(s.book()), book);
    EXPECT_EQ(s.unsavedChanges(), 0);
    EXPECT_EQ(s.gameLine(), line);
    EXPECT_EQ(s.currentHash(), hash);
    EXPECT_FALSE(s.busy());
    ToStart();
  }
}

TEST_F(BookWalkTest, HashDialogAsksWithItsTitleAndDefault) {
  AddLine("g1f3 g8f6 f3g1 f6g8");  // back to the start position
  fe.textAnswers = {"0x95518ecece8e5195"};
  EXPECT_EQ(Run(kFindPosition), "\ng1f3 g8f6 f3g1 f6g8\n" + Report(1));
  ASSERT_EQ(fe.prompts.size(), 1u);
  EXPECT_EQ(fe.prompts[0].prompt, "Enter Hash in Hexadecimal format:");
  EXPECT_EQ(fe.prompts[0].title, "Analyse");
  EXPECT_EQ(fe.prompts[0].defaultText, "0x0000000000000000");
}

TEST_F(BookWalkTest, FindPositionAwayFromStartListsEveryLineReachingIt) {
  AddLine("e2e4 g8f6 g1f3 f6g8 f3g1 b8c6");
  GoTo("e2e4");
  fe.textAnswers = {HashToText(s.currentHash())};
  EXPECT_EQ(Run(kFindPosition), "e2e4\ne2e4 g8f6 g1f3 f6g8 f3g1\n" + Report(1));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kNotAtStart});
  EXPECT_EQ(s.gameLine(), "e2e4") << "the walk ends where it started";
  EXPECT_EQ(s.position(), PositionAfter("e2e4"));
}

TEST_F(BookWalkTest, TranspositionIsWalkedOnceAndCountsASecondLeaf) {
  // Both orders reach one position and continue with b8c6: one entry.
  AddLine("g1f3 g8f6 b1c3 b8c6");
  AddLine("b1c3 g8f6 g1f3 b8c6");
  ASSERT_EQ(s.book().entryCount(), 7);
  Entry("g1f3 g8f6 b1c3", "b8c6").weight = 0;

  AnalysisResult result;
  AnalysisRequest request;
  request.operation = kFindDisabled;
  // Reported once, at its first occurrence (g1 is generated before b1).
  EXPECT_EQ(Execute(request, &result), "g1f3 g8f6 b1c3 b8c6\n" + Report(2));
  EXPECT_EQ(result.visitedEntries, 7);
  EXPECT_EQ(result.leafCount, 2);

  ScratchFolder folder;
  request.operation = kExport;
  request.exportPath = folder.File("t.bin");
  Execute(request, &result);
  // 7 move records and one end record per walked position: the start and one position below
  // each of the 7 entries (the transposed position is listed twice).
  const std::string bytes = ReadBytes(request.exportPath);
  ASSERT_EQ(bytes.size() % 6, 0u);
  int moves = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 6) moves += bytes.compare(i, 6, std::string(6, '\0')) != 0;
  EXPECT_EQ(moves, 7) << "the shared entry is exported once";
  EXPECT_EQ(bytes.size() / 6, 7u + 8u);
}

// Minimax over e2e4 whose two replies are leaves valued 30 and -10 (stored values).
struct MiniMaxCase {
  std::int16_t moveValue;
  int jump;
  std::int16_t expectedValue;
  bool reported;
};

TEST_F(BookWalkTest, MiniMaxNegatesTheBestReplyOrReportsTheJump) {
  AddLine("e2e4 e7e5");
  AddLine("e2e4 c7c5");
  const std::vector<MiniMaxCase> cases = {
      {kNoValue, 0, -30, false}, {100, 0, -30, false},  {100, 50, 100, true},
      {100, 200, -30, false},    {-20, 10, -30, false}, {-19, 10, -19, true},
  };
  for (const MiniMaxCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.moveValue << " jump " << c.jump);
    Entry("", "e2e4").value = c.moveValue;
    Entry("e2e4", "e7e5").value = 30;
    Entry("e2e4", "c7c5").value = -10;
    AnalysisRequest request;
    request.operation = kMiniMax;
    request.jump = c.jump;
    EXPECT_EQ(Execute(request), std::string(c.reported ? " e2e4\n" : "") + Report(2));
    EXPECT_EQ(Entry("", "e2e4").value, c.expectedValue);
    EXPECT_EQ(Entry("e2e4", "e7e5").value, 30) << "a leaf keeps its own value";
    EXPECT_EQ(Entry("e2e4", "c7c5").value, -10);
  }
}

TEST_F(BookWalkTest, MiniMaxKeepsValuesWhenNothingBelowIsEvaluated) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("d2d4");
  Entry("", "e2e4").value = 40;
  Entry("e2e4", "e7e5").value = kNoValue;
  Entry("e2e4 e7e5", "g1f3").value = kNoValue;
  Entry("", "d2d4").value = 7;
  AnalysisRequest request;
  request.operation = kMiniMax;
  request.jump = 0;
  EXPECT_EQ(Execute(request), Report(2));
  EXPECT_EQ(Entry("", "e2e4").value, 40);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, kNoValue);
  EXPECT_EQ(Entry("", "d2d4").value, 7);
  // Minimax ends with the window showing the book moves again.
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_FALSE(s.view().main.listLines.empty());
}

TEST_F(BookWalkTest, MiniMaxPropagatesThroughSeveralPlies) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("e2e4 e7e5 b1c3");
  Entry("e2e4 e7e5", "g1f3").value = 15;
  Entry("e2e4 e7e5", "b1c3").value = 25;
  AnalysisRequest request;
  request.operation = kMiniMax;
  request.jump = 0;
  Execute(request);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, -25);
  EXPECT_EQ(Entry("", "e2e4").value, 25);
}

TEST_F(BookWalkTest, RemoveOrphansAwayFromStartKeepsOnlyWhatIsReachable) {
  AddLine("e2e4 e7e5 g1f3");
  AddLine("d2d4 d7d5");
  GoTo("e2e4");
  fe.answers = {Answer::kOk};
  EXPECT_EQ(Run(kRemoveOrphans), "\nAnalysis finished!\nLeafNodeCount: 1\n3 Orphans found and removed\n\n\n");
  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_TRUE(HasEntry("e2e4", "e7e5"));
  EXPECT_TRUE(HasEntry("e2e4 e7e5", "g1f3"));
  EXPECT_FALSE(HasEntry("", "e2e4"));
  EXPECT_FALSE(HasEntry("d2d4", "d7d5"));
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_TRUE(s.displayUpdatesOn()) << "the run gives display updates back";
}

TEST_F(BookWalkTest, RemoveOrphansInsideABatchSeesStagedEntries) {
  AddLine("e2e4 e7e5");
  s.BeginBatch();
  // Staged entries: one reachable (c7c5 below e2e4), one not (a7a6 after d2d4, whose d2d4 is missing).
  {
    ScopedDisplayOff quiet(s);
    GoTo("e2e4 c7c5");
    s.SetStartPosition();
    s.MakeMove(Move(SquareFromText("d2"), SquareFromText("d4"), 0), false);
    s.MakeMove(Move(SquareFromText("a7"), SquareFromText("a6"), 0), true);
    s.SetStartPosition();
  }
  AnalysisResult result;
  AnalysisRequest request;
  request.operation = kRemoveOrphans;
  Execute(request, &result);
  EXPECT_EQ(result.orphansRemoved, 1);
  EXPECT_TRUE(s.book().inBatch()) << "the caller's batch is still open";
  s.EndBatch();
  EXPECT_EQ(s.book().entryCount(), 3);
  EXPECT_TRUE(HasEntry("e2e4", "c7c5"));
  EXPECT_FALSE(HasEntry("d2d4", "a7a6"));
  EXPECT_TRUE(s.book().IsSorted());
}

TEST_F(BookWalkTest, EveryWalkCountsChangesAndRestoresThePosition) {
  AddLine("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");             // castling, taken back by the walk
  AddLine("a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q");  // a promotion with capture
  AddLine("e2e4 a7a6 e4e5 d7d5 e5d6");                       // en passant
  const Position start = s.position();
  const Hash8 startHash = s.currentHash();
  for (auto op : {kFindComment, kFindFlag, kFindDisabled, kMiniMax, kFindPosition, kFindPositionMove}) {
    SCOPED_TRACE(static_cast<int>(op));
    s.run().SetUnsavedChanges(0);
    AnalysisRequest request;
    request.operation = op;
    request.comment = 1;
    AnalysisResult result;
    Execute(request, &result);
    EXPECT_EQ(result.outcome, AnalysisOutcome::kFinished);
    EXPECT_EQ(result.visitedEntries, s.book().entryCount());
    EXPECT_GT(s.unsavedChanges(), 0);
    EXPECT_EQ(s.position(), start);
    EXPECT_EQ(s.currentHash(), startHash);
    EXPECT_EQ(s.gameLine(), "");
  }
}

TEST_F(BookWalkTest, EditorKeepsWritingToTheEntryItShowsAfterARun) {
  AddLine("e2e4 e7e5 g1f3 b8c6");
  GoTo("e2e4 e7e5");  // the editor shows the entry of e7e5
  const std::string shown = s.view().editor.moveHashText;
  fe.answers.push_back(Answer::kOk);  // not at the start position: scan a part of the book
  Run(kFindFlag);
  s.SetWeightText("9");
  EXPECT_EQ(Entry("e2e4", "e7e5").weight, 9);
  EXPECT_EQ(Entry("e2e4 e7e5 g1f3", "b8c6").weight, 1);
  EXPECT_EQ(s.view().editor.moveHashText, shown);
}

TEST_F(BookWalkTest, RunIsBusyAndInputDisabledWhileItWalks) {
  AddLine("e2e4 e7e5");
  std::vector<std::string> seen;
  fe.onProcessEvents = [&] {
    seen.push_back(std::string(s.busy() ? "busy" : "idle") + (s.view().main.inputEnabled ? " enabled" : " disabled") +
                   " '" + s.view().main.gameText + "'");
  };
  Execute(kFindFlag);
  // Once before the walk, then at each shallow position as the walk leaves it.
  const std::vector<std::string> expected = {"busy enabled ''", "busy disabled 'e2e4 e7e5'", "busy disabled 'e2e4'",
                                             "busy disabled ''"};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(s.busy());
  EXPECT_TRUE(s.view().main.inputEnabled);
}

TEST_F(BookWalkTest, AnalysisTextGrowsAcrossRuns) {
  AddLine("e2e4");
  Entry("", "e2e4").weight = 0;
  s.AppendAnalysisText("earlier");
  Execute(kFindDisabled);
  Execute(kFindDisabled);
  EXPECT_EQ(s.view().analysis.text, "earlier" + (" e2e4\n" + Report(1)) + (" e2e4\n" + Report(1)));
}

TEST_F(BookWalkTest, OnlyLongRunsReportProgress) {
  AddLine("e2e4 e7e5");
  fe.lastProgress = -1;
  Execute(kFindFlag);
  EXPECT_EQ(fe.lastProgress, -1) << "a short run shows no progress";

  ScriptedFrontEnd bigFe;
  Session big(bigFe, 40000);
  BuildBreadthFirstBook(big.run().writableBook(), 33000);
  ASSERT_EQ(big.book().entryCount(), 33000);
  bigFe.lastProgress = -1;
  AnalysisRequest request;
  request.operation = kFindFlag;
  const AnalysisResult result = ExecuteAnalysis(big, request);
  EXPECT_EQ(result.visitedEntries, 33000) << "every entry of the breadth-first book is reachable";
  EXPECT_EQ(bigFe.lastProgress, 33000) << "the end of a long run is reported";
}

// A line of 4 rooks per side stepping through a reflected Gray code never repeats a position,
// so every ply is a new entry: thousands of plies deep.
class DeepBookTest : public WalkFixture {
 protected:
  DeepBookTest() : WalkFixture(20000) {}

  // White rooks on h1-h4, black rooks on h5-h8; nothing else.
  void SetUpRooks() {
    s.SetFenText("7r/7r/7r/7r/7R/7R/7R/7R w - - 0 1");
    s.ReadFen();
  }

  // The square of the rook that digit `d` (0..3) of `side` moves, at file index `f` (0 = h).
  static int RookSquare(int side, int d, int f) {
    const int rank = side == 0 ? d : 7 - d;
    return 8 * rank + f;
  }

  // Plays `plies` moves storing each one; returns the number of plies played.
  int BuildLine(int plies) {
    std::array<std::array<int, 4>, 2> digits{};  // file index of each rook, per side
    std::array<std::array<int, 4>, 2> dir{};
    for (auto& side : dir) side.fill(1);
    ScopedDisplayOff quiet(s);
    s.BeginBatch();
    int played = 0;
    for (int step = 0; played < plies; ++step) {
      const int side = s.position().sideToMove;
      // The next step of the reflected Gray code: move the lowest digit that can move.
      int d = 0;
      while (d < 4 && (digits[side][d] + dir[side][d] < 0 || digits[side][d] + dir[side][d] > 7)) {
        dir[side][d] = -dir[side][d];
        ++d;
      }
      if (d == 4) break;
      const int from = RookSquare(side, d, digits[side][d]);
      digits[side][d] += dir[side][d];
      const int to = RookSquare(side, d, digits[side][d]);
      s.MakeMove(Move(from, to, 0), true);
      ++played;
    }
    s.EndBatch();
    return played;
  }
};

TEST_F(DeepBookTest, WalksThousandsOfPliesWithoutRecursion) {
  SetUpRooks();
  const int plies = BuildLine(8000);
  ASSERT_EQ(plies, 8000);
  ASSERT_EQ(s.book().entryCount(), plies) << "the line repeats no entry";
  SetUpRooks();
  const Position start = s.position();

  AnalysisResult result;
  AnalysisRequest request;
  request.operation = kMiniMax;
  request.jump = 0;
  Execute(request, &result);
  EXPECT_EQ(result.visitedEntries, plies);
  EXPECT_EQ(result.leafCount, 1);
  EXPECT_EQ(s.position(), start);

  ScratchFolder folder;
  request.operation = kExport;
  request.exportPath = folder.File("deep.bin");
  Execute(request, &result);
  EXPECT_EQ(result.exportRecords, 2 * plies + 1);
  EXPECT_EQ(ReadBytes(request.exportPath).size(), static_cast<std::size_t>(6 * (2 * plies + 1)));
}

}  // namespace
}  // namespace vbm::walktest
