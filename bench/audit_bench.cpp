// Speed of the engine audit: two engines against one with the real engine at a fixed depth, the
// program's own time per leaf with an engine that answers at once, and a rerun with a full cache
// on a book of about 100,000 leaves against a plain MiniMax on the same book. See README.md.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "audit/audit_walk.h"
#include "analysis/run_analysis.h"
#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "audit/engine_audit.h"
#include "support/book_builders.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

constexpr const char* kStockfish = "/usr/games/stockfish";
constexpr int kRealDepth = 13;

// Processor time this process has used, in seconds (the engines' own time is not in it).
double OwnCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct AuditBook {
  ScriptedFrontEnd fe;
  Session session;
  std::filesystem::path folder = test::MakeUniqueTempFolder("vbm-audit-bench-");
  std::int64_t leaves = 0;

  explicit AuditBook(std::int32_t capacity) : session(fe, capacity) {}
  ~AuditBook() { std::filesystem::remove_all(folder); }
  void Ready() {
    session.SetStartPosition();
    leaves = static_cast<std::int64_t>(CollectAuditTree(session.run()).leaves.size());
  }
};

// Every first move and the first replies met, breadth-first: `entries` - 20 leaves and more.
AuditBook& BreadthFirst(std::int32_t entries) {
  static std::map<std::int32_t, std::unique_ptr<AuditBook>> books;
  std::unique_ptr<AuditBook>& book = books[entries];
  if (!book) {
    book = std::make_unique<AuditBook>(entries);
    test::BuildBreadthFirstBook(book->session.run().writableBook(), entries);
    book->Ready();
  }
  return *book;
}

AuditSummary Audit(AuditBook& book, AuditOptions options) {
  book.session.ReplaceAnalysisText("");
  return RunEngineAudit(book.session, options);
}

