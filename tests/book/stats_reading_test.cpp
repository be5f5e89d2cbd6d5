// BOOK.stats as the book's opening reads it: kept in the file's form and looked up through the
// sampled keys, checked on a worker, and written back byte for byte as the positions encode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "book/book_stats_file.h"
#include "book/stats_codec.h"
#include "platform/little_endian.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file of `body` with a sound header for `count` positions and `fingerprint`.
std::string FileOf(const std::string& body, std::uint64_t count, std::uint64_t fingerprint) {
  std::string file = EncodeStats(BookStats{}, fingerprint) + body;
  auto* h = reinterpret_cast<std::uint8_t*>(file.data());
  PutU64(h + 16, count);
  PutU64(h + 32, body.size());
  PutU64(h + 40, Checksum::Of(h + 56, body.size()));
  PutU64(h + 48, Checksum::Of(h, 48));
  return file;
}

class StatsReadingTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = test::MakeUniqueTempFolder("vbm_stats_reading_");
  std::string path = (folder / "b.cob.stats").string();
  void TearDown() override { std::filesystem::remove_all(folder); }

  BookStats Read(std::uint64_t fingerprint) {
    BookStats read;
    std::string error;
    EXPECT_EQ(LoadStatsFile(path, fingerprint, read, error), StatsLoadResult::kLoaded) << error;
    return read;
  }
};

TEST_F(StatsReadingTest, EveryPositionIsFoundInTheFilesFormAsInTheDecodedItemsAndSavedTheSame) {
  // Sizes about the sampling: one position, one short of a sample, a sample and one over, many.
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{31}, std::size_t{33}, std::size_t{64}, std::size_t{1000}}) {
    SCOPED_TRACE(size);
    std::mt19937_64 rng(size);
    std::vector<BookStats::Item> items;
    // The smallest and the largest keys, and keys one apart, so that no gap hides a miss.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < size; ++i) {
      PositionEvidence e;
      e.games = i % 7 == 0 ? 1 + static_cast<std::uint32_t>(rng() % 100000) : 1;
      e.whiteWins = e.games / 2;
      e.draws = i % 3 == 0 ? e.games - e.whiteWins : 0;
      e.eloCount = i % 5 == 0 ? 0 : e.games;
      e.eloSum = e.eloCount * (1000 + rng() % 1800);
      e.latestYear = i % 4 == 0 ? 0 : static_cast<std::uint16_t>(1850 + rng() % 200);
      items.emplace_back(key, e);
      key += i % 3 == 0 ? 1 : 1 + rng() % (std::uint64_t{1} << 50);
    }
    if (size > 1) items.back().first = ~std::uint64_t{0};
    BookStats decoded;
    ASSERT_TRUE(decoded.Assign(items));
    WriteFile(path, EncodeStats(decoded, 7));
    const BookStats read = Read(7);
    ASSERT_NE(read.encoded(), nullptr);
    EXPECT_EQ(read.size(), size);
    EXPECT_EQ(read.Items(), items);
    EXPECT_TRUE(read == decoded);
    // Present: every one (first, last, each side of each sample); absent: each neighbour key.
    for (std::size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(read.Find(items[i].first), items[i].second) << i;
      for (const std::uint64_t near : {items[i].first - 1, items[i].first + 1}) {
        ASSERT_EQ(read.Find(near), decoded.Find(near)) << i << " " << near;
      }
    }
    // Saved again (another fingerprint, as after the book changed), the bytes are the encoding's.
    EXPECT_EQ(EncodeStats(read, 8), EncodeStats(decoded, 8));
    // An import into them gives what it gives into the decoded items.
    const std::vector<BookStats::Item> more = {{items[0].first, items[0].second}, {items.back().first - 1, {}}};
    EXPECT_EQ(read.With(more).Items(), decoded.With(more).Items());
  }
}

