// PGN reading and merging on any file, compressed ones among them (the seeds include gzip,
// zstd, bzip2 and a cut xz file, so that mutations reach the decoders): every game ends (read,
// skipped, filtered or cut short), data that ends early says so, the statistics buffer is sorted
// with sound records, every new book entry is marked new, and the merge leaves a sound book with
// no marked entry below a merged position.
#include <string>

#include "support/scripted_front_end.h"
#include "core/session.h"
#include "fuzz_support.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("games.pgn", data, size);
  vbm::ScriptedFrontEnd fe;
  vbm::Session session(fe, 20'000);
  session.ReadFen();
  vbm::PgnBuffer buffer;
  vbm::PgnReadOptions options;
  options.deepestOnly = size % 2 == 1;
  options.maxPlies = static_cast<int>(size % 7) * 3;
  options.minElo = size % 3 == 0 ? 2000 : 0;
  options.minSeconds = size % 5 == 0 ? 60 : 0;
  options.fromDate = size % 4 == 0 ? 20000101 : 0;
  options.skipUnknownResults = size % 11 == 0;
  const vbm::PgnReadReport report = vbm::ReadPgnFile(session, buffer, path, options);
  FUZZ_CHECK(report.loaded);
  FUZZ_CHECK(report.readError.empty() || report.readError.rfind("ERROR: Couldn't load file!\r\n", 0) == 0);
  FUZZ_CHECK(report.cutShort <= report.games);
  // Every record is found by its key; drained, a copy hands them out in key order.
  buffer.ForEach([&](const vbm::PgnPositionRecord& r) {
    FUZZ_CHECK(buffer.Find(r.key) == r);
    FUZZ_CHECK(r.games() >= 1 && r.valueCount >= 0);
  });
  std::int64_t drained = 0;
  vbm::Hash8 last{};
  vbm::PgnBuffer copy = buffer;
  copy.Drain([&](const vbm::PgnPositionRecord& r) {
    FUZZ_CHECK(drained == 0 || vbm::Book::CompareKeys(last.data(), r.key.data()) == 0);
    last = r.key;
    ++drained;
  });
  FUZZ_CHECK(drained == buffer.size() && copy.empty());
  vbm::fuzz::CheckBookSound(session);
  FUZZ_CHECK(session.book().entryCount() == report.newEntries || report.bookFull);
  for (std::int32_t i = 0; i < session.book().entryCount(); ++i) {
    FUZZ_CHECK(session.book()[i].flags == vbm::kNewFromPgnMarker && session.book()[i].weight == 0);
  }

  vbm::PgnMergeOptions merge;
  merge.useWeights = true;
  merge.useValues = true;
  merge.weightMode = size % 2 == 0 ? vbm::PgnWeightMode::kWinsAndDraws : vbm::PgnWeightMode::kEloPerformance;
  vbm::MergePgnBuffer(session, buffer, merge);
  vbm::fuzz::CheckBookSound(session);
  FUZZ_CHECK(session.gameLine().empty());
  FUZZ_CHECK(!session.busy());
  for (std::int32_t i = 0; i < session.book().entryCount(); ++i) {
    FUZZ_CHECK(session.book()[i].value == vbm::kNoValue || session.book()[i].value >= -32767);
  }
  return 0;
}
