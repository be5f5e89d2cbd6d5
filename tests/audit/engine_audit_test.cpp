// The engine audit on small books with scripted engines: the scores and their signs as stored
// values, the report, the cache across runs, Cancel, and the refusals that change nothing.
#include "audit/engine_audit.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "engine/eval_cache.h"
#include "support/fake_engine.h"

namespace vbm::walktest {
namespace {

using test::FakeEngines;

constexpr const char* kDropsTitle = "Drops of more than 15 centipawns, largest first:\n";

class EngineAuditTest : public WalkFixture {
 protected:
  EngineAuditTest() {
    s.SetBookPath(folder.File("book.cob"));
    options.engines = 1;
    options.limit = SearchLimit{SearchLimit::Kind::kDepth, 7};
    options.drop = 15;
    options.timeout = std::chrono::milliseconds(3000);
  }

  // A book with five leaves: 1.e4 e5 2.Nf3 / 2.Bc4, 1.e4 c5, 1.d4, 1.g4 e5 2.f3.
  void AddBook() {
    for (const char* line : {"e2e4 e7e5 g1f3", "e2e4 e7e5 f1c4", "e2e4 c7c5", "d2d4", "g2g4 e7e5 f2f3"}) AddLine(line);
  }

  // An engine that answers each position reached by one of the lines with the score text given
  // (side to move's point of view, as an engine speaks), any other with cp 0, then prints a
  // misleading score after its bestmove. Extra shell text runs before it answers.
  std::string Engine(const std::map<std::string, std::string>& scores, const std::string& before = "") {
    std::string onGo = before + "      case \"$fen\" in\n";
    for (const auto& [line, score] : scores) {
      onGo += "        '" + ToFen(PositionAfter(line)) + "') echo 'info depth 7 score " + score + " pv a2a3' ;;\n";
    }
    onGo +=
        "        *) echo 'info depth 7 score cp 0' ;;\n"
        "      esac\n"
        "      echo 'bestmove a2a3'; echo 'info depth 8 score cp 12345'";
    return engines.Uci("audit", onGo);
  }
  // The scores that make the stored leaf values 40, -30, -20, 10 and, for 2.f3, a mate against.
  std::string BookEngine(const std::string& before = "") {
    return Engine({{"e2e4 e7e5 g1f3", "cp -40"},
                   {"e2e4 e7e5 f1c4", "cp 30"},
                   {"e2e4 c7c5", "cp 20"},
                   {"d2d4", "cp -10"},
                   {"g2g4 e7e5 f2f3", "mate 1"}},
                  before);
  }

