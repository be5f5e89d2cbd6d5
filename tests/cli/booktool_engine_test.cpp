// booktool engine: the commands the engine gets, what is printed, the settings messages, and a
// bounded run whatever the engine does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "booktool_runner.h"
#include "support/fake_engine.h"

namespace vbm::testing {
namespace {

using test::FakeEngines;
using test::RealEnginePath;

class BooktoolEngine : public ::testing::Test {
 protected:
  BooktoolEngine() { ::setenv("VBM_HOME", engines.File("").c_str(), 1); }
  ~BooktoolEngine() override { ::unsetenv("VBM_HOME"); }

  void SetEnginePath(const std::string& path) {
    std::ofstream(engines.File("settings.ini")) << "[VodirozBookManager]\nEnginePath=" << path << "\n";
  }

  FakeEngines engines;
};

TEST_F(BooktoolEngine, SendsThePositionOnceAndPrintsTheOutputNewestFirst) {
  // The engine answers "go infinite" and ends, which ends the wait: the minute is only a bound,
  // so a slow start on a busy machine cannot lose the lines.
  const std::string engine = engines.Script("scored.sh",
                                            "while read -r line; do\n"
                                            "  printf '%s\\n' \"$line\" >> '" +
                                                engines.File("received") +
                                                "'\n"
                                                "  [ \"$line\" = 'go infinite' ] && break\n"
                                                "done\n"
                                                "echo 'info depth 1 score cp 20'\n"
                                                "printf 'info depth 2 score cp 25\\r\\ninfo string no score\\r\\n'\n");
  SetEnginePath(engine);
  const RunResult r = RunBooktool({"engine", "--line", "e2e4 e7e5", "--ms", "60000"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "info string no score\ninfo depth 2 score cp 25\ninfo depth 1 score cp 20\nEngine number: 25\n");
  EXPECT_EQ(engines.Read("received"), "stop\nposition startpos moves e2e4 e7e5\ngo infinite\n");

  // --engine wins over the settings; a FEN set-up is sent as such.
  const RunResult fen =
      RunBooktool({"engine", "--engine", engines.Recorder(), "--fen", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "--ms", "0"});
  EXPECT_EQ(fen.exitCode, 0) << fen.err;
  EXPECT_EQ(fen.out, "Engine number: 0\n");
  EXPECT_EQ(engines.Read("received"), "stop\nposition fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngo infinite\nquit\n");
}

TEST_F(BooktoolEngine, AnUnsetOrMissingEngineIsReported) {
  RunResult r = RunBooktool({"engine"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: Specify \"EnginePath\" in the settings.ini file!\n");
  EXPECT_EQ(r.out, "");

  const std::string missing = engines.File("nowhere/engine");
  SetEnginePath(missing);
  r = RunBooktool({"engine"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: File \"" + missing + "\" doesn't exist!\n");
  r = RunBooktool({"engine", "--engine", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: File \"" + missing + "\" doesn't exist!\n");

  for (const char* ms : {"-1", "1.5", "abc", "", "3600001", "99999999999999999999"}) {
    r = RunBooktool({"engine", "--engine", engines.Recorder(), "--ms", ms});
    EXPECT_EQ(r.exitCode, 2) << ms;
  }
}

TEST_F(BooktoolEngine, ReturnsSoonAfterTheTimeWhateverTheEngineDoes) {
  const std::vector<std::string> engines_ = {
      engines.Script("flood.sh", "trap '' TERM INT HUP\nexec yes 'info depth 1 score cp 7'"),
      engines.Script("deaf.sh", "trap '' TERM INT HUP\nwhile :; do sleep 1; done"),
      engines.Script("dies.sh", "echo 'info string gone'; exit 9"),
  };
  for (const std::string& engine : engines_) {
    const auto before = std::chrono::steady_clock::now();
    const RunResult r = RunBooktool({"engine", "--engine", engine, "--ms", "300"});
    const auto took = std::chrono::steady_clock::now() - before;
    SCOPED_TRACE(engine);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A bound for a busy machine: the kill path's own ceiling is checked once, in EngineProcessTest.
    EXPECT_LT(took, std::chrono::milliseconds(300 + 30'000));
    const std::vector<std::string> lines = r.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 1001u);
    EXPECT_EQ(lines.back().rfind("Engine number: ", 0), 0u);
  }
}

TEST_F(BooktoolEngine, TheRealEngineAnalyses) {
  const std::string path = RealEnginePath();
  ASSERT_FALSE(path.empty()) << "stockfish is missing: tools/setup.sh installs it";
  SetEnginePath(path);
  // Long enough for the engine to load its network on a busy machine.
  const RunResult r = RunBooktool({"engine", "--line", "e2e4", "--ms", "2500"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_GE(lines.size(), 2u);
  bool depthLine = false;
  for (const std::string& line : lines) depthLine = depthLine || line.rfind("info depth ", 0) == 0;
  EXPECT_TRUE(depthLine) << r.out;
  // The number is the score of the newest line that carries one.
  std::string newestScore;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(" score cp ");
    if (at == std::string::npos) continue;
    newestScore = line.substr(at + 10, line.find(' ', at + 10) - (at + 10));
    break;
  }
  ASSERT_FALSE(newestScore.empty()) << r.out;
  EXPECT_EQ(lines.back(), "Engine number: " + newestScore);
}

}  // namespace
}  // namespace vbm::testing
