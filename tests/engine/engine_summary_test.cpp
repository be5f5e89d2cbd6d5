// The summary line above the engine's output: depth, score from White's side in pawns, speed and
// the principal variation in SAN, each from the newest line that gives it.
#include "engine/engine_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/position_helpers.h"

namespace vbm {
namespace {

TEST(EngineSummary, ScoresFromWhitesSide) {
  struct Case {
    UciScore score;
    int sideToMove;
    const char* text;
  };
  const Case cases[] = {
      {{ScoreKind::kCentipawns, 31}, kWhite, "+0.31"},
      {{ScoreKind::kCentipawns, 31}, kBlack, "-0.31"},
      {{ScoreKind::kCentipawns, -120}, kWhite, "-1.20"},
      {{ScoreKind::kCentipawns, -5}, kBlack, "+0.05"},
      {{ScoreKind::kCentipawns, 0}, kBlack, "0.00"},
      {{ScoreKind::kCentipawns, 1234}, kWhite, "+12.34"},
      {{ScoreKind::kMate, 5}, kWhite, "#5"},
      {{ScoreKind::kMate, 5}, kBlack, "#-5"},
      {{ScoreKind::kMate, -2}, kBlack, "#2"},
  };
  for (const Case& c : cases) EXPECT_EQ(WhiteScoreText(c.score, c.sideToMove), c.text) << c.text;
}

TEST(EngineSummary, TheNewestLinesOfThePositionSent) {
  EngineSummary summary;
  summary.Reset(test::PositionAfter("e2e4"));
  EXPECT_EQ(summary.Text(), "");
  for (const char* line : {
           "info depth 12 seldepth 15 multipv 1 score cp 28 nodes 5000 nps 7000 pv e7e5 g1f3",
           "info depth 13 currmove c7c5 currmovenumber 2",
           "info depth 13 multipv 2 score cp -90 pv a7a6",
           "info depth 13 seldepth 18 multipv 1 score cp -35 upperbound nodes 90000 nps 1234567 pv c7c5 g1f3 d7d6 "
           "d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 f1e2",
           "info string NNUE evaluation",
       }) {
    summary.Line(line);
  }
  // Black to move: the engine's -0.35 is +0.35 for White. Eight moves of the variation.
  EXPECT_EQ(summary.Text(), "depth 13  +0.35  1235 kN/s  1...c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3");

  // A variation that stops making sense is cut there; a mate; castling written e1g1.
  summary.Reset(test::FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  summary.Line("info depth 3 score mate 2 nps 900 pv e1g1 e8c8 a1a9 h1h2");
  EXPECT_EQ(summary.Text(), "depth 3  #2  900 N/s  1.O-O O-O-O");
  summary.Reset(test::Start());
  EXPECT_EQ(summary.Text(), "");
}

// A fail high or low often names only its first move: the full variation before it stays, until a
// line with an exact score (or a bound line with as long a variation) replaces it.
TEST(EngineSummary, ABoundLineDoesNotCutTheVariationShort) {
  EngineSummary summary;
  summary.Reset(test::Start());
  const char* const full = "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6";
  struct Step {
    const char* line;
    const char* text;
  };
  const Step steps[] = {
      {"info depth 20 score cp 31 pv e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1", "depth 20  +0.31  "},
      {"info depth 21 score cp 45 lowerbound pv e2e4", "depth 21  +0.45  "},
      {"info depth 21 score cp 20 upperbound pv e2e4 c7c5", "depth 21  +0.20  "},
      {"info depth 21 score cp 33 pv d2d4 d7d5", "depth 21  +0.33  1.d4 d5"},
  };
  for (const Step& step : steps) {
    summary.Line(step.line);
    const std::string expected = std::string(step.text) + (std::string(step.text).back() == ' ' ? full : "");
    EXPECT_EQ(summary.Text(), expected) << step.line;
  }
}

}  // namespace
}  // namespace vbm
