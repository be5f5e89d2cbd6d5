// The engine process: starting, reading and writing without blocking, and ending it so that
// nothing is left behind, whatever the engine does.
#include "engine/engine_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/fake_engine.h"

namespace vbm {
namespace {

using namespace std::chrono_literals;
using test::FakeEngines;

// Reads until `text` has arrived or the engine's output ended; gives up after five seconds.
std::string ReadUntil(EngineProcess& engine, const std::string& text) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (!engine.WaitForOutput(100ms)) continue;
    const ReadResult r = engine.Read(4096);
    if (r.status == ReadStatus::kEnded) break;
    got += r.text;
  }
  return got;
}

// True when no process (running or zombie) has this id any more.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// True when the process no longer runs: gone, or a zombie left to whoever adopted it.
bool Dead(pid_t pid) {
  if (Gone(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

class EngineProcessTest : public ::testing::Test {
 protected:
  FakeEngines engines;
  EngineProcess engine;
};

TEST_F(EngineProcessTest, CommandsGoInAndOutputAndErrorsComeOut) {
  const std::string echo = engines.Script("echo.sh",
                                          "while read -r line; do\n"
                                          "  echo \"got $line\"; echo \"err $line\" >&2\n"
                                          "  [ \"$line\" = quit ] && exit 0\n"
                                          "done");
  ASSERT_EQ(engine.Start(echo), StartResult::kStarted);
  EXPECT_TRUE(engine.WriteLine("go infinite"));
  EXPECT_EQ(ReadUntil(engine, "err go infinite\n"), "got go infinite\nerr go infinite\n");
  EXPECT_EQ(engine.Read(100).status, ReadStatus::kNothing);  // nothing waits: no blocking

  const pid_t pid = engine.pid();
  EXPECT_TRUE(engine.WriteLine("quit"));
  ReadUntil(engine, "err quit\n");
  engine.Terminate();
  EXPECT_FALSE(engine.started());
  EXPECT_TRUE(Gone(pid));
  // After the run, writes go nowhere and reads see the end.
  EXPECT_FALSE(engine.WriteLine("stop"));
  EXPECT_EQ(engine.Read(100).status, ReadStatus::kEnded);
  EXPECT_EQ(engine.outputDescriptor(), -1);
}

TEST_F(EngineProcessTest, WhatCannotRunIsRefused) {
  const std::string notExecutable = engines.File("plain.txt");
  std::ofstream(notExecutable) << "just text\n";
  for (const std::string& path : {notExecutable, engines.File(""), engines.File("missing")}) {
    EXPECT_EQ(engine.Start(path), StartResult::kSpawnFailed) << path;
    EXPECT_FALSE(engine.started());
    EXPECT_EQ(engine.outputDescriptor(), -1);
    EXPECT_FALSE(engine.WriteLine("stop"));
  }
}

TEST_F(EngineProcessTest, AnEngineThatDiesAtOnceIsReapedAndWritesToItAreHarmless) {
  ASSERT_EQ(engine.Start(engines.Script("dies.sh", "echo bye; exit 3")), StartResult::kStarted);
  const pid_t pid = engine.pid();
  EXPECT_EQ(ReadUntil(engine, "bye\n"), "bye\n");
  ASSERT_TRUE(engine.WaitForOutput(5s));
  EXPECT_EQ(engine.Read(100).status, ReadStatus::kEnded);
  // Its input has no reader any more: this must neither raise SIGPIPE nor block.
  for (int i = 0; i < 100; ++i) engine.WriteLine("position startpos moves e2e4");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!engine.HasEnded() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(engine.HasEnded());
  EXPECT_FALSE(Gone(pid));  // a zombie until the run ends: its id is not free for reuse yet
  engine.Terminate();
  EXPECT_TRUE(Gone(pid));
}

TEST_F(EngineProcessTest, AnEngineThatNeverReadsNeitherBlocksNorGrowsTheQueue) {
  ASSERT_EQ(engine.Start(engines.Script("deaf.sh", "exec sleep 30")), StartResult::kStarted);
  const std::string command = "position startpos moves " + std::string(1000, 'x');
  int accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += engine.WriteLine(command) ? 1 : 0;
  // The pipe and the bounded queue take some; the rest is dropped whole.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 1000);
  EXPECT_TRUE(engine.HasQueuedInput());
  const pid_t pid = engine.pid();
  engine.Terminate(100ms);
  EXPECT_TRUE(Gone(pid));
}

TEST_F(EngineProcessTest, CommandsQueuedWhileTheEngineDoesNotReadArriveWholeAndInOrder) {
  // The engine reads nothing until the file "go" appears, then copies its input to "received".
  const std::string slow = engines.Script("slow.sh", "while [ ! -e '" + engines.File("go") +
                                                         "' ]; do sleep 0.05; done\n"
                                                         "exec cat > '" +
                                                         engines.File("received") + "'");
  ASSERT_EQ(engine.Start(slow), StartResult::kStarted);
  // Commands of many lengths, more than the pipe and the queue hold: those taken must arrive
  // whole and in order, those refused not at all.
  std::string expected;
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string command = "position startpos moves " + std::to_string(i) + " " + std::string(i * 37 % 997, 'x');
    if (engine.WriteLine(command)) {
      expected += command + "\n";
    } else {
      ++refused;
    }
  }
  ASSERT_TRUE(engine.HasQueuedInput()) << "the pipe took everything: nothing waited in the queue";
  EXPECT_GT(refused, 0);

  std::ofstream(engines.File("go")).put('\n');
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (engine.HasQueuedInput() && std::chrono::steady_clock::now() < deadline) {
    engine.FlushInput();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(engine.HasQueuedInput());
  // Its input closed, the engine copies the rest and ends by itself, well within the grace.
  engine.Terminate(30s);
  EXPECT_TRUE(engines.Read("received") == expected)
      << engines.Read("received").size() << " bytes received, " << expected.size() << " sent";
}

TEST_F(EngineProcessTest, TheEngineInheritsNoDescriptorBeyondTheStandardOnes) {
  // A descriptor this process holds without close-on-exec, as libraries sometimes leave them.
  const int marker = ::open(engines.File("marker").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(marker, 0);
  const std::string lister = engines.Script("lister.sh", "ls -l /proc/$$/fd\necho listed");
  ASSERT_EQ(engine.Start(lister), StartResult::kStarted);
  const std::string listing = ReadUntil(engine, "listed\n");
  ::close(marker);
  ASSERT_NE(listing.find("listed\n"), std::string::npos) << listing;
  // Each line reads "... <descriptor> -> <what it is>". Besides 0, 1 and 2 the shell may hold
  // its script open; nothing else may be there.
  std::istringstream lines(listing);
  int standard = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::size_t space = line.rfind(' ', arrow - 1);
    const int fd = std::stoi(line.substr(space + 1, arrow - space - 1));
    if (fd <= 2) {
      ++standard;
      continue;
    }
    EXPECT_EQ(line.substr(arrow + 4), lister) << line;
  }
  EXPECT_EQ(standard, 3) << listing;
}

TEST_F(EngineProcessTest, AnEngineThatIgnoresQuitIsKilledWithWhatItStarted) {
  // It ignores its input's end and the usual signals, and starts a child of its own.
  const std::string stubborn = engines.Script("stubborn.sh",
                                              "trap '' TERM INT HUP\n"
                                              "sleep 60 &\n"
                                              "echo child $!\n"
                                              "while :; do sleep 1; done");
  ASSERT_EQ(engine.Start(stubborn), StartResult::kStarted);
  const std::string said = ReadUntil(engine, "\n");
  ASSERT_EQ(said.rfind("child ", 0), 0u) << said;
  const pid_t child = std::stoi(said.substr(6));
  const pid_t pid = engine.pid();
  EXPECT_TRUE(engine.WriteLine("quit"));
  const auto before = std::chrono::steady_clock::now();
  engine.Terminate(200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  EXPECT_TRUE(Gone(pid));
  // The child was in the engine's process group: it is killed too.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!Dead(child) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(Dead(child));
}

TEST_F(EngineProcessTest, AFloodingEngineIsReadInBoundedSlices) {
  ASSERT_EQ(engine.Start(engines.Script("flood.sh", "exec yes 'info depth 1 score cp 7'")), StartResult::kStarted);
  ASSERT_TRUE(engine.WaitForOutput(5s));
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(engine.WaitForOutput(5s));
    const ReadResult r = engine.Read(1000);
    ASSERT_EQ(r.status, ReadStatus::kData);
    EXPECT_LE(r.text.size(), 1000u);
  }
  const pid_t pid = engine.pid();
  engine.Terminate(50ms);
  EXPECT_TRUE(Gone(pid));
}

TEST_F(EngineProcessTest, ASecondStartEndsTheFirstEngine) {
  ASSERT_EQ(engine.Start(engines.Script("a.sh", "exec sleep 30")), StartResult::kStarted);
  const pid_t first = engine.pid();
  ASSERT_EQ(engine.Start(engines.Script("b.sh", "echo second; exec sleep 30")), StartResult::kStarted);
  EXPECT_TRUE(Gone(first));
  EXPECT_EQ(ReadUntil(engine, "\n"), "second\n");
}

}  // namespace
}  // namespace vbm
