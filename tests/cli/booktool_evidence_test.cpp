// The statistics beside the book through booktool: kept the same by every way of importing,
// shown by `list --stats` (and only then), searched by `analyse find-weak`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "booktool_runner.h"

namespace vbm::testing {
namespace {

const std::string kGames =
    "[Event \"a\"]\n[Date \"2019.01.02\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2200\"]\n[Result \"1-0\"]\n\n"
    "1. e4 c5 2. Nf3 d6 1-0\n\n"
    "[Event \"b\"]\n[Date \"2023.??.??\"]\n[WhiteElo \"2500\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 Nc6 0-1\n\n"
    "[Event \"c\"]\n[UTCDate \"2021.05.05\"]\n[WhiteElo \"2000\"]\n[BlackElo \"2100\"]\n[Result \"1/2-1/2\"]\n\n"
    "1. d4 d5 2. c4 1/2-1/2\n\n"
    "[Event \"d\"]\n[WhiteElo \"2600\"]\n[BlackElo \"2700\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 0-1\n\n";

class BooktoolEvidence : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(book, "");
    WriteFile(pgn, kGames);
    // The opening names come from a file of the test's own.
    WriteFile(eco, "[ECO \"B20\"]\n[Opening \"Sicilian defence\"]\n\n1. e4 c5 *\n");
    ::setenv("VBM_ECO_PGN", eco.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("VBM_ECO_PGN"); }
  TempFolder folder;
  std::string book = folder.File("book.cob");
  std::string pgn = folder.File("games.pgn");
  std::string eco = folder.File("eco.pgn");
};

TEST_F(BooktoolEvidence, ReadingInRangesAndMergingPartsGivesTheStatisticsFileOfOneImport) {
  const RunResult whole = RunBooktool({"import-pgn", book, pgn, "--quiet"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  ASSERT_TRUE(std::filesystem::exists(book + ".stats"));

  const std::string parted = folder.File("parted.cob");
  WriteFile(parted, "");
  const std::string cut = std::to_string(kGames.find("[Event \"c\"]"));
  std::vector<std::string> parts;
  for (const std::string& range : {"0:" + cut, cut + ":"}) {
    parts.push_back(folder.File("read" + std::to_string(parts.size()) + ".part"));
    const RunResult r = RunBooktool({"pgn-stats", parted, pgn, "--range", range, "--out", parts.back()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  const std::string merged = folder.File("merged.part");
  ASSERT_EQ(RunBooktool({"merge-parts", merged, parts[0], parts[1]}).exitCode, 0);
  const RunResult fromParts = RunBooktool({"import-pgn", parted, "--parts", merged});
  ASSERT_EQ(fromParts.exitCode, 0) << fromParts.err;
  EXPECT_EQ(ReadFile(parted), ReadFile(book));
  EXPECT_EQ(ReadFile(parted + ".stats"), ReadFile(book + ".stats"));
}

TEST_F(BooktoolEvidence, ListShowsTheColumnsAndTheOpeningOnlyWithStats) {
  const RunResult plainBefore = RunBooktool({"list", book, "--line", "e2e4 c7c5"});
  ASSERT_EQ(RunBooktool({"import-pgn", book, pgn, "--quiet"}).exitCode, 0);
  // Without --stats the list is what it would be without the statistics file.
  const std::string stats = ReadFile(book + ".stats");
  const RunResult plain = RunBooktool({"list", book, "--line", "e2e4 c7c5"});
  std::filesystem::remove(book + ".stats");
  EXPECT_EQ(RunBooktool({"list", book, "--line", "e2e4 c7c5"}).out, plain.out);
  WriteFile(book + ".stats", stats);
  EXPECT_NE(plain.out, plainBefore.out);  // the import added 2.Nf3

  const RunResult r = RunBooktool({"list", book, "--line", "e2e4 c7c5", "--stats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "B20 Sicilian defence");
  EXPECT_EQ(lines[1], std::string(14, ' ') + " |  games score  draw   elo  year  engine");
  // 2.Nf3 in three games: one won by White, two by Black; White's Elo 2400, 2500 and 2600.
  EXPECT_EQ(lines[2], "2. g1f3 | 100% |      3   33%    0%  2500  2023        ");
  EXPECT_EQ(lines[3], "---");
  // The rest is the plain list's.
  const std::vector<std::string> plainLines = plain.OutLines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            std::vector<std::string>(plainLines.begin() + 1, plainLines.end()));

  // No names file: no name and no error.
  ::setenv("VBM_ECO_PGN", folder.File("missing.pgn").c_str(), 1);
  const RunResult unnamed = RunBooktool({"list", book, "--line", "e2e4 c7c5", "--stats"});
  EXPECT_EQ(unnamed.exitCode, 0);
  EXPECT_EQ(unnamed.err, "");
  EXPECT_EQ(unnamed.OutLines().front(), lines[1]);
}

TEST_F(BooktoolEvidence, FindWeakListsTheMovesScoringBelowTheBound) {
  ASSERT_EQ(RunBooktool({"import-pgn", book, pgn, "--quiet"}).exitCode, 0);
  // 1.e4 scores 1 of 3 for White (33 %), 2...d6 0 of 1 and 1 of 2 for Black, 1.d4 half.
  const RunResult r = RunBooktool({"analyse", book, "find-weak", "--min-games", "2", "--below", "40"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" e2e4 | games 3 | score 33% | draws 0%\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("d2d4"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("d7d6"), std::string::npos) << r.out;  // 50 % for Black
  const RunResult fewer = RunBooktool({"analyse", book, "find-weak", "--min-games", "4", "--below", "40"});
  EXPECT_EQ(fewer.out.find("e2e4"), std::string::npos) << fewer.out;
  for (const char* bad : {"0", "x", "1.5"}) {
    EXPECT_EQ(RunBooktool({"analyse", book, "find-weak", "--min-games", bad}).exitCode, 2) << bad;
  }
  EXPECT_EQ(RunBooktool({"analyse", book, "find-weak", "--below", "101"}).exitCode, 2);
  EXPECT_EQ(RunBooktool({"analyse", book, "find-flag", "--below", "40"}).exitCode, 2);
}

}  // namespace
}  // namespace vbm::testing
