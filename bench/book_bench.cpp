// Speed of the book store at full size: 10,000,000 entries (a 120 MB book file).
// Each heavy benchmark runs a fixed, small number of iterations so the whole program finishes in a
// few minutes; see README.md for how to run it and the figures measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "book/book_store.h"
#include "support/book_builders.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kFullBook = Book::kDefaultCapacity;  // 10,000,000
constexpr std::int32_t kBatchInto = 100'000;                // added to a book one batch short of full
constexpr std::int32_t kBatchEmpty = 2'000'000;
constexpr std::int32_t kSingleInserts = 1'000;

BookEntry RecordFor(std::uint64_t keyNumber, std::mt19937_64& rng) {
  BookEntry e{};
  for (int i = 7; i >= 0; --i) {
    e.key[i] = static_cast<std::uint8_t>(keyNumber & 0xFF);
    keyNumber >>= 8;
  }
  const std::uint64_t r = rng();
  e.value = static_cast<std::int16_t>(static_cast<std::int32_t>(r % 2001) - 1000);
  e.flags = static_cast<std::uint8_t>(r >> 16);
  e.weight = static_cast<std::uint8_t>(r >> 24);
  return e;
}

// 10,000,000 records in key order with unique keys spread over the whole key space: key i lies at
// a random point of the i-th of 10,000,000 equal slices.
const std::vector<BookEntry>& SortedRecords() {
  static const std::vector<BookEntry> records = [] {
    std::mt19937_64 rng(2024);
    const std::uint64_t slice = ~0ULL / static_cast<std::uint64_t>(kFullBook);
    std::vector<BookEntry> v;
    v.reserve(kFullBook);
    for (std::int32_t i = 0; i < kFullBook; ++i)
      v.push_back(RecordFor(static_cast<std::uint64_t>(i) * slice + rng() % slice, rng));
    return v;
  }();
  return records;
}

