// The statistics file beside a book: whatever it holds, reading it must not crash, and what it
// accepts must be statistics a save could have written (keys rising, no count above the games),
// which read back the same once saved.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "book/book_stats_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("book.cob.stats", data, size);
  // The fingerprint the file names, so that the fuzzer reaches the positions.
  std::uint64_t fingerprint = 0;
  if (size >= 32) {
    for (int b = 0; b < 8; ++b) fingerprint |= static_cast<std::uint64_t>(data[24 + b]) << (8 * b);
  }
  vbm::BookStats stats;
  std::string error;
  const vbm::StatsLoadResult result = vbm::LoadStatsFile(path, fingerprint, stats, error);
  if (result != vbm::StatsLoadResult::kLoaded) {
    FUZZ_CHECK(stats.empty());
    FUZZ_CHECK(error.find(path) != std::string::npos);
    return 0;
  }
  const std::vector<vbm::BookStats::Item> items = stats.Items();
  FUZZ_CHECK(items.size() == stats.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [key, e] = items[i];
    FUZZ_CHECK(stats.Find(key) == e);
    FUZZ_CHECK(i == 0 || items[i - 1].first < key);
    FUZZ_CHECK(std::uint64_t{e.whiteWins} + e.draws + e.blackWins <= e.games);
    FUZZ_CHECK(e.eloCount <= e.games);
  }
  FUZZ_CHECK(vbm::SaveStatsFile(path, stats, fingerprint, error));
  vbm::BookStats again;
  if (!stats.empty()) {
    FUZZ_CHECK(vbm::LoadStatsFile(path, fingerprint, again, error) == vbm::StatsLoadResult::kLoaded);
  }
  FUZZ_CHECK(again == stats);
  return 0;
}
