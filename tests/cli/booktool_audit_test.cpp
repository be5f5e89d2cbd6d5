// booktool audit: the command line, a run with the real engine and its rerun from the cache,
// Ctrl+C, and a refusal that leaves the book alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "booktool_runner.h"
#include "support/fake_engine.h"

namespace vbm::testing {
namespace {

using test::FakeEngines;
using test::RealEnginePath;

class BooktoolAudit : public ::testing::Test {
 protected:
  BooktoolAudit() {
    ::setenv("VBM_HOME", engines.File("").c_str(), 1);
    WriteFile(book, "");
    // Three lines give six entries. The leaves are g1f3, c7c5 and d7d5.
    for (const char* line : {"e2e4 e7e5 g1f3", "e2e4 c7c5", "d2d4 d7d5"}) {
      const RunResult r = RunBooktool({"play", book, "--line", line});
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
  }
  // Unsets the variable so that later tests do not inherit it.
  ~BooktoolAudit() override { ::unsetenv("VBM_HOME"); }

  // The dump lines whose entry has a value.
  int ValuedEntries() {
    int n = 0;
    for (const std::string& line : RunBooktool({"dump", book}).OutLines()) {
      // The dump prints a missing value as -32768, so any other line holds a value.
      n += line.find(" -32768 ") == std::string::npos ? 1 : 0;
    }
    return n;
  }

  // book must come after folder, since its initialiser calls folder.File.
  FakeEngines engines;
  TempFolder folder;
  const std::string book = folder.File("book.cob");
};

TEST_F(BooktoolAudit, AWrongCommandLineIsRefusedWithTheUsage) {
  // Bad numbers or ranges, an empty value, --depth together with --nodes, and an unknown option.
  const std::vector<std::vector<std::string>> wrong = {
      {"--depth", "0"},    {"--depth", "256"},     {"--depth", "x"},
      {"--nodes", "-5"},   {"--movetime", "1.5"},  {"--engines", "0"},
      {"--threads", ""},   {"--hash", "99999999"}, {"--depth", "5", "--nodes", "100"},
      {"--timeout", "-1"}, {"--timeout", "abc"},   {"--jump", "32768"},
      {"--drop", "-1"},    {"--unknown"},
  };
  for (const std::vector<std::string>& options : wrong) {
    std::vector<std::string> args = {"audit", book};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = RunBooktool(args);
    EXPECT_EQ(r.exitCode, 2) << options[0];
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(r.err.rfind("booktool audit: ", 0), 0u) << r.err;
  }
  // --help is no error: exit 0, with the usage on stdout.
  const RunResult help = RunBooktool({"audit", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: booktool audit BOOK [options]\n", 0), 0u);
  EXPECT_NE(help.out.find("--keep-values"), std::string::npos);
}

TEST_F(BooktoolAudit, WithoutAnEngineNothingChanges) {
  const std::string before = ReadFile(book);
  const RunResult r = RunBooktool({"audit", book});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: Specify \"EnginePath\" in the settings.ini file!\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(book), before);
}

TEST_F(BooktoolAudit, TheRealEngineChecksAFewLeavesAndTheRerunComesFromTheCache) {
  const std::string path = RealEnginePath();
  // Without a real engine the test is skipped rather than failed.
  if (path.empty()) GTEST_SKIP() << "stockfish is missing: tools/setup.sh installs it";
  const RunResult r = RunBooktool({"audit", book, "--engine", path, "--depth", "6", "--engines", "2", "--drop", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines.front(), "Engine Audit, depth 6, 2 engines");
  const std::string summary = "Leaves: 3, evaluated: 3, from the cache: 0, kept: 0, failed: 0, engine time: ";
  bool summarised = false;
  for (const std::string& line : lines) summarised = summarised || line.rfind(summary, 0) == 0;
  EXPECT_TRUE(summarised) << r.out;
  // Leaves and what lies above them carry values now, and the book was saved with them.
  EXPECT_EQ(ValuedEntries(), 6);
  // The cache holds eight bytes plus 24 per evaluated leaf; here that is 3 leaves, and in the
  // interrupt test 1 leaf.
  EXPECT_EQ(ReadFile(book + ".evals").size(), 8u + 3 * 24);

  // All three leaves come from the cache again even at a different depth.
  const RunResult again = RunBooktool({"audit", book, "--engine", path, "--depth", "5"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("Leaves: 3, evaluated: 0, from the cache: 3,"), std::string::npos) << again.out;
}

TEST_F(BooktoolAudit, CtrlCStopsTheEnginesAndSavesWhatWasEvaluated) {
  const std::string ready = engines.File("thinking");
  // The first search touches "answered" and replies. A later search touches the ready marker and
  // then sleeps, so the interrupt arrives while an engine is busy.
  const std::string engine =
      engines.Uci("slow", "      [ -e '" + engines.File("answered") + "' ] && { touch '" + ready +
                              "'; exec sleep 60; }\n"
                              "      touch '" +
                              engines.File("answered") +
                              "'\n"
                              "      echo 'info depth 1 score cp 33'; echo 'bestmove a2a3'");
  const RunResult r = RunBooktoolAndInterrupt({"audit", book, "--engine", engine, "--engines", "1"}, ready);
  // 130 is the usual exit code for a stop by SIGINT (128 + 2).
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.out.find("Audit cancelled!\nLeaves: 3, evaluated: 1, from the cache: 0, kept: 0, failed: 0,"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ValuedEntries(), 1);
  EXPECT_EQ(ReadFile(book + ".evals").size(), 8u + 24);
}

TEST_F(BooktoolAudit, AnEngineThatStopsAnsweringIsGivenUpAndWhatWasEvaluatedIsSaved) {
  // Answers once, then sleeps past the 0.2 s timeout on each later search.
  const std::string engine = engines.Uci("hangs", "      [ -e '" + engines.File("answered") +
                                                      "' ] && exec sleep 60\n      touch '" + engines.File("answered") +
                                                      "'\n"
                                                      "      echo 'info depth 1 score cp 33'; echo 'bestmove a2a3'");
  const RunResult r = RunBooktool({"audit", book, "--engine", engine, "--engines", "1", "--timeout", "0.2"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Of the 3 leaves, 1 is evaluated, 1 fails on the timeout and 1 is never reached once the only
  // engine is given up.
  EXPECT_NE(r.out.find("The engine was given up: it failed 3 searches in a row; the last time it did not answer "
                       "within 0.2 s.\nAudit stopped early: no engine is left; 1 leaf was not evaluated.\n"
                       "Leaves: 3, evaluated: 1, from the cache: 0, kept: 0, failed: 1 (timeout 1),"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ValuedEntries(), 1);
  EXPECT_EQ(ReadFile(book + ".evals").size(), 8u + 24);
}

}  // namespace
}  // namespace vbm::testing