// The same leaves with 1 and 2 engines at a fixed depth: leaves per second of engine time.
void BM_AuditRealEngine(benchmark::State& state) {
  if (::access(kStockfish, X_OK) != 0) {
    state.SkipWithError("no /usr/games/stockfish");
    return;
  }
  AuditBook& book = BreadthFirst(60);
  AuditOptions options;
  options.enginePath = kStockfish;
  options.engines = static_cast<int>(state.range(0));
  options.limit = SearchLimit{SearchLimit::Kind::kDepth, kRealDepth};
  options.redo = true;
  double engineSeconds = 0;
  std::int64_t evaluated = 0;
  for (auto _ : state) {
    const AuditSummary s = Audit(book, options);
    if (s.outcome != AuditOutcome::kFinished || s.failed > 0) state.SkipWithError("the audit did not finish");
    engineSeconds += s.engineSeconds;
    evaluated += s.evaluated;
  }
  state.counters["leaves"] = static_cast<double>(book.leaves);
  state.counters["leaves_per_s"] = engineSeconds > 0 ? static_cast<double>(evaluated) / engineSeconds : 0;
}
BENCHMARK(BM_AuditRealEngine)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A fake engine whose every search sleeps 50 ms: the pool's side-by-side running, measured without
// the processor time a real engine needs (which other work on the machine takes away).
void BM_AuditSleepingEngine(benchmark::State& state) {
  ::setenv("VBM_FAKE_ENGINE_MS", "50", 1);
  AuditBook& book = BreadthFirst(60);
  AuditOptions options;
  options.enginePath = INSTANT_ENGINE_PATH;
  options.engines = static_cast<int>(state.range(0));
  options.limit = SearchLimit{SearchLimit::Kind::kDepth, 1};
  options.redo = true;
  double engineSeconds = 0;
  std::int64_t evaluated = 0;
  for (auto _ : state) {
    const AuditSummary s = Audit(book, options);
    engineSeconds += s.engineSeconds;
    evaluated += s.evaluated;
  }
  ::unsetenv("VBM_FAKE_ENGINE_MS");
  state.counters["leaves"] = static_cast<double>(book.leaves);
  state.counters["leaves_per_s"] = engineSeconds > 0 ? static_cast<double>(evaluated) / engineSeconds : 0;
}
BENCHMARK(BM_AuditSleepingEngine)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// An engine that answers at once: what is left is the program's own work per leaf (walk, pipes,
// parsing, values, cache records). CPU time is this process's alone.
void BM_AuditInstantEngine(benchmark::State& state) {
  AuditBook& book = BreadthFirst(5020);
  book.session.SetBookPath((book.folder / "instant.cob").string());
  AuditOptions options;
  options.enginePath = INSTANT_ENGINE_PATH;
  options.engines = 1;
  options.limit = SearchLimit{SearchLimit::Kind::kDepth, 1};
  options.redo = true;  // every leaf to the engine, every result into the cache
  double cpu = 0;
  double wall = 0;
  std::int64_t evaluated = 0;
  for (auto _ : state) {
    const double cpuBefore = OwnCpuSeconds();
    const auto before = std::chrono::steady_clock::now();
    const AuditSummary s = Audit(book, options);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    cpu += OwnCpuSeconds() - cpuBefore;
    evaluated += s.evaluated;
  }
  state.counters["leaves"] = static_cast<double>(book.leaves);
  state.counters["wall_us_per_leaf"] = evaluated > 0 ? wall * 1e6 / static_cast<double>(evaluated) : 0;
  state.counters["own_cpu_us_per_leaf"] = evaluated > 0 ? cpu * 1e6 / static_cast<double>(evaluated) : 0;
}
BENCHMARK(BM_AuditInstantEngine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Random games of 8 plies from the start position until there are 100,000 of them: nearly every
// game ends in a leaf of its own.
AuditBook& HundredThousandLeaves() {
  static std::unique_ptr<AuditBook> book;
  if (book) return *book;
  book = std::make_unique<AuditBook>(1'000'000);
  vbm::Book& entries = book->session.run().writableBook();
  std::mt19937 rng(11);
  MoveList list;
  entries.BeginBatch();
  for (int game = 0; game < 100'000; ++game) {
    Position pos;
    pos.SetStartPosition();
    for (int ply = 0; ply < 8; ++ply) {
      GenerateMoves(pos, list);
      const Move m = list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move();
      const EntryKey key = MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, m.Word()));
      if (entries.FindEntry(key) < 0) entries.Insert(key, 0);
      ApplyMove(pos, m);
    }
  }
  entries.EndBatch();
  for (std::int32_t i = 0; i < entries.entryCount(); ++i) entries[i].weight = 1;
  book->Ready();
  // Every leaf evaluated once, so that the reruns find them all in the cache.
  book->session.SetBookPath((book->folder / "hundred.cob").string());
  AuditOptions options;
  options.enginePath = INSTANT_ENGINE_PATH;
  options.limit = SearchLimit{SearchLimit::Kind::kDepth, 1};
  Audit(*book, options);
  return *book;
}

void BM_MiniMax100kLeaves(benchmark::State& state) {
  AuditBook& book = HundredThousandLeaves();
  AnalysisRequest request;
  request.operation = AnalysisOperation::kMiniMax;
  request.jump = 0;
  for (auto _ : state) {
    book.session.ReplaceAnalysisText("");
    ExecuteAnalysis(book.session, request);
  }
  state.counters["leaves"] = static_cast<double>(book.leaves);
  state.counters["entries"] = static_cast<double>(book.session.book().entryCount());
}
BENCHMARK(BM_MiniMax100kLeaves)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AuditRerun100kLeaves(benchmark::State& state) {
  AuditBook& book = HundredThousandLeaves();
  AuditOptions options;
  options.enginePath = INSTANT_ENGINE_PATH;
  options.limit = SearchLimit{SearchLimit::Kind::kDepth, 1};
  if (const char* drop = std::getenv("VBM_AUDIT_DROP")) options.drop = std::atoi(drop);
  std::int64_t drops = 0;
  for (auto _ : state) {
    const AuditSummary s = Audit(book, options);
    if (s.fromCache != book.leaves || s.evaluated != 0) state.SkipWithError("the cache did not serve every leaf");
    drops = s.drops;
  }
  state.counters["leaves"] = static_cast<double>(book.leaves);
  state.counters["drops"] = static_cast<double>(drops);
}
BENCHMARK(BM_AuditRerun100kLeaves)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vbm