// A scratch folder holding the 120 MB book file, removed when the program ends.
struct ScratchFolder {
  fs::path dir;
  ScratchFolder() {
    dir = fs::temp_directory_path() / ("vbm-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& Folder() {
  static ScratchFolder scratch;
  return scratch.dir;
}

// The full sorted book on disk, written once.
const std::string& FullBookFile() {
  static const std::string path = [] {
    const std::string p = (Folder() / "full.cob").string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    const auto& records = SortedRecords();
    // Synced so that its write-back does not run into the timings that follow.
    if (f == nullptr || std::fwrite(records.data(), sizeof(BookEntry), records.size(), f) != records.size() ||
        std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0 || std::fclose(f) != 0)
      throw std::runtime_error("cannot write the benchmark book " + p);
    return p;
  }();
  return path;
}

void Fill(Book& book, const std::vector<BookEntry>& records) {
  if (!book.PrepareLoad(static_cast<std::int32_t>(records.size()))) throw std::runtime_error("book too small");
  std::memcpy(book.data(), records.data(), records.size() * sizeof(BookEntry));
}

// The full book in memory, shared by the read-only benchmarks.
const Book& FullBook() {
  static const std::unique_ptr<Book> book = [] {
    auto b = std::make_unique<Book>();
    Fill(*b, SortedRecords());
    return b;
  }();
  return *book;
}

// Every 100th record left out: 9,900,000 entries, so 100,000 insertions exactly fill the book.
const std::vector<BookEntry>& NearlyFullRecords() {
  static const std::vector<BookEntry> records = [] {
    std::vector<BookEntry> v;
    v.reserve(kFullBook);
    const auto& all = SortedRecords();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (i % 100 != 0) v.push_back(all[i]);
    return v;
  }();
  return records;
}

std::vector<EntryKey> RandomKeys(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<EntryKey> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keys.push_back(test::KeyFromNumber(rng()));
  return keys;
}

const std::int64_t kBookBytes = static_cast<std::int64_t>(kFullBook) * static_cast<std::int64_t>(sizeof(BookEntry));

// ---- Book file --------------------------------------------------------------------------------

void BM_LoadBookFile(benchmark::State& state) {
  const std::string& path = FullBookFile();
  Book book;
  std::string error;
  for (auto _ : state) {
    if (!LoadBookFile(path, book, {}, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(book.data());
  }
  state.SetBytesProcessed(state.iterations() * kBookBytes);
}
BENCHMARK(BM_LoadBookFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor for loading: one fread of the same file into a freshly allocated buffer.
void BM_BulkRead(benchmark::State& state) {
  const std::string& path = FullBookFile();
  for (auto _ : state) {
    auto* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(kBookBytes)));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const std::size_t got = f ? std::fread(buffer, 1, static_cast<std::size_t>(kBookBytes), f) : 0;
    if (f) std::fclose(f);
    if (got != static_cast<std::size_t>(kBookBytes)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
  }
  state.SetBytesProcessed(state.iterations() * kBookBytes);
}
BENCHMARK(BM_BulkRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveBookFile(benchmark::State& state) {
  const std::string path = (Folder() / "saved.cob").string();
  Book book;
  Fill(book, SortedRecords());
  std::string error;
  // One untimed save first: every timed one then replaces an existing book, as a user's save does.
  if (!SaveBookFile(path, book, error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!SaveBookFile(path, book, error)) state.SkipWithError(error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * kBookBytes);
}
BENCHMARK(BM_SaveBookFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floors for saving: one fwrite of the 120 MB, without and with the fsync a safe save needs.
void BulkWrite(benchmark::State& state, bool sync) {
  const std::string path = (Folder() / "bulk.bin").string();
  const auto& records = SortedRecords();
  const auto writeOnce = [&] {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(records.data(), sizeof(BookEntry), records.size(), f) == records.size();
    if (f) {
      ok = std::fflush(f) == 0 && ok;
      if (sync) ok = ::fsync(::fileno(f)) == 0 && ok;
      ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) state.SkipWithError("write failed");
  };
  writeOnce();  // untimed, as for the save: the timed writes replace an existing file
  for (auto _ : state) writeOnce();
  state.SetBytesProcessed(state.iterations() * kBookBytes);
}
void BM_BulkWrite(benchmark::State& state) { BulkWrite(state, false); }
void BM_BulkWriteFsync(benchmark::State& state) { BulkWrite(state, true); }
BENCHMARK(BM_BulkWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkWriteFsync)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Lookups ----------------------------------------------------------------------------------

void BM_FindExisting(benchmark::State& state) {
  const Book& book = FullBook();
  std::mt19937_64 rng(11);
  std::vector<EntryKey> keys;
  for (int i = 0; i < (1 << 20); ++i) keys.push_back(book[static_cast<std::int32_t>(rng() % kFullBook)].Key());
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t at = book.FindEntry(keys[i++ & ((1 << 20) - 1)]);
    if (at < 0) state.SkipWithError("existing key not found");
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindExisting)->Unit(benchmark::kNanosecond);

void BM_FindMissing(benchmark::State& state) {
  const Book& book = FullBook();
  std::vector<EntryKey> keys;
  for (const EntryKey& k : RandomKeys(1 << 20, 12))
    if (book.FindEntry(k) < 0) keys.push_back(k);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t at = book.FindEntry(keys[i++ % keys.size()]);
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMissing)->Unit(benchmark::kNanosecond);

// ---- Sorting ----------------------------------------------------------------------------------

void SortBench(benchmark::State& state, const std::vector<BookEntry>& input) {
  Book book;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(book, input);
    state.ResumeTiming();
    book.SortBook(0, book.entryCount() - 1, [](std::int64_t, std::int64_t) {});
  }
  if (!book.IsSorted()) state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * kFullBook);
}

void BM_SortShuffled(benchmark::State& state) {
  static const std::vector<BookEntry> shuffled = [] {
    std::vector<BookEntry> v = SortedRecords();
    std::shuffle(v.begin(), v.end(), std::mt19937_64(13));
    return v;
  }();
  SortBench(state, shuffled);
}
BENCHMARK(BM_SortShuffled)->Unit(benchmark::kMillisecond)->Iterations(2);

// One record moved from near the start to near the end: the order check fails and the whole
// book is sorted, which must stay far from quadratic.
void BM_SortOneMisplaced(benchmark::State& state) {
  static const std::vector<BookEntry> almost = [] {
    std::vector<BookEntry> v = SortedRecords();
    std::rotate(v.begin() + 10, v.begin() + 11, v.end() - 10);
    return v;
  }();
  SortBench(state, almost);
}
BENCHMARK(BM_SortOneMisplaced)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- Insertions -------------------------------------------------------------------------------

// As an import stores a move: look the key up, insert it when missing.
std::int64_t StoreAll(Book& book, const std::vector<EntryKey>& keys) {
  std::int64_t inserted = 0;
  for (const EntryKey& k : keys) {
    if (book.FindEntry(k) >= 0) continue;
    if (book.Insert(k, 0) >= 0) ++inserted;
  }
  return inserted;
}

void BM_BatchInsertIntoEmpty(benchmark::State& state) {
  const std::vector<EntryKey> keys = RandomKeys(kBatchEmpty, 21);
  Book book;
  for (auto _ : state) {
    state.PauseTiming();
    book.Reset(Book::kDefaultCapacity);
    state.ResumeTiming();
    book.BeginBatch();
    const std::int64_t inserted = StoreAll(book, keys);
    book.EndBatch();
    if (inserted != kBatchEmpty) state.SkipWithError("not every key was inserted");
  }
  if (!book.IsSorted()) state.SkipWithError("not sorted");
  state.SetItemsProcessed(state.iterations() * kBatchEmpty);
}
BENCHMARK(BM_BatchInsertIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BatchInsertIntoLargeBook(benchmark::State& state) {
  const std::vector<EntryKey> keys = RandomKeys(kBatchInto, 22);
  const auto& base = NearlyFullRecords();
  Book book;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(book, base);
    state.ResumeTiming();
    book.BeginBatch();
    const std::int64_t inserted = StoreAll(book, keys);
    book.EndBatch();
    if (inserted != kBatchInto) state.SkipWithError("not every key was inserted");
  }
  if (!book.IsSorted() || book.entryCount() != kFullBook) state.SkipWithError("wrong result");
  state.SetItemsProcessed(state.iterations() * kBatchInto);
}
BENCHMARK(BM_BatchInsertIntoLargeBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// For contrast: single insertions each shift the entries above them.
void BM_SingleInsertIntoLargeBook(benchmark::State& state) {
  const std::vector<EntryKey> keys = RandomKeys(kSingleInserts, 23);
  const auto& base = NearlyFullRecords();
  Book book;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(book, base);
    state.ResumeTiming();
    const std::int64_t inserted = StoreAll(book, keys);
    if (inserted != kSingleInserts) state.SkipWithError("not every key was inserted");
  }
  state.SetItemsProcessed(state.iterations() * kSingleInserts);
}
BENCHMARK(BM_SingleInsertIntoLargeBook)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vbm
