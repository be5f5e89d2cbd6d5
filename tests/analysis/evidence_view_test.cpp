// The statistics beside the book as the user meets them: the list's columns, the opening's name
// and the search for book moves that score badly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_visitors.h"
#include "support/walk_test_support.h"
#include "book/book_entry.h"
#include "core/book_move_rows.h"
#include "core/opening_names.h"

namespace vbm::walktest {
namespace {

// Plays the coordinate line from the start position, hashes the position it reaches and turns the
// hash bytes into the number that statistics items are keyed by.
std::uint64_t KeyAfterLine(std::string_view line) { return KeyNumber(ComputePositionHash(PositionAfter(line)).data()); }

class EvidenceViewTest : public WalkFixture {
 protected:
  // Statistics for the positions the lines reach, in any order.
  void AddStats(std::vector<std::pair<std::string, PositionEvidence>> byLine) {
    std::vector<BookStats::Item> items;
    for (const auto& [line, e] : byLine) items.emplace_back(KeyAfterLine(line), e);
    // Orders the items by ascending key before handing them to the session, so a test may list its
    // lines in whatever order reads best.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.AddStats(items);
  }
  // Returns the first list line that begins with "1. " followed by the move (rfind at position 0
  // is a prefix test), or nullptr when no line matches.
  const std::string* LineOf(std::string_view move) const {
    for (const std::string& line : s.view().main.listLines) {
      if (line.rfind(std::string("1. ") + std::string(move), 0) == 0) return &line;
    }
    return nullptr;
  }
};

TEST_F(EvidenceViewTest, TheListShowsTheStatisticsColumnsOnlyWhenSwitchedOn) {
  AddLine("e2e4");
  AddLine("d2d4");
  s.GenerateMoves();
  // Copied before any statistics exist, as the reference for the switched-off view and for the
  // line prefixes checked below.
  const std::vector<std::string> plain = s.view().main.listLines;
  // 1.e4: 400 wins, 373 draws, 431 losses for White: (800 + 373) / 2408 = 48.7 %.
  AddStats({{"e2e4", {1204, 400, 373, 431, 2410ULL * 1100, 1100, 2024}}, {"e2e4 e7e5", {5, 5, 0, 0, 0, 0, 2000}}});
  // The lookup answers only for the position after 1.e4; every other position gets no engine text
  // and its column stays blank.
  s.SetEngineValueLookup([](const std::string&, const Hash8& position) -> std::optional<int> {
    // The engine's score after 1.e4 for Black, to move there.
    if (position == ComputePositionHash(PositionAfter("e2e4"))) return 20;
    return std::nullopt;
  });
  s.SetStatisticsShown(false);
  EXPECT_EQ(s.view().main.listLines, plain);
  EXPECT_EQ(s.view().main.statisticsHeader, "");

  s.SetStatisticsShown(true);
  ASSERT_NE(LineOf("e2e4"), nullptr);
  ASSERT_NE(LineOf("d2d4"), nullptr);
  // Worked through the columns: 1204 games; 48.7 % rounds to 49; draws 373 / 1204 = 31 %; elo 2410
  // * 1100 / 1100 = 2410; year 2024; the engine's 20 for Black prints as -0.20 from White's side.
  EXPECT_EQ(*LineOf("e2e4"), "1. e2e4 |  50% |   1204   49%   31%  2410  2024   -0.20");
  // 1.d4 has no statistics, so 39 spaces fill the columns and the line keeps the same width as a
  // line with figures.
  EXPECT_EQ(*LineOf("d2d4"), "1. d2d4 |  50% |" + std::string(39, ' '));
  EXPECT_EQ(s.view().main.statisticsHeader, std::string(14, ' ') + " |  games score  draw   elo  year  engine");
  EXPECT_EQ(s.view().main.listLines.size(), plain.size());  // a column, not a line more
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(s.view().main.listLines[i].rfind(plain[i], 0), 0u) << "the line begins as without statistics";
  }

