// BOOK.stats beside a full-size book: the bytes a position takes on disk, the opening of a
// 10,000,000-entry book with statistics of 10,000,000 positions against the book alone (the goal
// is at most 1.2 times), the opening until the statistics are checked and ready, and a lookup.
// Run by hand, in Release; see README.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/book_entry.h"
#include "book/book_file.h"
#include "book/book_stats_file.h"
#include "book/book_store.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

constexpr std::int32_t kEntries = Book::kDefaultCapacity;
constexpr std::size_t kPositions = 10'000'000;

struct Files {
  std::filesystem::path folder = test::MakeUniqueTempFolder("vbm_stats_bench_");
  std::string book = (folder / "full.cob").string();
  std::size_t statsBytes = 0;
  ~Files() { std::filesystem::remove_all(folder); }
};

// A sorted book of random keys and statistics of as many positions: most of one game (as a large
// collection gives them), every tenth of many.
const Files& MadeFiles() {
  static const Files files = [] {
    Files f;
    std::mt19937_64 rng(11);
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(kEntries));
    for (auto& k : keys) k = rng();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Book book;
    if (!book.PrepareLoad(static_cast<std::int32_t>(keys.size()))) throw std::runtime_error("book too small");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      BookEntry e{};
      for (int b = 0; b < 8; ++b) e.key[b] = static_cast<std::uint8_t>(keys[i] >> (8 * (7 - b)));
      e.value = kNoValue;
      e.weight = 1;
      book.data()[i] = e;
    }
    std::string error;
    if (!SaveBookFile(f.book, book, error)) throw std::runtime_error(error);
    std::vector<BookStats::Item> items;
    items.reserve(kPositions);
    for (std::size_t i = 0; i < kPositions; ++i) {
      PositionEvidence e;
      e.games = i % 10 == 0 ? 2 + static_cast<std::uint32_t>(rng() % 5000) : 1;
      e.whiteWins = e.games / 3;
      e.draws = e.games / 3;
      e.blackWins = e.games - e.whiteWins - e.draws;
      e.eloCount = e.games;
      e.eloSum = std::uint64_t{e.games} * (1800 + rng() % 900);
      e.latestYear = static_cast<std::uint16_t>(2010 + rng() % 15);
      items.emplace_back(rng(), e);
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.erase(
        std::unique(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        items.end());
    BookStats stats;
    stats.Assign(std::move(items));
    if (!SaveStatsFile(StatsPathOf(f.book), stats, BookFingerprint(book), error)) throw std::runtime_error(error);
    f.statsBytes = std::filesystem::file_size(StatsPathOf(f.book));
    return f;
  }();
  return files;
}

void BM_OpenBookAlone(benchmark::State& state) {
  const Files& f = MadeFiles();
  Book book;
  std::string error;
  for (auto _ : state) {
    if (!LoadBookFile(f.book, book, {}, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(book.data());
  }
}
BENCHMARK(BM_OpenBookAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// What Session::LoadBook adds before the window can show the book: the statistics file's header
// read and checked and its body's reading and checking begun on a worker (beside the book's
// reading), then the book's fingerprint compared with the file's. The body's check itself is
// deferred: BM_OpenBookWithStatsReady times it too.
void BM_OpenBookWithStats(benchmark::State& state) {
  const Files& f = MadeFiles();
  Book book;
  std::string error;
  for (auto _ : state) {
    StatsFileReading reading;
    if (reading.Open(StatsPathOf(f.book), error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    if (!LoadBookFile(f.book, book, {}, error)) state.SkipWithError(error.c_str());
    if (reading.MatchBook(BookFingerprint(book), error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(book.data());
    // The check runs on out of the timing, so that the next opening does not share the cores with it.
    state.PauseTiming();
    BookStats stats;
    if (reading.Finish(stats, error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    state.ResumeTiming();
  }
  state.counters["statsBytesPerPosition"] = static_cast<double>(f.statsBytes) / static_cast<double>(kPositions);
}
BENCHMARK(BM_OpenBookWithStats)->Unit(benchmark::kMillisecond)->Iterations(3);

// The opening until the first position's statistics are known (the list with its statistics
// columns waits for this): the book's reading and the body's check side by side, then a lookup.
// Its CPU time is the whole process's, the worker's included.
void BM_OpenBookWithStatsReady(benchmark::State& state) {
  const Files& f = MadeFiles();
  Book book;
  std::string error;
  for (auto _ : state) {
    StatsFileReading reading;
    if (reading.Open(StatsPathOf(f.book), error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    if (!LoadBookFile(f.book, book, {}, error)) state.SkipWithError(error.c_str());
    if (reading.MatchBook(BookFingerprint(book), error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    BookStats stats;
    if (reading.Finish(stats, error) != StatsLoadResult::kLoaded) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(stats.Find(KeyNumber(book.data()[0].key)));
  }
}
BENCHMARK(BM_OpenBookWithStatsReady)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// One position's statistics looked up in the file's body: a search in the sampled keys and a
// short decode.
void BM_StatsLookup(benchmark::State& state) {
  const Files& f = MadeFiles();
  BookStats stats;
  std::string error;
  StatsFileReading reading;
  if (reading.Open(StatsPathOf(f.book), error) != StatsLoadResult::kLoaded ||
      reading.Finish(stats, error) != StatsLoadResult::kLoaded) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<BookStats::Item> items = stats.Items();
  std::mt19937_64 rng(5);
  for (auto _ : state) {
    // Half present, half absent.
    const std::uint64_t key = (rng() & 1) != 0 ? items[rng() % items.size()].first : rng();
    benchmark::DoNotOptimize(stats.Find(key));
  }
}
BENCHMARK(BM_StatsLookup);

}  // namespace
}  // namespace vbm
