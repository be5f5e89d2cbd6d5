// The engine beside the board: Run and its messages, the commands written, Send Command, the
// output list and the engine number, and the end of a run whatever the engine does.
#include "engine/engine_link.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "support/child_process.h"
#include "support/fake_engine.h"
#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using namespace std::chrono_literals;

// The process is gone for good: ended and reaped, not a zombie waiting for its parent.
bool Reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class EngineLinkTest : public SessionFixture {
 protected:
  EngineLinkTest() { SetHomeFolderOverride(engines.File("home")); }
  ~EngineLinkTest() override { SetHomeFolderOverride(""); }

  // Passes of the read loop until `done` holds or the run ends; gives up after ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && link.running() && std::chrono::steady_clock::now() < deadline) link.WaitAndRead(50ms);
    return done();
  }
  // Ends the run and returns everything the engine read.
  std::string Received() {
    link.QuitEngine();
    return engines.Read("received");
  }

  FakeEngines engines;
  EngineLink link{s};
};

TEST_F(EngineLinkTest, RunWithoutAPathOrWithAMissingFileStartsNothing) {
  link.RunClicked();
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"ERROR: Specify \"EnginePath\" in the settings.ini file!"}));
  EXPECT_FALSE(s.view().engine.runChecked);
  EXPECT_FALSE(link.running());

  const std::string missing = engines.File("no engine here");
  WriteSetting("EnginePath", missing);
  link.RunClicked();
  EXPECT_EQ(fe.messages.back().text, "ERROR: File \"" + missing + "\" doesn't exist!");
  EXPECT_FALSE(s.view().engine.runChecked);
  EXPECT_FALSE(link.running());
}

TEST_F(EngineLinkTest, AProgramThatCannotStartRemovesTheCheckMark) {
  const std::string notExecutable = engines.File("engine.txt");
  std::ofstream(notExecutable) << "not a program\n";
  WriteSetting("EnginePath", notExecutable);
  link.RunClicked();
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Error while starting process!"}));
  EXPECT_FALSE(s.view().engine.runChecked);
  EXPECT_FALSE(s.view().engine.sendCommandEnabled);
  EXPECT_FALSE(link.running());
}

TEST_F(EngineLinkTest, EveryRedrawSendsStopThePositionAndGo) {
  WriteSetting("EnginePath", engines.Recorder());
  link.RunClicked();
  ASSERT_TRUE(link.running());
  EXPECT_TRUE(s.view().engine.runChecked);
  EXPECT_TRUE(s.view().engine.sendCommandEnabled);
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  s.MakeMove(Move(Sq("e7"), Sq("e5"), 0), true);
  // Checking Run sends the position on the board at once.
  EXPECT_EQ(Received(),
            "stop\nposition startpos moves \ngo infinite\n"
            "stop\nposition startpos moves e2e4\ngo infinite\n"
            "stop\nposition startpos moves e2e4 e7e5\ngo infinite\n"
            "quit\n");
}

TEST_F(EngineLinkTest, AfterAFenSetUpTheEngineIsToldThatPosition) {
  WriteSetting("EnginePath", engines.Recorder());
  ASSERT_TRUE(link.RunEngine());
  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  SetUpFen(fen);
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  SetUpFen(kStartFen);
  Apply("g1f3");
  EXPECT_EQ(Received(), "stop\nposition fen " + fen +
                            "\ngo infinite\n"
                            "stop\nposition fen " +
                            fen +
                            " moves e2e4\ngo infinite\n"
                            "stop\nposition startpos moves \ngo infinite\n"
                            "stop\nposition startpos moves g1f3\ngo infinite\n"
                            "quit\n");
}

TEST_F(EngineLinkTest, SendCommandWritesTheTextOrALineFeedWhenCancelled) {
  WriteSetting("EnginePath", engines.Recorder());
  link.RunClicked();
  s.AddEngineOutput([](std::deque<std::string>& output) { output = {"old"}; });
  fe.textAnswers = {std::string("setoption name Hash value 16"), std::nullopt};
  link.SendCommand();
  EXPECT_TRUE(s.view().engine.output.empty());
  link.SendCommand();
  ASSERT_EQ(fe.prompts.size(), 2u);
  EXPECT_EQ(fe.prompts[0].prompt, "Command:");
  EXPECT_EQ(fe.prompts[0].defaultText, "");
  EXPECT_EQ(Received(), "stop\nposition startpos moves \ngo infinite\nsetoption name Hash value 16\n\nquit\n");
}

