// A book opened with its statistics: the file's body is checked beside the book's reading, so
// damage may come to light only when the statistics are first needed; it is then refused by name
// as at the opening, and a save leaves the file be. Saves write the bytes the positions encode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "book/book_entry.h"
#include "book/book_stats_file.h"
#include "support/position_helpers.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class StatsOpenTest : public SessionFixture {
 protected:
  StatsOpenTest() {
    s.SetBookPath(book);
    Apply("e2e4 e7e5");
    EXPECT_TRUE(s.SaveBook());
    // The position after 1.e4 among others enough to fill several samples of the file's keys.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 300; ++i) items.push_back({rng(), PositionEvidence{1, 0, 0, 1, 2000, 1, 2010}});
    items.push_back({KeyNumber(ComputePositionHash(PositionAfter("e2e4")).data()),
                     PositionEvidence{1204, 400, 373, 431, 2410ULL * 1100, 1100, 2024}});
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_TRUE(stats.Assign(items));
    std::string error;
    EXPECT_TRUE(SaveStatsFile(StatsPathOf(book), stats, BookFingerprint(s.book()), error)) << error;
    good = ReadBytes(StatsPathOf(book));
  }
  ~StatsOpenTest() override { std::filesystem::remove_all(dir); }

  const std::string* LineOf(const Session& session, std::string_view move) const {
    for (const std::string& line : session.view().main.listLines) {
      if (line.rfind(std::string("1. ") + std::string(move), 0) == 0) return &line;
    }
    return nullptr;
  }

  std::filesystem::path dir = MakeUniqueTempFolder("vbm-stats-open-");
  std::string book = (dir / "book.cob").string();
  std::vector<BookStats::Item> items;
  BookStats stats;
  std::string good;
};

TEST_F(StatsOpenTest, TheListShowsTheFilesStatisticsAndSavesWriteWhatTheirPositionsEncode) {
  ScriptedFrontEnd fe2;
  Session other(fe2, 1000);
  ASSERT_TRUE(other.LoadBook(book));
  EXPECT_TRUE(other.view().main.statisticsShown);
  other.ReadFen();
  ASSERT_NE(LineOf(other, "e2e4"), nullptr);
  EXPECT_NE(LineOf(other, "e2e4")->find("|   1204   49%   31%  2410  2024"), std::string::npos)
      << *LineOf(other, "e2e4");
  EXPECT_TRUE(fe2.messages.empty());
  EXPECT_TRUE(other.stats() == stats);

  // The book changes: the statistics are saved with its new fingerprint, the bytes as encoded.
  other.SetGameText("d2d4");
  other.ApplyGameLine();
  ASSERT_TRUE(other.SaveBook());
  EXPECT_EQ(ReadBytes(StatsPathOf(book)), EncodeStats(stats, BookFingerprint(other.book())));

  // An import adds to them: the file holds the sum, as the decoded items encode it.
  const std::vector<BookStats::Item> more = {items[5], {items[5].first + 1, PositionEvidence{2, 1, 1, 0, 0, 0, 1999}}};
  other.AddStats(more);
  ASSERT_TRUE(other.SaveBook());
  EXPECT_EQ(ReadBytes(StatsPathOf(book)), EncodeStats(stats.With(more), BookFingerprint(other.book())));
  ScriptedFrontEnd fe3;
  Session reopened(fe3, 1000);
  ASSERT_TRUE(reopened.LoadBook(book));
  EXPECT_TRUE(reopened.stats() == stats.With(more));
  EXPECT_TRUE(fe3.messages.empty());
}

TEST_F(StatsOpenTest, DamageFoundAfterTheOpeningIsRefusedByNameAndTheFileIsNotSavedOver) {
  std::string flipped = good;
  flipped[good.size() - 2] ^= 0x01;
  const std::string torn = good.substr(0, good.size() - 5);
  struct Case {
    const char* what;
    std::string bytes;
    bool refusedAtOnce;  // the header tells, without the body
    bool byTheList;      // else the save is what needs the statistics first
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a body byte flipped, the list", flipped, false, true, "its checksum is wrong"},
      {"a body byte flipped, a save", flipped, false, false, "its checksum is wrong"},
      {"torn at the end", torn, true, true, "it is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(StatsPathOf(book), c.bytes);
    ScriptedFrontEnd fe2;
    Session other(fe2, 1000);
    ASSERT_TRUE(other.LoadBook(book));
    EXPECT_EQ(other.book().entryCount(), s.book().entryCount());
    EXPECT_EQ(fe2.messages.size(), c.refusedAtOnce ? 1u : 0u);
    if (c.byTheList) {
      other.ReadFen();
      ASSERT_NE(LineOf(other, "e2e4"), nullptr);
      EXPECT_EQ(LineOf(other, "e2e4")->find("1204"), std::string::npos) << *LineOf(other, "e2e4");
      EXPECT_EQ(other.view().main.statisticsHeader, "");
    }
    other.run().SetUnsavedChanges(1);
    ASSERT_TRUE(other.SaveBook());
    ASSERT_EQ(fe2.messages.size(), 1u);
    EXPECT_NE(fe2.messages[0].text.find("The statistics file " + StatsPathOf(book) + " was not loaded: " + c.reason),
              std::string::npos)
        << fe2.messages[0].text;
    EXPECT_FALSE(other.view().main.statisticsShown);
    EXPECT_TRUE(other.stats().empty());
    EXPECT_EQ(ReadBytes(StatsPathOf(book)), c.bytes);
  }
}

}  // namespace
}  // namespace vbm::test
