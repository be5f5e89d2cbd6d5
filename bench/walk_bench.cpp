// Speed of the book walk on a book of 1,000,000 entries, all reachable from the start position
// (built breadth-first: every move of plies 1-4 and the first moves of ply 5 met). Compared with
// the bare cost of the same traversal using the position functions alone, and with one
// make / hash / unmake. See README.md for the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/run_analysis.h"
#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "support/book_builders.h"

namespace vbm {
namespace {

constexpr std::int32_t kEntries = 1'000'000;

// One session holding the book for all benchmarks; values random, so minimax has work to do.
struct Shared {
  ScriptedFrontEnd fe;
  Session session{fe, kEntries};
  Shared() {
    test::BuildBreadthFirstBook(session.run().writableBook(), kEntries);
    std::mt19937 rng(7);
    for (std::int32_t i = 0; i < session.book().entryCount(); ++i) {
      session.run().writableBook()[i].value = static_cast<std::int16_t>(static_cast<int>(rng() % 601) - 300);
    }
    session.SetStartPosition();
  }
};

Shared& Book1M() {
  static Shared shared;
  return shared;
}

// A book as games make it: random games of 60 plies from the start position, every move stored,
// until the book holds 1,000,000 entries. Past the first plies nearly every position of it has
// one entry, and every line ends in a position without any.
struct GamesBook {
  ScriptedFrontEnd fe;
  Session session{fe, kEntries};
  GamesBook() {
    Book& book = session.run().writableBook();
    std::mt19937 rng(9);
    MoveList list;
    book.BeginBatch();
    while (book.entryCount() < kEntries) {
      Position pos;
      pos.SetStartPosition();
      for (int ply = 0; ply < 60 && book.entryCount() < kEntries; ++ply) {
        GenerateMoves(pos, list);
        if (list.moveCount == 0) break;
        const Move m = list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move();
        const EntryKey key = MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, m.Word()));
        if (book.FindEntry(key) < 0) book.Insert(key, 0);
        ApplyMove(pos, m);
      }
    }
    book.EndBatch();
    session.SetStartPosition();
  }
};

GamesBook& Games1M() {
  static GamesBook games;
  return games;
}

// Runs the request on the session's book; `allReachable`: every entry must be walked.
void RunAndCount(benchmark::State& state, const AnalysisRequest& request, Session& session, bool allReachable) {
  std::int64_t visited = 0;
  for (auto _ : state) {
    session.ReplaceAnalysisText({});
    const AnalysisResult result = ExecuteAnalysis(session, request);
    visited += result.visitedEntries;
    if (allReachable && result.visitedEntries != session.book().entryCount())
      state.SkipWithError("not every entry was walked");
  }
  state.SetItemsProcessed(visited);
  state.counters["entries"] = static_cast<double>(session.book().entryCount());
}

void RunAndCount(benchmark::State& state, const AnalysisRequest& request) {
  RunAndCount(state, request, Book1M().session, true);
}

// The real run: ExecuteAnalysis with minimax (jump 0), through the session's move making with
// storing, the game line text and the run state.
void BM_WalkMiniMax(benchmark::State& state) {
  AnalysisRequest request;
  request.operation = AnalysisOperation::kMiniMax;
  request.jump = 0;
  RunAndCount(state, request);
}
BENCHMARK(BM_WalkMiniMax)->Unit(benchmark::kMillisecond)->Iterations(3);

// Find Flag: the same walk with nothing to write.
void BM_WalkFindFlag(benchmark::State& state) {
  AnalysisRequest request;
  request.operation = AnalysisOperation::kFindFlag;
  RunAndCount(state, request);
}
BENCHMARK(BM_WalkFindFlag)->Unit(benchmark::kMillisecond)->Iterations(3);

// Find Flag on the book of random games: deep lines, one entry in nearly every position.
void BM_WalkGameLines(benchmark::State& state) {
  AnalysisRequest request;
  request.operation = AnalysisOperation::kFindFlag;
  RunAndCount(state, request, Games1M().session, false);
}
BENCHMARK(BM_WalkGameLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Export: the walk plus 2,000,001 records (12 MB) through the buffered temporary file.
void BM_WalkExport(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vbm_walk_bench_" + std::to_string(::getpid()) + ".bin")).string();
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = path;
  Shared& shared = Book1M();
  std::int64_t visited = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
    const AnalysisResult result = ExecuteAnalysis(shared.session, request);
    visited += result.visitedEntries;
    if (result.outcome != AnalysisOutcome::kFinished) state.SkipWithError("export failed");
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(visited);
}
BENCHMARK(BM_WalkExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same pre-order traversal with the position and book functions alone (range
// lookup, generate, move hash, lookup in the range, make, position hash, unmake), no session, no
// game line, no StoreEntry.
void BM_BareWalk(benchmark::State& state) {
  Shared& shared = Book1M();
  const Book& book = shared.session.book();
  struct Frame {
    MoveList list;
    int next = 0;
    Hash8 hash{};
    Book::PositionEntries entries;
    MoveUndo undo;
  };
  std::int64_t visited = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(book.entryCount()) + 1, 0);
    std::vector<Frame> stack;
    stack.reserve(16);
    Position pos;
    pos.SetStartPosition();
    PositionHasher hasher;
    auto enter = [&] {
      stack.emplace_back();
      Frame& f = stack.back();
      f.hash = hasher(pos);
      f.entries = book.FindPositionEntries(f.hash);
      f.list.moveCount = 0;
      if (!f.entries.empty()) GenerateMoves(pos, f.list);
    };
    enter();
    while (!stack.empty()) {
      Frame& f = stack.back();
      bool descended = false;
      while (f.next < f.list.moveCount) {
        const MoveListEntry& m = f.list[f.next++];
        const std::int32_t idx = book.FindEntryInRange(f.entries, MakeEntryKey(f.hash, ComputeMoveHash(pos, m.word())));
        if (idx < 0 || seen[idx]++) continue;
        ++visited;
        f.undo = ApplyMove(pos, m.move());
        enter();
        descended = true;
        break;
      }
      if (descended) continue;
      stack.pop_back();
      if (stack.empty()) break;
      Frame& parent = stack.back();
      UndoMove(pos, parent.undo);
    }
    benchmark::DoNotOptimize(pos);
  }
  state.SetItemsProcessed(visited);
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// One make, position hash and unmake of a start-position move, for the per-move floor.
void BM_MakeHashUnmake(benchmark::State& state) {
  Position pos;
  pos.SetStartPosition();
  MoveList list;
  GenerateMoves(pos, list);
  int i = 0;
  for (auto _ : state) {
    const MoveListEntry& m = list[i];
    const MoveUndo undo = ApplyMove(pos, m.move());
    benchmark::DoNotOptimize(ComputePositionHash(pos));
    UndoMove(pos, undo);
    if (++i == list.moveCount) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeHashUnmake);

}  // namespace
}  // namespace vbm
