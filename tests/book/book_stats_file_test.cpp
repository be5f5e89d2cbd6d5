// BOOK.stats: what is written is read back exactly, a position takes at most 16 bytes, and a
// file that is not this book's, of another version or damaged is refused by name.
#include "book/book_stats_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vbm {
namespace {

PositionEvidence Evidence(std::uint32_t games, std::uint32_t w, std::uint32_t d, std::uint32_t b, std::uint64_t eloSum,
                          std::uint32_t eloCount, std::uint16_t year) {
  return PositionEvidence{games, w, d, b, eloSum, eloCount, year};
}

BookStats StatsOf(std::vector<BookStats::Item> items) {
  BookStats stats;
  EXPECT_TRUE(stats.Assign(std::move(items)));
  return stats;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BookStatsFileTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = test::MakeUniqueTempFolder("vbm_stats_");
  std::string path = (folder / "b.cob.stats").string();
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(BookStatsFileTest, EveryKindOfPositionIsReadBackExactly) {
  // One game of each result with and without an Elo, many games, counts at their limits, years
  // before and after 2000 and none, and the smallest and largest keys.
  const BookStats stats = StatsOf({
      {0, Evidence(1, 1, 0, 0, 2400, 1, 2024)},
      {1, Evidence(1, 0, 1, 0, 0, 0, 1851)},
      {2, Evidence(1, 0, 0, 1, 1500, 1, 0)},
      {3, Evidence(1, 0, 0, 0, 0, 0, 2100)},
      {0x8000000000000000ULL, Evidence(1204, 400, 373, 431, 2410ULL * 1100, 1100, 2024)},
      {0x8000000000000001ULL, Evidence(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, ~0ULL, 0xFFFFFFFFu, 65535)},
      {~0ULL, Evidence(7, 0, 0, 0, 0, 0, 1)},
  });
  std::string error;
  ASSERT_TRUE(SaveStatsFile(path, stats, 42, error)) << error;
  BookStats read;
  ASSERT_EQ(LoadStatsFile(path, 42, read, error), StatsLoadResult::kLoaded) << error;
  EXPECT_EQ(read, stats);
  EXPECT_EQ(read.Find(0x8000000000000000ULL)->games, 1204u);
  EXPECT_FALSE(read.Find(4).has_value());
}

TEST_F(BookStatsFileTest, APositionOfOneGameTakesAtMostSixteenBytes) {
  // Positions of single games are nearly all of a large collection's; random keys as the hashes
  // give them, an Elo and a year each. The more positions, the nearer the keys and the fewer bytes.
  std::mt19937_64 random(7);
  for (const std::size_t count : {std::size_t{1000}, std::size_t{200000}}) {
    std::vector<BookStats::Item> items;
    for (std::size_t i = 0; i < count; ++i) {
      items.emplace_back(random(), Evidence(1, i % 3 == 0, i % 3 == 1, i % 3 == 2, 1000 + i % 2000, 1, 2024));
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.erase(
        std::unique(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        items.end());
    const std::size_t body = EncodeStats(StatsOf(items), 0).size() - 56;
    EXPECT_LE(body, 16 * items.size()) << count << " positions";
  }
}

TEST_F(BookStatsFileTest, AFileThatIsNotThisBooksIsRefusedByNameAndLeavesNoStatistics) {
  const BookStats stats = StatsOf({{5, Evidence(3, 1, 1, 1, 6000, 3, 2020)}, {9, Evidence(1, 1, 0, 0, 0, 0, 0)}});
  const std::string good = EncodeStats(stats, 42);
  std::string otherVersion = good;
  otherVersion[8] = 2;
  std::string damagedHeader = good;
  damagedHeader[20] ^= 1;  // the number of positions
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t fingerprint;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"another book", good, 43, "belongs to another book"},
      {"torn at the end", good.substr(0, good.size() - 1), 42, "cut short"},
      {"a byte more", good + "x", 42, "cut short"},
      {"torn in the header", good.substr(0, 30), 42, "not a statistics file"},
      {"a body byte changed", good.substr(0, 60) + char(good[60] ^ 1) + good.substr(61), 42, "checksum"},
      {"another version", otherVersion, 42, "format version 2"},
      {"a header byte changed", damagedHeader, 42, "header is damaged"},
      {"not a statistics file", std::string(100, 'x'), 42, "not a statistics file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.bytes);
    BookStats read = stats;
    std::string error;
    EXPECT_EQ(LoadStatsFile(path, c.fingerprint, read, error), StatsLoadResult::kRefused);
    EXPECT_TRUE(read.empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  BookStats read;
  std::string error;
  std::filesystem::remove(path);
  EXPECT_EQ(LoadStatsFile(path, 42, read, error), StatsLoadResult::kNoFile);
}

TEST_F(BookStatsFileTest, SavingReplacesTheFileWholeAndEmptyStatisticsRemoveIt) {
  const BookStats stats = StatsOf({{5, Evidence(3, 1, 1, 1, 6000, 3, 2020)}});
  std::string error;
  ASSERT_TRUE(SaveStatsFile(path, stats, 1, error)) << error;
  EXPECT_EQ(ReadFile(path), EncodeStats(stats, 1));
  ASSERT_TRUE(SaveStatsFile(path, BookStats{}, 1, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
  // A save whose rename fails (a folder stands in the way) says so by name and leaves no
  // temporary file.
  const std::string blocked = (folder / "blocked.cob.stats").string();
  std::filesystem::create_directory(blocked);
  EXPECT_FALSE(SaveStatsFile(blocked, stats, 1, error));
  EXPECT_NE(error.find(blocked), std::string::npos) << error;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST(BookStats, AddingSumsCountsKeepsTheLatestYearAndStopsAtTheLargestCount) {
  BookStats stats = StatsOf({{1, Evidence(2, 1, 1, 0, 4000, 2, 2019)}, {3, Evidence(1, 0, 0, 1, 0, 0, 2024)}});
  const BookStats sum =
      stats.With({{2, Evidence(1, 1, 0, 0, 0, 0, 0)}, {3, Evidence(0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 2500, 1, 2001)}});
  ASSERT_EQ(sum.size(), 3u);
  EXPECT_EQ(*sum.Find(1), Evidence(2, 1, 1, 0, 4000, 2, 2019));
  EXPECT_EQ(*sum.Find(2), Evidence(1, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(*sum.Find(3), Evidence(0xFFFFFFFFu, 0, 0, 0xFFFFFFFFu, 2500, 1, 2024));
  EXPECT_FALSE(stats.Assign({{2, {}}, {2, {}}}));
}

}  // namespace
}  // namespace vbm
