// Polyglot books in and out on a real public book: the import of gnuchess-book's book.bin
// (180,358 entries) into an empty book, and the export of that book back to a Polyglot file.
// Entries per second are reported as items per second. See README.md for the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/polyglot_export.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "import/polyglot_import.h"

namespace vbm {
namespace {

constexpr const char* kPublicBook = "/usr/share/games/gnuchess/book.bin";

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()))).string();
}

void BM_ImportPublicBook(benchmark::State& state) {
  if (!std::filesystem::exists(kPublicBook)) {
    state.SkipWithError("book.bin missing: run tools/setup.sh");
    return;
  }
  std::int64_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScriptedFrontEnd fe;
    Session session(fe, 1'000'000);
    state.ResumeTiming();
    const PolyglotImportReport r = ImportPolyglotFile(session, kPublicBook);
    if (r.outcome != ImportOutcome::kDone) state.SkipWithError("import failed");
    entries += r.entriesRead;
    state.counters["new entries"] = static_cast<double>(r.newEntries);
  }
  state.SetItemsProcessed(entries);
}

void BM_ExportPublicBook(benchmark::State& state) {
  if (!std::filesystem::exists(kPublicBook)) {
    state.SkipWithError("book.bin missing: run tools/setup.sh");
    return;
  }
  ScriptedFrontEnd fe;
  Session session(fe, 1'000'000);
  ImportPolyglotFile(session, kPublicBook);
  const std::string out = TempPath("vbm_polyglot_bench_");
  std::int64_t entries = 0;
  for (auto _ : state) {
    std::filesystem::remove(out);
    const PolyglotExportResult r = ExportPolyglotFile(session, out, PolyglotShares::kNormal);
    if (r.outcome != AnalysisOutcome::kFinished) state.SkipWithError("export failed");
    entries += r.entries;
    state.counters["entries written"] = static_cast<double>(r.entries);
  }
  std::filesystem::remove(out);
  state.SetItemsProcessed(entries);
}

BENCHMARK(BM_ImportPublicBook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportPublicBook)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vbm
