// The statistics a PGN import leaves beside the book: per position the games by result, the
// movers' Elo and the latest year, the same however the buffer was kept, filtered as the reading
// is, added up over imports, taken back by Undo, and saved with the book.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "book/book_stats_file.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_test_support.h"

namespace vbm::walktest {
namespace {

// Dates in Date or UTCDate or none, Elo tags on both sides, one side or none, every result, and
// evaluations (a position of one game with an Elo and a year and an evaluation holds all three).
std::string DatedGames(int count) {
  const char* const lines[] = {"1. e4 {+0.31/12} c5 2. Nf3 d6 3. d4 cxd4", "1. d4 d5 2. c4 {+0.2/9} e6 3. Nc3 Nf6",
                               "1. Nf3 d5 2. d4 {-0.15/11} Nf6 3. c4 e6"};
  const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
  // Tails picked by the game's number: positions of one game only, some with an evaluation.
  const char* const thirds[] = {"a3 a6", "b3 {-0.4/7} b6", "g3 g6", "h3 {+1.25/3} h6"};
  const char* const fourths[] = {"a4 a5", "b4 b5", "g4 {+0.5/4} g5", "h4 h5"};
  std::string pgn;
  for (int i = 0; i < count; ++i) {
    std::string tags = "[Result \"" + std::string(results[i % 4]) + "\"]\n";
    if (i % 5 != 0) tags += "[WhiteElo \"" + std::to_string(1900 + 7 * i % 500) + "\"]\n";
    if (i % 3 != 0) tags += "[BlackElo \"" + std::to_string(2000 + 11 * i % 400) + "\"]\n";
    if (i % 4 == 1) tags += "[Date \"" + std::to_string(1990 + i % 35) + ".??.??\"]\n";
    if (i % 4 == 2) tags += "[UTCDate \"" + std::to_string(2000 + i % 25) + ".01.02\"]\n";
    pgn += Game(tags, std::string(lines[i % 3]) + " 4. " + thirds[i / 3 % 4] + " 5. " + fourths[i / 12 % 4] + " " +
                          results[i % 4]);
  }
  return pgn;
}

class PgnEvidenceTest : public PgnFixture {
 protected:
  // Reads `pgn` into the session's book and merges it, with the buffer's memory limit (0: none).
  void Import(const std::string& pgn, std::size_t memory = 0, const PgnReadOptions& options = {}) {
    buffer.Reset();
    if (memory > 0) buffer.SetMemoryLimit(memory);
    ASSERT_EQ(Read(pgn, options).error, "");
    EXPECT_EQ(buffer.spilled(), memory > 0);
    EXPECT_TRUE(MergePgnBuffer(s, buffer, {}).ran);
    ToStart();
  }
  PositionEvidence After(std::string_view line) {
    return s.stats().Find(ComputePositionHash(PositionAfter(line))).value_or(PositionEvidence{});
  }
};

TEST_F(PgnEvidenceTest, EachPositionCountsItsGamesTheMoversEloAndTheLatestYear) {
  Import(Game("[Result \"1-0\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2200\"]\n[Date \"2019.01.02\"]",
              "1. e4 c5 2. Nf3 d6 1-0") +
         Game("[Result \"0-1\"]\n[WhiteElo \"2500\"]\n[UTCDate \"2023.05.06\"]", "1. e4 c5 2. Nf3 Nc6 0-1") +
         Game("[Result \"1/2-1/2\"]\n[BlackElo \"2100\"]", "1. e4 {+0.3/10} e5 1/2-1/2") + Game("", "1. e4 e5 *"));
  struct Case {
    const char* line;
    PositionEvidence expected;
  };
  const Case cases[] = {
      // games, white wins, draws, black wins, Elo sum and count of the mover, latest year
      {"e2e4", {4, 1, 1, 1, 2400 + 2500, 2, 2023}},
      {"e2e4 c7c5", {2, 1, 0, 1, 2200, 1, 2023}},
      {"e2e4 c7c5 g1f3 d7d6", {1, 1, 0, 0, 2200, 1, 2019}},
      {"e2e4 c7c5 g1f3 b8c6", {1, 0, 0, 1, 0, 0, 2023}},
      {"e2e4 e7e5", {2, 0, 1, 0, 2100, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(After(c.line), c.expected) << c.line;
  EXPECT_EQ(s.stats().size(), 6u);
}

TEST_F(PgnEvidenceTest, RunsOfATinyMemoryGiveTheStatisticsOfMemory) {
  const std::string pgn = DatedGames(600);
  Import(pgn);
  const BookStats whole = s.stats();
  ASSERT_GT(whole.size(), 100u);
  const PositionEvidence e4 = After("e2e4");
  EXPECT_GT(e4.eloCount, 0u);
  EXPECT_LT(e4.eloCount, e4.games);
  EXPECT_EQ(e4.latestYear, 2024);

  ScriptedFrontEnd fe2;
  Session other(fe2, 10000);
  other.ReadFen();
  PgnBuffer spilled;
  spilled.SetMemoryLimit(4096);
  WriteBytes(folder.File("again.pgn"), pgn);
  ASSERT_EQ(ReadPgnFile(other, spilled, folder.File("again.pgn"), {}).error, "");
  ASSERT_TRUE(spilled.spilled());
  EXPECT_TRUE(MergePgnBuffer(other, spilled, {}).ran);
  EXPECT_EQ(other.stats(), whole);
}

TEST_F(PgnEvidenceTest, FiltersApplyAndImportsAddUp) {
  const std::string pgn = Game("[Result \"1-0\"]\n[WhiteElo \"2400\"]\n[BlackElo \"1500\"]", "1. e4 e5 1-0") +
                          Game("[Result \"0-1\"]\n[WhiteElo \"2300\"]\n[BlackElo \"2300\"]", "1. e4 c5 0-1");
  PgnReadOptions minElo;
  minElo.minElo = 2000;
  Import(pgn, 0, minElo);
  EXPECT_EQ(After("e2e4"), (PositionEvidence{1, 0, 0, 1, 2300, 1, 0}));
  EXPECT_EQ(After("e2e4 e7e5").games, 0u);
  Import(pgn);
  EXPECT_EQ(After("e2e4"), (PositionEvidence{3, 1, 0, 2, 2300 + 2400 + 2300, 3, 0}));
  EXPECT_EQ(After("e2e4 e7e5"), (PositionEvidence{1, 1, 0, 0, 1500, 1, 0}));
}

TEST_F(PgnEvidenceTest, UndoTakesAnImportsStatisticsBackAndRedoBringsThemAgain) {
  s.EnableUndo(true);
  Import(Game("[Result \"1-0\"]", "1. e4 e5 1-0"));
  const BookStats first = s.stats();
  Import(Game("[Result \"0-1\"]\n[Date \"2020.??.??\"]", "1. e4 c5 0-1"));
  const BookStats both = s.stats();
  ASSERT_NE(first, both);
  // The second import is two steps (its new moves, then the merge with the statistics).
  while (s.stats() == both) ASSERT_TRUE(s.Undo());
  EXPECT_EQ(s.stats(), first);
  while (s.stats() == first) ASSERT_TRUE(s.Redo());
  EXPECT_EQ(s.stats(), both);
}

TEST_F(PgnEvidenceTest, StatisticsAreSavedAfterTheBookAndOpenWithItUnlessTheyAreAnotherBooks) {
  const std::string book = folder.File("b.cob");
  WriteBytes(book, "");
  ASSERT_TRUE(s.LoadBook(book));
  s.ReadFen();
  Import(Game("[Result \"1-0\"]\n[Date \"2021.??.??\"]", "1. e4 e5 1-0"));
  ASSERT_TRUE(s.SaveBook());
  const BookStats saved = s.stats();
  ASSERT_TRUE(std::filesystem::exists(StatsPathOf(book)));

  ScriptedFrontEnd fe2;
  Session reopened(fe2, 10000);
  ASSERT_TRUE(reopened.LoadBook(book));
  EXPECT_EQ(reopened.stats(), saved);
  EXPECT_TRUE(reopened.view().main.statisticsShown);
  EXPECT_TRUE(fe2.messages.empty());

  // The book changed without its statistics (another program, or a statistics save that failed
  // after the book's): the file is refused by name, the book opens all the same.
  const std::string bytes = ReadBytes(book);
  WriteBytes(book, bytes.substr(0, bytes.size() - 12));
  ScriptedFrontEnd fe3;
  Session changed(fe3, 10000);
  ASSERT_TRUE(changed.LoadBook(book));
  EXPECT_EQ(changed.book().entryCount(), static_cast<std::int32_t>(bytes.size() / 12 - 1));
  EXPECT_TRUE(changed.stats().empty());
  ASSERT_EQ(fe3.messages.size(), 1u);
  EXPECT_NE(fe3.messages[0].text.find(StatsPathOf(book)), std::string::npos) << fe3.messages[0].text;
  EXPECT_NE(fe3.messages[0].text.find("another book"), std::string::npos) << fe3.messages[0].text;
  // Saving without statistics leaves the refused file alone.
  changed.run().SetUnsavedChanges(1);
  ASSERT_TRUE(changed.SaveBook());
  EXPECT_TRUE(std::filesystem::exists(StatsPathOf(book)));
}

TEST_F(PgnEvidenceTest, AFailedStatisticsSaveLeavesTheBookUnsavedAndAFailedBookSaveWritesNoStatistics) {
  const std::string book = folder.File("b.cob");
  WriteBytes(book, "");
  ASSERT_TRUE(s.LoadBook(book));
  s.ReadFen();
  Import(Game("[Result \"1-0\"]", "1. e4 e5 1-0"));
  std::filesystem::create_directory(StatsPathOf(book));  // stands in the way of the rename
  EXPECT_FALSE(s.SaveBook());
  EXPECT_GT(s.unsavedChanges(), 0);
  ASSERT_FALSE(fe.messages.empty());
  EXPECT_NE(fe.messages.back().text.find(StatsPathOf(book)), std::string::npos) << fe.messages.back().text;
  std::filesystem::remove(StatsPathOf(book));

  // The book cannot be saved (a folder in its place): no statistics file comes before it.
  const std::string blocked = folder.File("blocked.cob");
  std::filesystem::create_directory(blocked);
  s.SetBookPath(blocked);
  EXPECT_FALSE(s.SaveBook());
  EXPECT_FALSE(std::filesystem::exists(StatsPathOf(blocked)));
}

}  // namespace
}  // namespace vbm::walktest
