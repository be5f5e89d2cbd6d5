// The text, binary and Polyglot imports into a book of 9,900,000 entries: 100,000 new moves each,
// inserted as one batch when the import ends. Each import also runs into an empty book, so that
// the difference is what the large book costs: the batch's merge into it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/run_analysis.h"
#include "analysis/polyglot_export.h"
#include "chess/hash.h"
#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "import/binary_import.h"
#include "import/polyglot_import.h"
#include "import/text_import.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kLargeBook = 9'900'000;
constexpr std::size_t kNewMoves = 100'000;

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("vbm-import-bench-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
const fs::path& Folder() {
  static Scratch scratch;
  return scratch.dir;
}

// 9,900,000 entries with random keys spread over the key space, in key order.
const std::vector<BookEntry>& LargeBookRecords() {
  static const std::vector<BookEntry> records = [] {
    std::mt19937_64 rng(77);
    const std::uint64_t slice = ~0ULL / static_cast<std::uint64_t>(kLargeBook);
    std::vector<BookEntry> v(kLargeBook);
    for (std::int32_t i = 0; i < kLargeBook; ++i) {
      const EntryKey key = EntryKeyOfNumber(static_cast<std::uint64_t>(i) * slice + rng() % slice);
      std::memcpy(v[static_cast<std::size_t>(i)].key, key.data(), 8);
      v[static_cast<std::size_t>(i)].value = kNoValue;
      v[static_cast<std::size_t>(i)].weight = 1;
    }
    return v;
  }();
  return records;
}

void LoadLarge(Session& session) {
  const auto& records = LargeBookRecords();
  if (!session.run().writableBook().PrepareLoad(kLargeBook)) throw std::runtime_error("book too small");
  std::memcpy(session.run().writableBook().data(), records.data(), records.size() * sizeof(BookEntry));
  session.run().SetCurrentEntry(-1);
}

// Random legal games as coordinate lines, until they play kNewMoves different moves.
const std::string& TextFile() {
  static const std::string path = [] {
    std::mt19937_64 rng(5);
    std::set<std::uint64_t> moves;
    std::string text;
    while (moves.size() < kNewMoves) {
      Position pos;
      pos.SetStartPosition();
      std::string line;
      for (int ply = 0; ply < 100 && moves.size() < kNewMoves; ++ply) {
        MoveList list;
        GenerateLegalMoves(pos, list);
        if (list.moveCount == 0) break;
        const Move m = list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move();
        moves.insert(KeyNumber(MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, m.Word()))));
        line += (line.empty() ? "" : " ") + MoveText(m);
        ApplyMove(pos, m);
      }
      text += line + "\n";
    }
    const std::string file = (Folder() / "lines.txt").string();
    std::ofstream(file) << text;
    return file;
  }();
  return path;
}

// The same moves in a book of their own, exported as the binary import reads it and as a
// Polyglot book.
struct Exports {
  std::string binary;
  std::string polyglot;
};
const Exports& ExportFiles() {
  static const Exports files = [] {
    ScriptedFrontEnd fe;
    Session small(fe, 1'000'000);
    small.ReadFen();
    ImportAlgebraicFile(small, TextFile());
    Exports e;
    e.binary = (Folder() / "tree.bin").string();
    e.polyglot = (Folder() / "book.bin").string();
    AnalysisRequest request;
    request.operation = AnalysisOperation::kExport;
    request.exportPath = e.binary;
    small.SetStartPosition();
    ExecuteAnalysis(small, request);
    ExportPolyglotFile(small, e.polyglot, PolyglotShares::kNormal);
    return e;
  }();
  return files;
}

template <class Import>
void RunImport(benchmark::State& state, bool large, Import import) {
  ScriptedFrontEnd fe;
  Session session(fe);
  std::int64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (large) {
      LoadLarge(session);
    } else {
      session.run().writableBook().Reset();
    }
    session.ReadFen();
    const std::int32_t before = session.book().entryCount();
    state.ResumeTiming();
    import(session);
    added = session.book().entryCount() - before;
  }
  if (added < static_cast<std::int64_t>(kNewMoves) * 9 / 10 || !session.book().IsSorted()) {
    state.SkipWithError("the moves did not all go in");
  }
  state.counters["new moves"] = static_cast<double>(added);
}

void BM_TextImport(benchmark::State& state) {
  const std::string& path = TextFile();
  RunImport(state, state.range(0) != 0, [&](Session& s) { ImportAlgebraicFile(s, path); });
}
void BM_BinaryImport(benchmark::State& state) {
  const std::string& path = ExportFiles().binary;
  RunImport(state, state.range(0) != 0, [&](Session& s) { ImportBinaryFile(s, path); });
}
void BM_PolyglotImport(benchmark::State& state) {
  const std::string& path = ExportFiles().polyglot;
  RunImport(state, state.range(0) != 0, [&](Session& s) { ImportPolyglotFile(s, path); });
}
// Argument 0: into an empty book; 1: into the 9,900,000-entry book.
BENCHMARK(BM_TextImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BinaryImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PolyglotImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vbm
