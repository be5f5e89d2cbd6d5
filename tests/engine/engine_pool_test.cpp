// The engine pool with scripted engines: the protocol each position gets, engines kept across
// positions, and what happens to engines that crash, hang or talk nonsense, and to a stop.
#include "engine/engine_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_engine.h"

namespace vbm {
namespace {

using namespace std::chrono_literals;
using test::FakeEngines;

// Scores a position by the first letter of its FEN: "1..." scores 11, "2..." 22 and so on.
constexpr const char* kScoreByFen =
    "      echo 'info depth 1 currmove a2a3 currmovenumber 1'\n"
    "      echo \"info depth 3 score cp ${fen%%${fen#?}}${fen%%${fen#?}} nodes 100 pv a2a3\"\n"
    "      echo 'bestmove a2a3'";

// For i up to 9 the FEN begins with the digit i. The scripted engines score it as 11 times i, and
// some pick by that digit which positions to misbehave on.
std::vector<std::string> Fens(int n) {
  std::vector<std::string> fens;
  for (int i = 1; i <= n; ++i) fens.push_back(std::to_string(i) + "k5/8/8/8/8/8/8/K7 w - - 0 1");
  return fens;
}

class EnginePoolTest : public ::testing::Test {
 protected:
  // Three threads, 16 MB hash and a depth-3 limit; these show up in the engine's log as the two
  // setoption lines and "go depth 3". The timeout is 2 s unless a test lowers it.
  EnginePoolSettings Settings(const std::string& path, int engines = 1) {
    EnginePoolSettings s;
    s.path = path;
    s.engines = engines;
    s.threads = 3;
    s.hashMb = 16;
    s.limit = SearchLimit{SearchLimit::Kind::kDepth, 3};
    s.timeout = 2s;
    return s;
  }
  // Runs a whole search; results by position index, -99999 for a failed one.
  std::map<std::size_t, int> SearchAll(EnginePool& pool, const std::vector<std::string>& fens) {
    std::map<std::size_t, int> results;
    const EnginePool::SearchOutcome outcome = pool.Search(
        fens,
        [&](std::size_t i, const SearchResult& r) {
          // Each position index may be reported at most once.
          EXPECT_EQ(results.count(i), 0u) << "position " << i << " reported twice";
          // A result is scored exactly when its failure is kNone.
          EXPECT_EQ(r.scored, r.failure == SearchFailure::kNone);
          results[i] = r.scored ? r.score.amount : -99999;
          if (!r.scored) failures.push_back(r.failure);
        },
        [] { return false; });
    // Tests that expect another outcome set expected before calling.
    EXPECT_EQ(outcome, expected);
    return results;
  }
  // The fake engine's log of the commands it received, one per line.
  std::vector<std::string> LogLines(const std::string& name) {
    std::vector<std::string> lines;
    std::stringstream in(engines.Read(name + ".log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  FakeEngines engines;
  EnginePool::SearchOutcome expected = EnginePool::SearchOutcome::kFinished;  // of SearchAll
  std::vector<SearchFailure> failures;                                        // of the failed results, in order
};

TEST_F(EnginePoolTest, EachPositionGetsTheProtocolAndTheEnginesAreKept) {
  EnginePool pool(Settings(engines.Uci("one", kScoreByFen)));
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  const std::vector<std::string> fens = Fens(2);
  EXPECT_EQ(SearchAll(pool, fens), (std::map<std::size_t, int>{{0, 11}, {1, 22}}));
  pool.Shutdown();
  // The handshake of uci, both options and isready happens once per start. Every position then
  // gets ucinewgame, its FEN, isready and go, and quit comes at shutdown.
  EXPECT_EQ(LogLines("one"),
            (std::vector<std::string>{"uci", "setoption name Threads value 3", "setoption name Hash value 16",
                                      "isready", "ucinewgame", "position fen " + fens[0], "isready", "go depth 3",
                                      "ucinewgame", "position fen " + fens[1], "isready", "go depth 3", "quit"}));
  // One line in the starts file for each time the program was launched.
  EXPECT_EQ(engines.LineCount("one.starts"), 1);

  for (const SearchLimit& limit :
       {SearchLimit{SearchLimit::Kind::kNodes, 5000}, SearchLimit{SearchLimit::Kind::kMovetime, 20}}) {
    // GoCommand writes the kind and the amount as a UCI go command.
    EXPECT_EQ(limit.GoCommand(), limit.kind == SearchLimit::Kind::kNodes ? "go nodes 5000" : "go movetime 20");
  }
}

TEST_F(EnginePoolTest, TwoEnginesShareThePositionsAndStartOnceEach) {
  EnginePool pool(Settings(engines.Uci("two", kScoreByFen), 2));
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  const std::map<std::size_t, int> results = SearchAll(pool, Fens(9));
  ASSERT_EQ(results.size(), 9u);
  // Two engines share the nine positions, yet each result matches its own position: index i scores
  // 11 times (i + 1).
  for (const auto& [i, score] : results) EXPECT_EQ(score, 11 * static_cast<int>(i + 1));
  pool.Shutdown();
  EXPECT_EQ(engines.LineCount("two.starts"), 2);
  EXPECT_EQ(pool.restarts(), 0);
  int searches = 0;
  for (const std::string& line : LogLines("two")) searches += line == "go depth 3" ? 1 : 0;
  // Both engines write to the same log, so nine go lines mean each position was searched exactly
  // once.
  EXPECT_EQ(searches, 9);
}

// Position "3..." makes the engine misbehave in one way; the others are answered properly.
TEST_F(EnginePoolTest, AMisbehavingEngineIsRestartedAndItsPositionTriedOnceMore) {
  struct Case {
    const char* name;
    const char* misbehaviour;
    SearchFailure failure;
  };
  // A crash and a kill both count as an ended engine, a hang as a timeout, and a search with no
  // usable cp score, even one with raw bytes in it, as kNoScore.
  const Case cases[] = {
      {"crash", "exit 3", SearchFailure::kEnded},
      {"killed", "kill -9 $$", SearchFailure::kEnded},
      {"hang", "sleep 30", SearchFailure::kTimeout},
      {"noscore", "echo 'info depth 9 nodes 5'; echo 'bestmove a2a3'", SearchFailure::kNoScore},
      {"garbage", "printf 'info score cp zz\\n\\001\\377 nonsense\\nbestmove\\n'", SearchFailure::kNoScore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    // Positions starting with "3" misbehave before the scoring lines are reached; every other
    // position is scored.
    const std::string onGo = std::string("      case \"$fen\" in 3*) ") + c.misbehaviour + " ;; esac\n" + kScoreByFen;
    EnginePoolSettings settings = Settings(engines.Uci(c.name, onGo));
    // 400 ms makes the hanging case fail as kTimeout long before its 30 s sleep ends.
    settings.timeout = 400ms;
    EnginePool pool(settings);
    ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
    EXPECT_EQ(SearchAll(pool, Fens(5)), (std::map<std::size_t, int>{{0, 11}, {1, 22}, {2, -99999}, {3, 44}, {4, 55}}));
    EXPECT_EQ(failures, std::vector<SearchFailure>{c.failure});
    // Trace: position 3 fails, the engine is restarted and the position is tried again; it fails
    // again, is reported failed, and the engine is restarted again for positions 4 and 5. Two
    // restarts make three starts, and only the final failure is reported.
    EXPECT_EQ(pool.restarts(), 2);
    EXPECT_EQ(pool.enginesAlive(), 1);
    EXPECT_TRUE(pool.notes().empty());
    pool.Shutdown();
    EXPECT_EQ(engines.LineCount(std::string(c.name) + ".starts"), 3);
  }
}

// An engine that fails every search is given up after three in a row, with a note saying how the
// last one failed; with no engine left the search stops and reports nothing unfinished.
TEST_F(EnginePoolTest, AnEngineThatFailsSearchAfterSearchIsGivenUp) {
  struct Case {
    const char* name;
    const char* misbehaviour;
    const char* last;
  };
  const Case cases[] = {
      {"mute", "sleep 30", "did not answer within 0.2 s"},
      {"crash", "exit 3", "ended with exit status 3"},
      {"killed", "kill -9 $$", "was killed by signal 9 (Killed)"},
      {"noscore", "echo 'bestmove a2a3'", "ended a search without a score"},
  };
  expected = EnginePool::SearchOutcome::kNoEngineLeft;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Position 1 is answered; from position 2 on every search fails.
    const std::string onGo =
        std::string("      case \"$fen\" in 1*) ;; *) ") + c.misbehaviour + " ;; esac\n" + kScoreByFen;
    EnginePoolSettings settings = Settings(engines.Uci(c.name, onGo));
    // 200 ms appears in the mute case's note as "0.2 s".
    settings.timeout = 200ms;
    EnginePool pool(settings);
    ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
    // Position 2 fails twice, position 3 once: then the engine is given up and 3 to 6 stay open.
    EXPECT_EQ(SearchAll(pool, Fens(6)), (std::map<std::size_t, int>{{0, 11}, {1, -99999}}));
    EXPECT_EQ(pool.notes(), std::vector<std::string>{std::string("The engine was given up: it failed 3 searches in "
                                                                 "a row; the last time it ") +
                                                     c.last + "."});
    EXPECT_EQ(pool.enginesAlive(), 0);
    EXPECT_EQ(engines.LineCount(std::string(c.name) + ".starts"), 3);
  }
}

TEST_F(EnginePoolTest, FailuresWithASuccessBetweenDoNotAddUp) {
  // Positions 2 and 4 fail on every try, two in a row each; position 3 between them is answered.
  EnginePoolSettings settings =
      Settings(engines.Uci("apart", "      case \"$fen\" in [24]*) exit 1 ;; esac\n" + std::string(kScoreByFen)));
  EnginePool pool(settings);
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  // Each failing position costs two restarts, four in all, but the success at position 3 starts
  // the count of failures in a row again, so it never reaches three and no engine is given up.
  EXPECT_EQ(SearchAll(pool, Fens(5)),
            (std::map<std::size_t, int>{{0, 11}, {1, -99999}, {2, 33}, {3, -99999}, {4, 55}}));
  EXPECT_EQ(pool.restarts(), 4);
  EXPECT_TRUE(pool.notes().empty());
}

TEST_F(EnginePoolTest, AFailureThatDoesNotRepeatCostsOnlyTheRetry) {
  const std::string marker = engines.File("crashed-once");
  // The marker file makes only the very first go crash: position 1 is retried after one restart
  // and scored 11.
  const std::string onGo =
      "      if [ ! -e '" + marker + "' ]; then touch '" + marker + "'; exit 1; fi\n" + kScoreByFen;
  EnginePool pool(Settings(engines.Uci("once", onGo)));
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  EXPECT_EQ(SearchAll(pool, Fens(2)), (std::map<std::size_t, int>{{0, 11}, {1, 22}}));
  EXPECT_EQ(pool.restarts(), 1);
}

TEST_F(EnginePoolTest, AnEngineThatCannotStartOrNeverGetsReadyIsRefused) {
  struct Case {
    std::string path;
    const char* message;
  };
  // All starts below are refused with kFailed, even with two engines asked for, and none is left
  // alive.
  const std::string notReady = "ERROR: The engine did not answer \"uci\" and \"isready\"!";
  // A missing file cannot be started at all. Silent engines, and ones that answer "uci" but never
  // "isready", time out at 300 ms. Engines that end before they are ready report their exit status
  // or the killing signal.
  const Case cases[] = {
      {engines.File("missing"), "Error while starting process!"},
      {engines.Script("silent.sh", "exec sleep 30"), notReady.c_str()},
      {engines.Script("noready.sh", "while read -r l; do [ \"$l\" = uci ] && echo uciok; done"), notReady.c_str()},
      // One that ends says so, and how it ended.
      {engines.Script("leaves.sh", "echo 'id name quitter'"),
       "ERROR: The engine ended with exit status 0 before it was ready!"},
      {engines.Script("uciok-exit.sh", "read -r l; echo uciok; exit 5"),
       "ERROR: The engine ended with exit status 5 before it was ready!"},
      {engines.Script("uciok-killed.sh", "read -r l; echo uciok; kill -9 $$"),
       "ERROR: The engine was killed by signal 9 (Killed) before it was ready!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EnginePoolSettings settings = Settings(c.path, 2);
    settings.timeout = 300ms;
    EnginePool pool(settings);
    EXPECT_EQ(pool.Start({}), EnginePool::StartOutcome::kFailed);
    EXPECT_EQ(pool.message(), c.message);
    EXPECT_EQ(pool.enginesAlive(), 0);
  }
}

TEST_F(EnginePoolTest, WithEveryEngineRetiredTheSearchStopsAndSaysWhy) {
  // Ready at its first start only: every restart finds it mute.
  const std::string marker = engines.File("started");
  // Its first start answers uci and isready but exits on every go. Any later start finds the
  // marker and only sleeps, so it never gets ready within the 300 ms timeout.
  const std::string script = engines.Script(
      "first-only.sh", "[ -e '" + marker +
                           "' ] && exec sleep 30\n"
                           "touch '" +
                           marker +
                           "'\n"
                           "while read -r cmd rest; do\n"
                           "  case \"$cmd\" in uci) echo uciok ;; isready) echo readyok ;; go) exit 1 ;; esac\n"
                           "done");
  EnginePoolSettings settings = Settings(script);
  settings.timeout = 300ms;
  EnginePool pool(settings);
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  // Position 1 failed once and waits for its retry: it is not reported, nor are the others.
  expected = EnginePool::SearchOutcome::kNoEngineLeft;
  EXPECT_EQ(SearchAll(pool, Fens(3)), (std::map<std::size_t, int>{}));
  EXPECT_EQ(pool.enginesAlive(), 0);
  EXPECT_EQ(pool.notes(), std::vector<std::string>{"The engine was given up: after a restart it did not get ready: it "
                                                   "did not answer within 0.3 s."});
}

TEST_F(EnginePoolTest, AStopEndsTheEnginesAtOnceAndReportsNothingUnfinished) {
  // Position 1 is answered. Every other position writes the engine's process id to "thinking" and
  // sleeps, far inside the 60 s timeout.
  const std::string onGo = "      case \"$fen\" in 1*) ;; *) echo $$ >> '" + engines.File("thinking") +
                           "'; exec sleep 30 ;; esac\n" + kScoreByFen;
  EnginePoolSettings settings = Settings(engines.Uci("stop", onGo), 2);
  settings.timeout = 60s;
  EnginePool pool(settings);
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  std::map<std::size_t, int> results;
  int checks = 0;
  const auto before = std::chrono::steady_clock::now();
  const EnginePool::SearchOutcome outcome = pool.Search(
      Fens(4), [&](std::size_t i, const SearchResult& r) { results[i] = r.score.amount; },
      [&] { return engines.LineCount("thinking") == 2 && ++checks > 2; });
  EXPECT_EQ(outcome, EnginePool::SearchOutcome::kStopped);
  // Well under the 60 s timeout, so the stop ends the engines rather than waiting for them.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_EQ(results, (std::map<std::size_t, int>{{0, 11}}));
  EXPECT_EQ(pool.enginesAlive(), 0);
  std::stringstream pids(engines.Read("thinking"));
  // kill with signal 0 failing with ESRCH shows each thinking engine has ended and been reaped.
  for (int pid = 0; pids >> pid;) EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
}

TEST_F(EnginePoolTest, WaitingForASlowEngineCostsNoProcessorTime) {
  // The engine sleeps 1 s before it answers, so the search spends at least that long waiting.
  EnginePool pool(Settings(engines.Uci("slow", "      sleep 1\n" + std::string(kScoreByFen))));
  ASSERT_EQ(pool.Start({}), EnginePool::StartOutcome::kReady);
  rusage before{};
  rusage after{};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(SearchAll(pool, Fens(1)), (std::map<std::size_t, int>{{0, 11}}));
  ::getrusage(RUSAGE_SELF, &after);
  const auto cpuMicroseconds = [](const rusage& u) {
    // User plus system time, in microseconds.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
  };
  // A busy wait would burn the whole second.
  EXPECT_LT(cpuMicroseconds(after) - cpuMicroseconds(before), 200'000);
}

}  // namespace
}  // namespace vbm