TEST_F(StatsReadingTest, AFileWithOverlongNumbersIsReadAndSavedAsTheEncodingWritesIt) {
  // Key 5, one game won by White, year code 1 (2000) written in two bytes.
  const std::string overlong("\x05\x01\x00\x81\x00", 5);
  WriteFile(path, FileOf(overlong, 1, 3));
  const BookStats read = Read(3);
  PositionEvidence e;
  e.games = 1;
  e.whiteWins = 1;
  e.latestYear = 2000;
  BookStats decoded;
  ASSERT_TRUE(decoded.Assign({{5, e}}));
  EXPECT_EQ(read.Find(5), e);
  EXPECT_EQ(EncodeStats(read, 3), EncodeStats(decoded, 3));
  EXPECT_NE(EncodeStats(read, 3), FileOf(overlong, 1, 3));
}

TEST_F(StatsReadingTest, DamageInTheBodyIsFoundByTheCheckAndNamedAsTheWholeReadingNamesIt) {
  BookStats stats;
  std::vector<BookStats::Item> items;
  for (std::uint64_t k = 1; k <= 100; ++k) items.push_back({k * 1000, PositionEvidence{1, 1, 0, 0, 0, 0, 0}});
  ASSERT_TRUE(stats.Assign(items));
  const std::string good = EncodeStats(stats, 42);
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x40;
  // Sound checksums over positions out of order: only the decoding finds them.
  const std::string unordered = FileOf(std::string("\x05\x01\x00\x00\x00\x01\x00\x00", 8), 2, 42);
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t fingerprint;
    // What Open, MatchBook and Finish say; "" where the step is not reached.
    StatsLoadResult opened, matched, finished;
    const char* reason;
  };
  using R = StatsLoadResult;
  const std::vector<Case> cases = {
      {"a body byte flipped", flipped, 42, R::kLoaded, R::kLoaded, R::kRefused, "its checksum is wrong"},
      {"flipped, another book's", flipped, 41, R::kLoaded, R::kRefused, R::kRefused, "its checksum is wrong"},
      {"torn at the end", good.substr(0, good.size() - 3), 42, R::kRefused, R::kRefused, R::kRefused,
       "it is cut short"},
      {"out of order", unordered, 42, R::kLoaded, R::kLoaded, R::kRefused, "its positions are out of order"},
      {"out of order, another book's", unordered, 41, R::kLoaded, R::kRefused, R::kRefused,
       "it belongs to another book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.bytes);
    StatsFileReading reading;
    std::string error;
    StatsLoadResult result = reading.Open(path, error);
    EXPECT_EQ(result, c.opened);
    if (result == R::kLoaded) {
      result = reading.MatchBook(c.fingerprint, error);
      EXPECT_EQ(result, c.matched);
    }
    EXPECT_EQ(reading.pending(), result == R::kLoaded);
    BookStats read;
    if (result == R::kLoaded) result = reading.Finish(read, error);
    EXPECT_EQ(result, c.finished);
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(reading.pending());
    EXPECT_NE(error.find("The statistics file " + path + " was not loaded: " + c.reason), std::string::npos) << error;
    // The whole reading in one call says the same.
    std::string whole;
    EXPECT_EQ(LoadStatsFile(path, c.fingerprint, read, whole), R::kRefused);
    EXPECT_EQ(whole, error);
  }
}

TEST_F(StatsReadingTest, AReadingGivenUpOrReplacedStopsItsCheck) {
  BookStats stats;
  std::vector<BookStats::Item> items;
  for (std::uint64_t k = 1; k <= 200000; ++k) items.push_back({k * 7, PositionEvidence{1, 0, 1, 0, 0, 0, 2020}});
  ASSERT_TRUE(stats.Assign(items));
  WriteFile(path, EncodeStats(stats, 1));
  {
    StatsFileReading given;
    std::string error;
    ASSERT_EQ(given.Open(path, error), StatsLoadResult::kLoaded);
  }
  StatsFileReading reading;
  std::string error;
  ASSERT_EQ(reading.Open(path, error), StatsLoadResult::kLoaded);
  StatsFileReading moved = std::move(reading);
  ASSERT_EQ(moved.Open(path, error), StatsLoadResult::kLoaded);  // the first check is stopped
  BookStats read;
  ASSERT_EQ(moved.Finish(read, error), StatsLoadResult::kLoaded) << error;
  EXPECT_TRUE(read == stats);
}

}  // namespace
}  // namespace vbm
