// Engine lines read for the audit and the summary beside the board: the fields of "info" lines,
// the final score of a search, and that score as a book value.
#include "engine/uci_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vbm {
namespace {

UciScore Cp(std::int32_t n, ScoreBound bound = ScoreBound::kExact) { return {ScoreKind::kCentipawns, n, bound}; }
UciScore Mate(std::int32_t n, ScoreBound bound = ScoreBound::kExact) { return {ScoreKind::kMate, n, bound}; }

TEST(UciInfo, FieldsOfAFullLine) {
  const auto info = ParseInfoLine(
      "info depth 20 seldepth 28 multipv 1 score cp 31 lowerbound nodes 123456 nps 987654 hashfull 3 tbhits 0 "
      "time 125 pv e2e4 e7e5 g1f3");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->depth, 20);
  EXPECT_EQ(info->score, Cp(31, ScoreBound::kLower));
  EXPECT_EQ(info->nodes, 123456u);
  EXPECT_EQ(info->nps, 987654u);
  EXPECT_EQ(info->multipv, 1);
  EXPECT_FALSE(info->currmove);
  EXPECT_EQ(info->pv, (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
}

TEST(UciInfo, ScoresAndOddFields) {
  struct Case {
    const char* line;
    UciScore score;
  };
  const Case cases[] = {
      {"info depth 3 score cp -45", Cp(-45)},
      {"info score mate 5", Mate(5)},
      {"info score mate -2 upperbound nodes 10", Mate(-2, ScoreBound::kUpper)},
      {"info score mate 0", Mate(0)},
      {"info\tdepth 1\tscore  cp +12", Cp(12)},
      {"info score cp 99999999999999999999999", Cp(1'000'000)},  // clamped, not wrapped
      // Garbage leaves the score missing.
      {"info score cp", {}},
      {"info score cp abc", {}},
      {"info score centipawns 30", {}},
      {"info score", {}},
      {"info depth 5 string score cp 40", {}},  // free text after "string"
  };
  for (const Case& c : cases) {
    const auto info = ParseInfoLine(c.line);
    ASSERT_TRUE(info) << c.line;
    EXPECT_EQ(info->score, c.score) << c.line;
  }
  for (const char* notInfo : {"", "bestmove e2e4", "information score cp 3", "id name X", " "}) {
    EXPECT_FALSE(ParseInfoLine(notInfo)) << notInfo;
  }
  const auto odd = ParseInfoLine("info depth x nodes -5 nps 12a currmove e2e4 currmovenumber 1");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->depth);
  EXPECT_FALSE(odd->nodes);
  EXPECT_FALSE(odd->nps);
  EXPECT_TRUE(odd->currmove);
}

TEST(UciInfo, BookValueIsFromTheMoversSideWithNearerMatesWorthMore) {
  struct Case {
    UciScore score;
    std::int16_t value;
  };
  const Case cases[] = {
      {Cp(31), -31},  // the side to move is better: the move that led here was worse for its maker
      {Cp(-120), 120},
      {Cp(0), 0},
      {Mate(1), -31999},  // the side to move mates: the move walked into a mate
      {Mate(5), -31995},
      {Mate(-1), 31999},  // the side to move is mated: the move mates
      {Mate(-7), 31993},
      {Mate(0), 32000},  // checkmate on the board
      // Centipawns stay below every mate, however large; a mate further than 1000 moves counts as
      // 1000 moves, still above every centipawn value.
      {Cp(30999), -30999},
      {Cp(31000), -30999},
      {Cp(40000), -30999},
      {Cp(-40000), 30999},
      {Cp(-32768), 30999},
      {Cp(99'999'999), -30999},
      {Cp(-1'000'000), 30999},
      {Mate(1000), -31000},
      {Mate(-1001), 31000},
      {Mate(1'000'000), -31000},
      {Cp(15, ScoreBound::kLower), -15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BookValueOfScore(c.score), c.value) << static_cast<int>(c.score.kind) << " " << c.score.amount;
  }
  EXPECT_GT(BookValueOfScore(Mate(-2)), BookValueOfScore(Mate(-3)));
  EXPECT_GT(BookValueOfScore(Mate(-40)), BookValueOfScore(Cp(-3000)));
  // Every mate for the mover ranks above every centipawn value, every mate against it below.
  for (std::int32_t cp : {0, 1, -1, 30999, -30999, 31000, -31000, 32767, -32768, 99'999'999, -99'999'999}) {
    for (std::int32_t n : {1, 2, 999, 1000, 1001, 32000, 1'000'000}) {
      EXPECT_GT(BookValueOfScore(Mate(-n)), BookValueOfScore(Cp(cp))) << n << " " << cp;
      EXPECT_LT(BookValueOfScore(Mate(n)), BookValueOfScore(Cp(cp))) << n << " " << cp;
    }
  }
}

// Lines of one search fed in order: the final score, or none.
std::optional<UciScore> FinalScore(const std::vector<std::string>& lines, bool* finished = nullptr) {
  SearchReader reader;
  for (const std::string& line : lines) reader.Line(line);
  if (finished != nullptr) *finished = reader.finished();
  return reader.finalScore();
}

TEST(UciInfo, TheSearchEndsWithTheLastScoreBeforeBestmove) {
  bool finished = false;
  EXPECT_EQ(FinalScore({"info depth 1 score cp 10 pv e2e4", "info depth 2 currmove d2d4 currmovenumber 2",
                        "info depth 2 score cp 25 pv d2d4", "info string thinking", "bestmove d2d4 ponder d7d5",
                        "info depth 3 score cp 99"},
                       &finished),
            Cp(25));
  EXPECT_TRUE(finished);
  // A second principal variation does not count; a bound does.
  EXPECT_EQ(FinalScore({"info depth 4 multipv 1 score cp 5", "info depth 4 multipv 2 score cp -70", "bestmove a2a3"}),
            Cp(5));
  EXPECT_EQ(FinalScore({"info depth 4 score mate 3", "info depth 5 score cp 900 lowerbound", "bestmove a2a3"}),
            Cp(900, ScoreBound::kLower));
  // No score at all, or garbage only: nothing, also when the search ended.
  EXPECT_FALSE(FinalScore({"info depth 1 nodes 20", "info score cp x", "bestmove e2e4"}, &finished));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(FinalScore({"\x01\xff garbage", "bestmove"}));
  // Not ended without bestmove.
  EXPECT_EQ(FinalScore({"info score cp 3"}, &finished), Cp(3));
  EXPECT_FALSE(finished);
}

TEST(UciInfo, LinesAreSplitWhereverThePiecesEnd) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  const auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
  for (const char* piece : {"info de", "pth 1\r", "\ninfo depth 2\n\nbestmo", "ve e2e4\r\n"})
    splitter.Add(piece, collect);
  EXPECT_EQ(lines, (std::vector<std::string>{"info depth 1", "info depth 2", "", "bestmove e2e4"}));

  lines.clear();
  splitter.Add(std::string(3 * LineSplitter::kMaxLineLength, 'x'), collect);
  splitter.Add(std::string(LineSplitter::kMaxLineLength, 'y') + "\nreadyok\n", collect);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(LineSplitter::kMaxLineLength, 'x'));
  EXPECT_EQ(lines[1], "readyok");
}

}  // namespace
}  // namespace vbm