  // Runs the audit; returns the report without the summary's timing.
  std::string Audit(AuditSummary* summary = nullptr) {
    const std::size_t before = s.view().analysis.text.size();
    const AuditSummary result = RunEngineAudit(s, options);
    if (summary != nullptr) *summary = result;
    std::string text = s.view().analysis.text.substr(before);
    const std::size_t timing = text.find(", engine time: ");
    if (timing != std::string::npos) text.erase(timing, text.find('\n', timing) - timing);
    return text;
  }
  int Searches() {
    std::stringstream log(engines.Read("audit.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.rfind("go ", 0) == 0 ? 1 : 0;
    return n;
  }

  ScratchFolder folder;
  FakeEngines engines;
  AuditOptions options;
};

TEST_F(EngineAuditTest, ScoresBecomeMoverValuesMiniMaxBacksThemUpAndTheDropsAreListed) {
  AddBook();
  options.enginePath = BookEngine();
  AuditSummary summary;
  EXPECT_EQ(Audit(&summary), std::string("Engine Audit, depth 7, 1 engine\n") + kDropsTitle +
                                 "g2g4 | 1.g4 | value -31999 | best 1.e4 20 | drop 32019\n"
                                 "e2e4 e7e5 f1c4 | 1.e4 e5 2.Bc4 | value -30 | best 2.Nf3 40 | drop 70\n"
                                 "e2e4 e7e5 | 1.e4 e5 | value -40 | best 1...c5 -20 | drop 20\n"
                                 "Leaves: 5, evaluated: 5, from the cache: 0, kept: 0, failed: 0\n\n\n");
  EXPECT_EQ(summary.outcome, AuditOutcome::kFinished);
  EXPECT_EQ(summary.drops, 3);
  EXPECT_TRUE(fe.messages.empty());
  // The leaves carry the engine's scores, turned to the side that moved; the rest is backed up.
  EXPECT_EQ(Entry("e2e4 e7e5", "g1f3").value, 40);
  EXPECT_EQ(Entry("e2e4 e7e5", "f1c4").value, -30);
  EXPECT_EQ(Entry("g2g4 e7e5", "f2f3").value, -31999);  // walks into a mate in one
  EXPECT_EQ(Entry("g2g4", "e7e5").value, 31999);
  EXPECT_EQ(Entry("", "e2e4").value, 20);
  EXPECT_GT(s.unsavedChanges(), 0);
  EXPECT_EQ(Searches(), 5);
  EXPECT_EQ(engines.LineCount("audit.starts"), 1);
  EXPECT_TRUE(s.view().analysis.visible);

  // Below a game line the lines still start from the start; the leaves come from the cache.
  GoTo("e2e4");
  EXPECT_EQ(Audit(&summary), std::string("Engine Audit, depth 7, 1 engine, from e2e4\n") + kDropsTitle +
                                 "e2e4 e7e5 f1c4 | 1.e4 e5 2.Bc4 | value -30 | best 2.Nf3 40 | drop 70\n"
                                 "e2e4 e7e5 | 1.e4 e5 | value -40 | best 1...c5 -20 | drop 20\n"
                                 "Leaves: 3, evaluated: 0, from the cache: 3, kept: 0, failed: 0\n\n\n");
  EXPECT_EQ(s.gameLine(), "e2e4");
}

TEST_F(EngineAuditTest, FromASetUpPositionTheMovesAreNumberedFromIt) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 10";
  for (const char* line : {"e7e5 g1f3", "c7c5"}) {
    s.SetFenText(fen);
    s.ReadFenClicked();
    const std::vector<Move> moves = ParseGameLine(line).value_or(std::vector<Move>{});
    for (const Move& m : moves) s.MakeMove(m, true);
  }
  s.SetFenText(fen);
  s.ReadFenClicked();
  Position afterE5Nf3 = test::FromFen(fen);
  ApplyMove(afterE5Nf3, Move(SquareFromText("e7"), SquareFromText("e5")));
  ApplyMove(afterE5Nf3, Move(SquareFromText("g1"), SquareFromText("f3")));
  options.enginePath = engines.Uci("fen", "      case \"$fen\" in '" + ToFen(afterE5Nf3) +
                                              "') s=-40 ;; *) s=20 ;; esac\n"
                                              "      echo \"info depth 7 score cp $s\"; echo 'bestmove a2a3'");
  EXPECT_EQ(Audit(), std::string("Engine Audit, depth 7, 1 engine\n") + kDropsTitle +
                         "e7e5 | 10...e5 | value -40 | best 10...c5 -20 | drop 20\n"
                         "Leaves: 2, evaluated: 2, from the cache: 0, kept: 0, failed: 0\n\n\n");
}

TEST_F(EngineAuditTest, AMateCountsForOrAgainstTheSideThatMoved) {
  AddLine("e2e4 e7e5");
  AddLine("d2d4 d7d5");
  // White to move after each: mates in 3 after 1...e5, is mated in 1 after 1...d5.
  options.enginePath = Engine({{"e2e4 e7e5", "mate 3"}, {"d2d4 d7d5", "mate -1"}});
  Audit();
  EXPECT_EQ(Entry("e2e4", "e7e5").value, -31997);
  EXPECT_EQ(Entry("d2d4", "d7d5").value, 31999);
  EXPECT_EQ(Entry("", "e2e4").value, 31997);
  EXPECT_EQ(Entry("", "d2d4").value, -31999);
}

TEST_F(EngineAuditTest, TheCacheServesReruns) {
  AddBook();
  options.enginePath = BookEngine();
  AuditSummary summary;
  Audit(&summary);
  EXPECT_EQ(summary.evaluated, 5);
  const std::string cachePath = folder.File("book.cob.evals");
  ASSERT_EQ(std::filesystem::file_size(cachePath), 8 + 5 * EvalCache::kRecordSize);

  struct Step {
    const char* what;
    SearchLimit limit;
    bool redo;
    std::int64_t evaluated, fromCache;
  };
  const SearchLimit depth7 = options.limit;
  const SearchLimit depth9{SearchLimit::Kind::kDepth, 9};
  const Step steps[] = {
      {"a rerun evaluates nothing", depth7, false, 0, 5},
      {"a deeper search is not in the cache", depth9, false, 5, 0},
      {"a shallower one is served by the deeper records", SearchLimit{SearchLimit::Kind::kDepth, 4}, false, 0, 5},
      {"--redo ignores the cache", depth7, true, 5, 0},
      {"nodes are another kind of search", SearchLimit{SearchLimit::Kind::kNodes, 100}, false, 5, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int searchesBefore = Searches();
    options.limit = step.limit;
    options.redo = step.redo;
    Audit(&summary);
    EXPECT_EQ(summary.evaluated, step.evaluated);
    EXPECT_EQ(summary.fromCache, step.fromCache);
    EXPECT_EQ(Searches() - searchesBefore, step.evaluated);
    EXPECT_EQ(Entry("e2e4 e7e5", "g1f3").value, 40);
  }
  // No engine was started for the runs that needed none.
  EXPECT_EQ(engines.LineCount("audit.starts"), 4);

  // A kill in the middle of the last record: that one evaluation is done again.
  std::filesystem::resize_file(cachePath, std::filesystem::file_size(cachePath) - 7);
  options.redo = false;
  EXPECT_NE(Audit(&summary).find("The evaluation cache ended in a torn record (17 bytes"), std::string::npos);
  EXPECT_EQ(summary.evaluated, 1);
  EXPECT_EQ(summary.fromCache, 4);

  // A damaged byte in the second record: only that evaluation is done again, the rest still count.
  std::filesystem::remove(cachePath);
  options.limit = depth7;
  Audit(&summary);
  ASSERT_EQ(summary.evaluated, 5);
  std::string bytes = ReadBytes(cachePath);
  bytes[40] = static_cast<char>(bytes[40] ^ 0x01);
  WriteBytes(cachePath, bytes);
  EXPECT_NE(Audit(&summary).find("The evaluation cache held 1 damaged record; it was skipped, the other 4 were read.\n"
                                 "Leaves: 5, evaluated: 1, from the cache: 4,"),
            std::string::npos);
  EXPECT_EQ(summary.evaluated, 1);
  EXPECT_EQ(summary.fromCache, 4);
  EXPECT_EQ(Entry("e2e4 e7e5", "g1f3").value, 40);
}

TEST_F(EngineAuditTest, KeepValuesLeavesValuedLeavesAlone) {
  AddBook();
  Entry("e2e4 e7e5", "g1f3").value = 7;
  Entry("e2e4", "c7c5").value = 8;
  options.enginePath = BookEngine();
  options.keepValues = true;
  AuditSummary summary;
  Audit(&summary);
  EXPECT_EQ(summary.kept, 2);
  EXPECT_EQ(summary.evaluated, 3);
  EXPECT_EQ(Entry("e2e4 e7e5", "g1f3").value, 7);
  EXPECT_EQ(Entry("e2e4 e7e5", "f1c4").value, -30);
}

TEST_F(EngineAuditTest, CancelKeepsTheFinishedEvaluationsAndChangesNothingElse) {
  AddBook();
  // The first position is answered, every later one is thought about until the engine is stopped.
  const std::string thinking = engines.File("thinking");
  options.enginePath = BookEngine("      [ -e '" + engines.File("answered") + "' ] && { echo $$ > '" + thinking +
                                  "'; exec sleep 60; }\n      touch '" + engines.File("answered") + "'\n");
  fe.onProcessEvents = [&] {
    if (std::filesystem::exists(thinking)) s.RequestCancel();
  };
  const auto before = test::Snapshot(s.book());
  AuditSummary summary;
  const std::string report = Audit(&summary);
  EXPECT_EQ(summary.outcome, AuditOutcome::kCancelled);
  EXPECT_EQ(summary.evaluated, 1);
  EXPECT_EQ(report.substr(report.find('\n') + 1),
            "Audit cancelled!\nLeaves: 5, evaluated: 1, from the cache: 0, kept: 0, failed: 0\n\n\n");
  // Exactly one entry changed: the leaf that was evaluated. MiniMax did not run.
  const auto after = test::Snapshot(s.book());
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Entry("", "e2e4").value, kNoValue);
  EvalCache cache;
  ASSERT_EQ(cache.Open(folder.File("book.cob.evals")), EvalCache::Status::kOk);
  EXPECT_EQ(cache.recordsRead(), 1u);
  const int pid = std::stoi(engines.Read("thinking"));
  EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
}

TEST_F(EngineAuditTest, ALeafThatFailsTwiceIsCountedAndKeepsItsValue) {
  AddLine("e2e4 e7e5");
  AddLine("d2d4 d7d5");
  const std::string crashOnD5 = "      case \"$fen\" in '" + ToFen(PositionAfter("d2d4 d7d5")) + "') exit 1 ;; esac\n";
  options.enginePath = Engine({{"e2e4 e7e5", "cp 25"}}, crashOnD5);
  AuditSummary summary;
  EXPECT_EQ(Audit(&summary),
            "Engine Audit, depth 7, 1 engine\nNo drops of more than 15 centipawns.\n"
            "Leaves: 2, evaluated: 1, from the cache: 0, kept: 0, failed: 1 (engine ended 1)\n\n\n");
  EXPECT_EQ(summary.failedEnded, 1);
  EXPECT_EQ(Entry("d2d4", "d7d5").value, kNoValue);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, -25);
}

TEST_F(EngineAuditTest, WhenEveryEngineIsGivenUpTheAuditStopsAndKeepsWhatItHas) {
  AddBook();
  // The first position is answered; every later search hangs.
  options.enginePath = BookEngine("      [ -e '" + engines.File("answered") + "' ] && exec sleep 60\n      touch '" +
                                  engines.File("answered") + "'\n");
  options.timeout = std::chrono::milliseconds(200);
  const auto before = test::Snapshot(s.book());
  AuditSummary summary;
  const std::string report = Audit(&summary);
  EXPECT_EQ(summary.outcome, AuditOutcome::kNoEngine);
  // The second leaf failed twice, the third once: then the engine was given up after three.
  EXPECT_EQ(report.substr(report.find('\n') + 1),
            "The engine was given up: it failed 3 searches in a row; the last time it did not answer within 0.2 s.\n"
            "Audit stopped early: no engine is left; 3 leaves were not evaluated.\n"
            "Leaves: 5, evaluated: 1, from the cache: 0, kept: 0, failed: 1 (timeout 1)\n\n\n");
  EXPECT_EQ(engines.LineCount("audit.starts"), 3);
  // The evaluated leaf is kept in the book and the cache; MiniMax did not run.
  const auto after = test::Snapshot(s.book());
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Entry("", "e2e4").value, kNoValue);
  EvalCache cache;
  ASSERT_EQ(cache.Open(folder.File("book.cob.evals")), EvalCache::Status::kOk);
  EXPECT_EQ(cache.recordsRead(), 1u);
}

TEST_F(EngineAuditTest, RefusalsChangeNothing) {
  AddBook();
  const auto before = test::Snapshot(s.book());
  const std::string notACache = folder.File("other.cob.evals");
  WriteBytes(notACache, "not a cache\n");
  struct Case {
    std::string engine;
    std::string bookPath;
    std::string message;
  };
  const Case cases[] = {
      {engines.File("missing"), s.bookPath(), "ERROR: File \"" + engines.File("missing") + "\" doesn't exist!"},
      {BookEngine(), folder.File("other.cob"), "ERROR: " + notACache + " is not an evaluation cache!"},
      {engines.Script("mute.sh", "exec sleep 60"), s.bookPath(),
       "ERROR: The engine did not answer \"uci\" and \"isready\"!"},
      {engines.Script("quits.sh", "read -r l; echo uciok; exit 4"), s.bookPath(),
       "ERROR: The engine ended with exit status 4 before it was ready!"},
  };
  options.timeout = std::chrono::milliseconds(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fe.messages.clear();
    options.enginePath = c.engine;
    s.SetBookPath(c.bookPath);
    AuditSummary summary;
    Audit(&summary);
    EXPECT_EQ(summary.outcome, AuditOutcome::kFailed);
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(test::Snapshot(s.book()), before);
  }
  EXPECT_EQ(ReadBytes(notACache), "not a cache\n");
}

}  // namespace
}  // namespace vbm::walktest