  // One move on, the score is Black's.
  GoTo("e2e4");
  // Adds 1...e5 so the list at the position after 1.e4 has a line that its statistics can be shown
  // for.
  AddLine("e2e4 e7e5");
  GoTo("e2e4");
  s.GenerateMoves();
  const std::string* e5 = nullptr;
  for (const std::string& line : s.view().main.listLines) {
    if (line.rfind("1. e7e5", 0) == 0) e5 = &line;
  }
  ASSERT_NE(e5, nullptr);
  // Black lost all 5 games, so Black's score is 0 %; the elo column is blank because the
  // statistics count no rated games, and no engine value follows the year.
  EXPECT_NE(e5->find("|      5    0%    0%        2000"), std::string::npos) << *e5;
}

TEST_F(EvidenceViewTest, ScoresPercentagesAndEngineTextsRound) {
  struct Case {
    PositionEvidence e;
    bool white;
    std::optional<int> score, draws;
  };
  // The draw share is taken over known results, not games: in the last case 1 draw of 4 known
  // results gives 25, not 1 of 8. Black's 17 is (0 * 2 + 1) / 6 = 16.7 rounded.
  const Case cases[] = {
      {{3, 1, 1, 1, 0, 0, 0}, true, 50, 33},
      {{3, 2, 1, 0, 0, 0, 0}, false, 17, 33},
      {{8, 1, 0, 0, 0, 0, 0}, true, 100, 0},  // unknown results count as games, not in the score
      {{2, 0, 0, 0, 0, 0, 0}, true, std::nullopt, std::nullopt},
      {{8, 1, 1, 2, 0, 0, 0}, true, 38, 25},  // 37.5 to the even 38
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoverScorePercent(c.e, c.white), c.score) << c.e.games << " " << c.white;
    EXPECT_EQ(DrawPercent(c.e), c.draws) << c.e.games;
  }
  // Centipawns print as pawns with a sign, and zero counts as plus; 32000 minus n prints as #n,
  // and its negation prints as #-n.
  EXPECT_EQ(EngineValueText(31), "+0.31");
  EXPECT_EQ(EngineValueText(-120), "-1.20");
  EXPECT_EQ(EngineValueText(0), "+0.00");
  EXPECT_EQ(EngineValueText(32000 - 5), "#5");
  EXPECT_EQ(EngineValueText(-(32000 - 3)), "#-3");
}

// The brace note spans lines and holds an ECO tag that must not be read as one; the C60 moves
// break across a line; Z99 plays an illegal second move. Only three names remain.
constexpr const char* kEco =
    "{\nA note that spans\nlines [ECO \"X\"]\n}\n\n"
    "[ECO \"B20\"]\n[Opening \"Sicilian defence\"]\n\n1. e4 c5 *\n\n"
    "[ECO \"D02\"]\n[Opening \"Queen's pawn game\"]\n\n1. d4 d5 2. Nf3 *\n\n"
    "[ECO \"C60\"]\n[Opening \"Ruy Lopez (Spanish opening)\"]\n[Variation \"Cozio defence\"]\n\n"
    "1. e4 e5 2. Nf3 Nc6 3. Bb5\nNge7 *\n\n"
    "[ECO \"Z99\"]\n[Opening \"Not a line\"]\n\n1. e4 e4 *\n";