TEST_F(EngineLinkTest, UncheckingRunEndsTheRunOnlyAfterTheWaitingOutputIsShown) {
  const std::string chatty = engines.Script("chatty.sh",
                                            "echo 'info depth 1 score cp 15'; echo 'info depth 2'; echo ready\n"
                                            "while read -r line; do [ \"$line\" = quit ] && break; done\n"
                                            "echo bye; sleep 30");
  WriteSetting("EnginePath", chatty);
  link.RunClicked();
  ASSERT_TRUE(link.running());
  // Wait, without reading, until all three lines are in the pipe.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    ::ioctl(link.outputDescriptor(), FIONREAD, &waiting);
    if (waiting >= 44) break;  // the three lines
    std::this_thread::sleep_for(5ms);
  }
  link.RunClicked();  // the check mark goes: quit is written, the waiting output is still read
  EXPECT_FALSE(s.view().engine.runChecked);
  EXPECT_FALSE(s.view().engine.sendCommandEnabled);
  ASSERT_TRUE(link.running());
  while (link.ReadOutput()) {
  }
  const auto& lines = s.view().engine.output;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "ready");
  EXPECT_EQ(lines.back(), "info depth 1 score cp 15");
  EXPECT_EQ(s.view().engine.number, 15);
  EXPECT_FALSE(link.running());
}

TEST_F(EngineLinkTest, TheEngineNumberComesFromTheScoreAndUnlocksInsert) {
  const std::string scorer = engines.Script("scorer.sh",
                                            "echo 'info depth 20 seldepth 28 multipv 1 score cp -41 nodes 10'\n"
                                            "echo 'info depth 21 seldepth 30 score mate 5'\n"
                                            "exec sleep 30");
  WriteSetting("EnginePath", scorer);
  s.SetEngineNumber(99);
  link.RunClicked();
  EXPECT_FALSE(s.view().engine.numberGiven);  // nothing given since Run was checked
  ASSERT_TRUE(RunUntil([&] { return s.view().engine.output.size() == 2; }));
  EXPECT_EQ(s.view().engine.number, -41);
  EXPECT_TRUE(s.view().engine.numberGiven);
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  s.InsertEngineNumber();
  EXPECT_EQ(s.view().editor.valueText, "-41");
  EXPECT_EQ(s.book()[s.currentEntry()].value, 41);
}

TEST_F(EngineLinkTest, TheSummaryLineFollowsThePositionSentAndCurrmoveLinesStayHidden) {
  // Answers every "go" for the position it was given: a currmove line, then a scored variation.
  WriteSetting("EnginePath",
               engines.Script("pv.sh",
                              "while read -r cmd rest; do\n"
                              "  case \"$cmd\" in\n"
                              "    position) pos=\"$rest\" ;;\n"
                              "    go) echo 'info depth 4 currmove g1f3 currmovenumber 1'\n"
                              "        case \"$pos\" in\n"
                              "          *e2e4) echo 'info depth 5 score cp 20 nps 50000 pv e7e5 g1f3' ;;\n"
                              "          *) echo 'info depth 6 score cp 30 nps 50000 pv e2e4 e7e5' ;;\n"
                              "        esac ;;\n"
                              "  esac\n"
                              "done"));
  link.RunClicked();  // sends the position on the board
  ASSERT_TRUE(RunUntil([&] { return !s.view().engine.summary.empty(); }));
  EXPECT_EQ(s.view().engine.summary, "depth 6  +0.30  50 kN/s  1.e4 e5");
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  EXPECT_EQ(s.view().engine.summary, "");  // nothing said yet about the new position
  ASSERT_TRUE(RunUntil([&] { return !s.view().engine.summary.empty(); }));
  EXPECT_EQ(s.view().engine.summary, "depth 5  -0.20  50 kN/s  1...e5 2.Nf3");
  EXPECT_EQ(s.view().engine.output, (std::deque<std::string>{"info depth 5 score cp 20 nps 50000 pv e7e5 g1f3"}));

  // With the check mark removed the currmove lines are shown.
  s.SetHideCurrmoveLines(false);
  s.SendPosition();
  ASSERT_TRUE(RunUntil([&] { return s.view().engine.output.size() == 2; }));
  EXPECT_EQ(s.view().engine.output.back(), "info depth 4 currmove g1f3 currmovenumber 1");
}

TEST_F(EngineLinkTest, AnEngineThatDiesEndsTheRunAndKeepsTheCheckMark) {
  WriteSetting("EnginePath", engines.Script("dies.sh", "echo 'info string dying'; exit 1"));
  link.RunClicked();
  RunUntil([] { return false; });
  EXPECT_FALSE(link.running());
  EXPECT_TRUE(s.view().engine.runChecked);
  EXPECT_EQ(s.view().engine.output, (std::deque<std::string>{"info string dying"}));
  // Later positions go nowhere and clear the list as always.
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  EXPECT_TRUE(s.view().engine.output.empty());
  EXPECT_TRUE(fe.messages.empty());
}

