// Positions reached by a few games keep compact records, and full ones once a number outgrows
// them: every form must give the sums a plain accumulation of the games gives, in memory, added
// up from buffers read apart and through runs written out.
#include "import/pgn/pgn_compact_record.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "book/book_entry.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_spill.h"

namespace vbm {
namespace {

struct GameAtPosition {
  int result = kDraw;
  int moverElo = 0;  // from the tags, 0 when unknown
  int opponentElo = 0;
  int year = 0;
  std::vector<double> evaluations;  // pawns
};

// What the games add up to, field by field, as a full record keeps them.
PgnStatistics Accumulated(const std::vector<GameAtPosition>& games) {
  PgnStatistics s;
  for (const GameAtPosition& g : games) {
    s.resultCounts[static_cast<std::size_t>(g.result)] += 1;
    s.expectedScoreSum.Add(ExpectedScore(g.opponentElo - g.moverElo));
    if (g.moverElo > 0) {
      s.eloSum += g.moverElo;
      s.eloCount += 1;
    }
    if (g.year > s.latestYear) s.latestYear = static_cast<std::uint16_t>(g.year);
    for (const double v : g.evaluations) s.valueSum.Add(v * 100);
    s.valueCount += static_cast<std::int32_t>(g.evaluations.size());
  }
  return s;
}

void Record(PgnBuffer& buffer, const Hash8& key, const GameAtPosition& g) {
  const PgnBuffer::Place place =
      buffer.RecordGame(key, g.result, ExpectationOf(g.moverElo, g.opponentElo), {g.moverElo, g.year});
  for (const double v : g.evaluations) buffer.AddEvaluation(place, v);
}

struct Case {
  std::string name;
  std::vector<GameAtPosition> games;
};

// `count` games at one position, results (of `results` kinds) and Elo varying from game to game.
std::vector<GameAtPosition> Games(int count, int elo, int year, std::vector<double> evaluations, int results = 4) {
  std::vector<GameAtPosition> games;
  for (int i = 0; i < count; ++i) {
    games.push_back({i % results, elo == 0 ? 0 : elo - i % 7, 2000 + (i * 37) % 850, year, evaluations});
  }
  return games;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"once, Elo, year and an evaluation", Games(1, 2400, 2021, {0.31})},
      {"once, a year beyond the packed bits", Games(1, 2400, 65535, {})},
      {"once, an Elo beyond the packed bits", Games(1, 32767, 1990, {-12.5})},
      {"twice", Games(2, 2100, 1999, {-0.07})},
      {"twice, nothing known", Games(2, 0, 0, {})},
      {"255 wins, no Elo: the most a compact count holds", Games(255, 0, 2024, {}, 1)},
      {"256 wins, no Elo: the count goes full", Games(256, 0, 2024, {}, 1)},
      {"255 games with evaluations", Games(255, 2800, 2024, {0.5})},
      {"256 games with evaluations", Games(256, 2800, 2024, {0.5})},
      {"600 games", Games(600, 1500, 1850, {-1.25})},
      {"255 evaluations in fewer games", Games(85, 2000, 2000, {0.1, -0.2, 0.3})},
      {"256 evaluations in fewer games", Games(128, 2000, 2000, {0.1, -0.2})},
      {"extreme evaluations", Games(3, 1200, 1, {1e9, -1e9, 0.1234, -0.0})},
  };
  // Extreme Elo: the tags' 16-bit values both ways, the largest Elo sum 255 games give.
  Case extremes{"extreme Elo both ways", {}};
  for (int i = 0; i < 255; ++i) {
    extremes.games.push_back({i % 4, i % 2 ? 32767 : 1, i % 2 ? -32768 : 32767, 65535 - i, {}});
  }
  cases.push_back(extremes);
  return cases;
}

Hash8 KeyOf(std::size_t n) { return EntryKeyOfNumber((n + 1) * 0x9E3779B97F4A7C15ULL); }

// The records a buffer holds, drained (its runs included) by key.
std::map<Hash8, PgnPositionRecord> DrainedRecords(PgnBuffer& buffer) {
  std::map<Hash8, PgnPositionRecord> records;
  std::string error;
  EXPECT_TRUE(DrainAll(
      buffer, [&](const PgnPositionRecord& r) { records[r.key] = r; }, error))
      << error;
  return records;
}

TEST(PgnCompactRecordTest, EveryFormGivesTheSumsOfThePlainAccumulation) {
  const std::vector<Case> cases = Cases();
  PgnBuffer whole;      // every game in one buffer, in game order across the positions
  PgnBuffer halves[2];  // the games of each position split between two buffers, added up
  PgnBuffer spilled;    // written out to runs now and then
  std::size_t recorded = 0;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (std::size_t g = 0; g < cases[c].games.size(); ++g) {
      Record(whole, KeyOf(c), cases[c].games[g]);
      Record(halves[g % 2], KeyOf(c), cases[c].games[g]);
      Record(spilled, KeyOf(c), cases[c].games[g]);
      if (++recorded % 97 == 0) {
        std::string error;
        ASSERT_TRUE(SpillBuffer(spilled, nullptr, std::string(), 0, error)) << error;
      }
    }
  }
  halves[0].Add(halves[1]);
  ASSERT_TRUE(spilled.spilled());
  const std::map<Hash8, PgnPositionRecord> fromRuns = DrainedRecords(spilled);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].name);
    PgnPositionRecord expected;
    static_cast<PgnStatistics&>(expected) = Accumulated(cases[c].games);
    expected.key = KeyOf(c);
    EXPECT_EQ(whole.Find(KeyOf(c)), expected);
    EXPECT_EQ(halves[0].Find(KeyOf(c)), expected);
    const auto run = fromRuns.find(KeyOf(c));
    ASSERT_NE(run, fromRuns.end());
    EXPECT_EQ(run->second, expected);
  }
}

// The compact form holds exactly what fits it and refuses the rest.
TEST(PgnCompactRecordTest, CompactFormRoundTripsWhatFitsAndRefusesTheRest) {
  PgnStatistics fits = Accumulated(Games(255, 32767, 65535, {-3.75}));
  fits.eloSum = (std::int64_t{1} << 24) - 1;
  CompactStatistics c{};
  ASSERT_TRUE(Compact(fits, c));
  EXPECT_EQ(Expanded(c), fits);

  struct Refused {
    const char* name;
    void (*change)(PgnStatistics&);
  };
  const Refused refused[] = {
      {"a count of 256", [](PgnStatistics& s) { s.resultCounts[kBlackWon] = 256; }},
      {"a negative count", [](PgnStatistics& s) { s.valueCount = -1; }},
      {"256 Elo values", [](PgnStatistics& s) { s.eloCount = 256; }},
      {"an Elo sum of 2^24", [](PgnStatistics& s) { s.eloSum = std::int64_t{1} << 24; }},
      {"a negative Elo sum", [](PgnStatistics& s) { s.eloSum = -1; }},
      {"an expectation sum of 256 games", [](PgnStatistics& s) { s.expectedScoreSum.Add(256.0); }},
      {"a negative expectation sum", [](PgnStatistics& s) { s.expectedScoreSum = ScoreSum::Of(-1e-9); }},
      {"a search depth", [](PgnStatistics& s) { s.searchDepth = 1; }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    PgnStatistics s = Accumulated(Games(3, 2000, 2000, {0.25}));
    r.change(s);
    EXPECT_FALSE(Compact(s, c));
  }
}

}  // namespace
}  // namespace vbm