TEST_F(EvidenceViewTest, TheOpeningIsNamedByPositionSoATransposedLineIsNamedToo) {
  const OpeningNames names = OpeningNames::Parse(kEco);
  EXPECT_EQ(names.size(), 3u);
  s.SetOpeningNames(std::make_shared<const OpeningNames>(names));
  struct Case {
    const char* line;
    const char* name;
  };
  // A name belongs only to the position at the end of its ECO line, so 1.e4 e5, which is passed on
  // the way to C60, gets none; when a Variation tag is present it follows the opening after a
  // colon.
  const Case cases[] = {
      {"", ""},
      {"e2e4 c7c5", "B20 Sicilian defence"},
      {"g1f3 d7d5 d2d4", "D02 Queen's pawn game"},            // 1.Nf3 d5 2.d4: the same position
      {"g1f3 d7d5 d2d4 a7a6 h2h3", "D02 Queen's pawn game"},  // the last named position of the line
      {"e2e4 e7e5 g1f3 b8c6 f1b5 g8e7", "C60 Ruy Lopez (Spanish opening): Cozio defence"},
      {"e2e4 e7e5", ""},
  };
  for (const Case& c : cases) {
    ToStart();
    // The empty line stays at the start position, where no name applies.
    if (*c.line != '\0') GoTo(c.line);
    s.GenerateMoves();
    EXPECT_EQ(s.view().main.openingName, c.name) << c.line;
  }
  // No file: no name and no message.
  EXPECT_EQ(OpeningNames::Read("/nonexistent/eco.pgn"), nullptr);
  // Clearing the names must blank the field and must not produce a message.
  s.SetOpeningNames(nullptr);
  s.GenerateMoves();
  EXPECT_EQ(s.view().main.openingName, "");
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(EvidenceViewTest, WeakMovesAreThoseWithEnoughGamesScoringBelowTheBound) {
  struct Case {
    PositionEvidence e;
    bool white;
    int minGames, below;
    bool weak;
  };
  // White's score with 2/2/6 is (4 + 2) / 20 = 30 %; Black's is (12 + 2) / 20 = 70 %. A bound is
  // strictly below and a game count is at least minGames; with no known result a move is never
  // weak.
  const Case cases[] = {
      {{10, 2, 2, 6, 0, 0, 0}, true, 10, 40, true},    // 30 %
      {{10, 2, 2, 6, 0, 0, 0}, true, 11, 40, false},   // too few games
      {{10, 2, 2, 6, 0, 0, 0}, false, 10, 40, false},  // Black's 70 %
      {{10, 3, 2, 5, 0, 0, 0}, true, 1, 40, false},    // exactly 40 % is not below
      {{10, 0, 0, 0, 0, 0, 0}, true, 1, 100, false},   // no known result
      {{4, 0, 1, 3, 0, 0, 0}, true, 1, 13, true},      // 12.5 %
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWeakMove(c.e, c.white, c.minGames, c.below), c.weak)
        << c.e.whiteWins << "/" << c.e.draws << "/" << c.e.blackWins << " " << c.white << " " << c.minGames << " "
        << c.below;
  }

  AddLine("e2e4 e7e5");
  AddLine("e2e4 c7c5");
  AddLine("d2d4");
  // 1.e4 scores (20 + 5) / 40 = 62.5 % for White, so it is not listed; 1...e5 gives Black (4 + 2)
  // / 24 = 25 % with 2 / 12 = 17 % draws; 1.d4 gives (12 + 6) / 60 = 30 % with 6 / 30 = 20 %
  // draws.
  AddStats({{"e2e4", {20, 10, 5, 5, 0, 0, 0}},
            {"e2e4 e7e5", {12, 8, 2, 2, 0, 0, 0}},  // 25 % for Black
            {"e2e4 c7c5", {3, 3, 0, 0, 0, 0, 0}},   // 0 %, but 3 games
            {"d2d4", {30, 6, 6, 18, 0, 0, 0}}});    // 30 % for White
  AnalysisRequest request;
  request.operation = AnalysisOperation::kFindWeakMoves;
  request.minGames = 10;
  request.belowPercent = 40;
  const std::string text = Execute(request);
  EXPECT_NE(text.find("e2e4 e7e5 | games 12 | score 25% | draws 17%\n"), std::string::npos) << text;
  // A move from the start position is reported with a leading space, so the search includes it.
  EXPECT_NE(text.find(" d2d4 | games 30 | score 30% | draws 20%\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("c7c5"), std::string::npos) << text;
  EXPECT_EQ(text.find("| games 20"), std::string::npos) << text;
}

}  // namespace
}  // namespace vbm::walktest
