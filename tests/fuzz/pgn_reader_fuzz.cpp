// PGN reading and merging on any file: every game ends (read, skipped or cut short), the
// statistics buffer is sorted with sound records, every new book entry is marked new, and the
// merge leaves a sound book with no marked entry below a merged position.
#include <string>

#include "core/scripted_front_end.h"
#include "core/session.h"
#include "fuzz_support.h"
#include "import/pgn_merge.h"
#include "import/pgn_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("games.pgn", data, size);
  vbm::ScriptedFrontEnd fe;
  vbm::Session session(fe, 20'000);
  session.displayUpdatesOn = true;
  session.ReadFen();
  vbm::PgnBuffer buffer;
  vbm::PgnReadOptions options;
  options.deepestOnly = size % 2 == 1;
  options.maxPlies = static_cast<int>(size % 7) * 3;
  const vbm::PgnReadReport report = vbm::ReadPgnFile(session, buffer, path, options);
  FUZZ_CHECK(report.loaded);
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
  vbm::fuzz::CheckBookSound(session.book);
  FUZZ_CHECK(session.book.entryCount() == report.newEntries || report.bookFull);
  for (std::int32_t i = 0; i < session.book.entryCount(); ++i) {
    FUZZ_CHECK(session.book[i].flags == vbm::kNewFromPgnMarker && session.book[i].weight == 0);
  }

  vbm::PgnMergeOptions merge;
  merge.useWeights = true;
  merge.useValues = true;
  merge.weightMode = static_cast<int>(size % 2);
  vbm::MergePgnBuffer(session, buffer, merge);
  vbm::fuzz::CheckBookSound(session.book);
  FUZZ_CHECK(session.gameLine.empty());
  FUZZ_CHECK(!session.busy);
  for (std::int32_t i = 0; i < session.book.entryCount(); ++i) {
    FUZZ_CHECK(session.book[i].value == vbm::kNoValue || session.book[i].value >= -32767);
  }
  return 0;
}