// Out of descriptors, the engine's pipes cannot be made: the first, or with two descriptors left
// the second. The message says so, no engine runs, and the pipe made before the failure is
// closed again.
TEST_F(EngineLinkTest, NoDescriptorsLeftForThePipesIsReportedAndLeaksNothing) {
  const std::string recorder = engines.Recorder();
  for (const std::size_t spare : {0u, 2u}) {
    SCOPED_TRACE(spare);
    const std::string report = RunInChild([&] {
      // A message shown before the table is full: the sanitizers' check of the front end's call
      // needs descriptors of its own the first time, and then remembers the answer.
      link.RunEngine(engines.File("missing"));
      fe.messages.clear();
      // The table filled up to a lowered limit, then `spare` descriptors given back.
      rlimit limit{};
      if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("cannot read the open-file limit");
      const rlim_t before = limit.rlim_cur;
      limit.rlim_cur = std::min<rlim_t>(before, 512);
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("cannot lower the open-file limit");
      std::vector<int> filling;
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filling.push_back(fd);
      if (errno != EMFILE || filling.size() < spare) return std::string("cannot fill the descriptor table");
      const std::vector<int> given(filling.end() - static_cast<std::ptrdiff_t>(spare), filling.end());
      filling.resize(filling.size() - spare);
      for (const int fd : given) ::close(fd);

      std::string problems;
      if (link.RunEngine(recorder)) problems += "the engine started; ";
      if (link.running()) problems += "a run goes on; ";
      if (fe.MessageTexts() != std::vector<std::string>{"CreatePipe failed Error!"}) {
        problems += "messages:";
        for (const std::string& m : fe.MessageTexts()) problems += " \"" + m + "\"";
        problems += "; ";
      }
      for (const int fd : given) {
        if (::fcntl(fd, F_GETFD) != -1) problems += "descriptor " + std::to_string(fd) + " left open; ";
      }
      for (const int fd : filling) ::close(fd);
      limit.rlim_cur = before;
      ::setrlimit(RLIMIT_NOFILE, &limit);
      return problems;
    });
    EXPECT_EQ(report, "");
  }
}

TEST_F(EngineLinkTest, AFailingReadEndsTheRunWithItsMessage) {
  ASSERT_TRUE(link.RunEngine(engines.Recorder()));
  // The engine's output is swapped for a folder under the link's feet: reading it fails (EISDIR),
  // as a broken channel would.
  const int folder = ::open(engines.File("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_GE(::dup2(folder, link.outputDescriptor()), 0);
  ::close(folder);
  EXPECT_FALSE(link.ReadOutput());
  EXPECT_FALSE(link.running());
  EXPECT_TRUE(link.readFailed());
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ReadFile failed!"});
}

TEST_F(EngineLinkTest, AFloodingEngineStaysBoundedAndStops) {
  WriteSetting("EnginePath", engines.Script("flood.sh", "echo $$ > '" + engines.File("pid") +
                                                            "'\nexec yes 'info depth 1 score cp 7'"));
  link.RunClicked();
  for (int i = 0; i < 100 && link.running(); ++i) link.WaitAndRead(1s);
  EXPECT_EQ(s.view().engine.output.size(), EngineOutputReader::kMaxLines);
  EXPECT_EQ(s.view().engine.number, 7);
  // It never reads "quit" and never stops printing: the run still ends, and the engine is reaped.
  const pid_t pid = std::stoi(engines.Read("pid"));
  const auto before = std::chrono::steady_clock::now();
  link.RunClicked();
  while (link.ReadOutput()) {
  }
  EXPECT_FALSE(link.running());
  EXPECT_TRUE(Reaped(pid));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "a bound for a busy machine";
}

TEST_F(EngineLinkTest, QuitEndsAnEngineThatIgnoresIt) {
  WriteSetting("EnginePath", engines.Script("stubborn.sh", "echo $$ > '" + engines.File("pid") +
                                                               "'\ntrap '' TERM INT HUP\nwhile :; do sleep 1; done"));
  link.RunClicked();
  ASSERT_TRUE(link.running());
  ASSERT_TRUE(RunUntil([this] { return engines.Read("pid").find('\n') != std::string::npos; }));
  const pid_t pid = std::stoi(engines.Read("pid"));
  const auto before = std::chrono::steady_clock::now();
  link.QuitEngine();
  EXPECT_FALSE(link.running());
  EXPECT_TRUE(Reaped(pid));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "a bound for a busy machine";
}

TEST_F(EngineLinkTest, TheRealEngineAnalysesThePosition) {
  const std::string path = RealEnginePath();
  ASSERT_FALSE(path.empty()) << "stockfish is missing: tools/setup.sh installs it";
  WriteSetting("EnginePath", path);
  link.RunClicked();
  ASSERT_TRUE(link.running());
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  const auto hasDepthLine = [&] {
    for (const std::string& line : s.view().engine.output) {
      if (line.rfind("info depth ", 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(RunUntil([&] { return hasDepthLine() && s.view().engine.numberGiven; }));
  EXPECT_GT(s.view().engine.number, -1000);
  EXPECT_LT(s.view().engine.number, 1000);
  link.RunClicked();
  while (link.ReadOutput()) {
  }
  EXPECT_FALSE(link.running());
}

}  // namespace
}  // namespace vbm::test
