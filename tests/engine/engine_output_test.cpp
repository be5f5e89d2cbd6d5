// The output list: lines joined across reads, line ends, the bounds, and the engine number.
#include "engine/engine_output.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vbm {
namespace {

using Lines = std::deque<std::string>;

// Gives each piece to the reader in turn, as separate reads would arrive, and returns the list;
// the list is taken by value so a test can pass back the one it kept and see it extended.
Lines Feed(EngineOutputReader& reader, const std::vector<std::string>& pieces, Lines lines = {}) {
  for (const std::string& piece : pieces) reader.Add(piece, lines);
  return lines;
}

TEST(EngineOutputTest, PiecesBecomeLinesNewestFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    Lines shown;
    bool partial;
  };
  // The list is newest first and shows an unfinished line at once, then extends that same entry in
  // place: "info dep" becomes "info depth 6" rather than a third entry. LF and CR LF both end a
  // line, even when the CR and LF arrive in separate reads, while a CR inside a line is kept.
  // partialLine is true only when the last piece leaves a line open.
  const Case cases[] = {
      {"a line split across two reads",
       {"info depth 5\r\ninfo dep", "th 6\r\n"},
       {"info depth 6", "info depth 5"},
       false},
      {"the same with plain line feeds", {"info depth 5\ninfo dep", "th 6\n"}, {"info depth 6", "info depth 5"}, false},
      {"an unfinished last line", {"a\nb"}, {"b", "a"}, true},
      {"a CR LF split between reads", {"a\r", "\nb\r", "\n"}, {"b", "a"}, false},
      {"empty lines are not shown", {"\n\r\n\na\n\n"}, {"a"}, false},
      {"a line end alone finishes the line", {"abc", "\n"}, {"abc"}, false},
      {"a CR inside a line stays", {"a\rb\n"}, {"a\rb"}, false},
      {"one byte at a time", {"x", "y", "\r", "\n", "z", "\n"}, {"z", "xy"}, false},
  };
  for (const Case& c : cases) {
    EngineOutputReader reader;
    EXPECT_EQ(Feed(reader, c.pieces), c.shown) << c.name;
    EXPECT_EQ(reader.partialLine(), c.partial) << c.name;
  }
}

TEST(EngineOutputTest, AContinuationAfterTheListWasClearedStartsANewLine) {
  EngineOutputReader reader;
  // "info dep" is left unfinished, so the reader still holds it after the list is cleared.
  Lines lines = Feed(reader, {"old\ninfo dep"});
  lines.clear();  // a position update or a command cleared the list meanwhile
  // With the list cleared there is no entry left to extend, so the rest of the line becomes a new
  // entry, "th 6 score cp 12".
  lines = Feed(reader, {"th 6 score cp 12\nnext"}, lines);
  EXPECT_EQ(lines, (Lines{"next", "th 6 score cp 12"}));
  // The number is read from the whole line, also from its part shown before a clear.
  lines.clear();
  lines = Feed(reader, {" score cp", " 40\n"}, lines);
  EXPECT_EQ(lines, (Lines{" score cp 40"}));
  // The number is taken once the line ends, from the full text " score cp 40".
  EXPECT_EQ(reader.number(), 40);
}

// With hiding on, a line carrying currmove as a search field leaves the list, while an "info
// string" line that only mentions the word stays.
TEST(EngineOutputTest, CurrmoveLinesLeaveTheListWhenHidden) {
  const std::vector<std::string> pieces = {"info depth 9 score cp 5\ninfo depth 10 curr",
                                           "move e2e4 currmovenumber 1\n", "info string currmove in free text\n"};
  for (const bool hide : {false, true}) {
    EngineOutputReader reader;
    Lines lines;
    std::vector<std::string> completed;
    for (const std::string& piece : pieces) {
      // The callback receives every finished line, hidden or not, so hiding changes only what is
      // listed.
      reader.Add(piece, lines, hide, [&completed](std::string_view line) { completed.emplace_back(line); });
    }
    Lines shown = {"info string currmove in free text", "info depth 9 score cp 5"};
    // With hiding off, the currmove line sits between the other two in newest-first order.
    if (!hide) shown.insert(shown.begin() + 1, "info depth 10 currmove e2e4 currmovenumber 1");
    EXPECT_EQ(lines, shown) << hide;
    EXPECT_EQ(completed.size(), 3u);  // every line is still read
    EXPECT_EQ(completed[1], "info depth 10 currmove e2e4 currmovenumber 1");
  }
}

TEST(EngineOutputTest, ResetEndsAnUnfinishedLine) {
  EngineOutputReader reader;
  Lines lines = Feed(reader, {"abc"});
  // Reset forgets the open "abc": its entry stays, and "def" starts a new line instead of
  // extending it to "abcdef".
  reader.Reset();
  lines = Feed(reader, {"def\n"}, lines);
  EXPECT_EQ(lines, (Lines{"def", "abc"}));
}

TEST(EngineOutputTest, TheListAndItsLinesAreBounded) {
  EngineOutputReader reader;
  Lines lines;
  std::string flood;
  for (int i = 0; i < 2500; ++i) flood += "line " + std::to_string(i) + "\n";
  reader.Add(flood, lines);
  ASSERT_EQ(lines.size(), EngineOutputReader::kMaxLines);
  EXPECT_EQ(lines.front(), "line 2499");
  EXPECT_EQ(lines.back(), "line 1500");

  // A line that never ends grows no further than the limit, in one piece or in many.
  Lines endless;
  const std::string chunk(3000, 'x');
  // 50 pieces of 3000 bytes with no line end: the list holds a single entry, cut at
  // kMaxLineLength.
  for (int i = 0; i < 50; ++i) reader.Add(chunk, endless);
  ASSERT_EQ(endless.size(), 1u);
  EXPECT_EQ(endless.front().size(), EngineOutputReader::kMaxLineLength);
  // The y's continue the x line, which is already full, so they are dropped. The line feed ends
  // it, and "ok" becomes the newest entry in front of it.
  reader.Add(std::string(2 * EngineOutputReader::kMaxLineLength, 'y') + " score cp 5\nok\n", endless);
  EXPECT_EQ(endless.front(), "ok");
  EXPECT_EQ(endless[1].size(), EngineOutputReader::kMaxLineLength);
}

TEST(EngineOutputTest, CentipawnScoreOfALine) {
  struct Case {
    const char* line;
    std::optional<int> score;
  };
  // The score is the number after "score cp", with any run of spaces or tabs between words and an
  // optional sign. Mate scores, non-integers and a missing number give nothing, and values are
  // held to plus or minus 30999, so 99999 gives 30999.
  const Case cases[] = {
      {"info depth 20 seldepth 28 multipv 1 score cp 35 nodes 123 pv e2e4", 35},
      {"info depth 3 score cp -12 upperbound nodes 9", -12},
      {"info  depth 3\tscore  cp\t+7", 7},
      {"info depth 30 score mate 3 pv a1a8", std::nullopt},
      {"info depth 30 score mate -2", std::nullopt},
      {"info depth 20 seldepth 28 time 5", std::nullopt},  // the fifth word is a depth, not a value
      {"a b c d 42 e", std::nullopt},
      {"info score cp 99999", 30999},  // held below every mate value
      {"info score cp 31000", 30999},
      {"info score cp 30999", 30999},
      {"info score cp -123456789012345678901234567890", -30999},
      {"info score cp 12.5", std::nullopt},
      {"info score cp x12", std::nullopt},
      {"info score cp -", std::nullopt},
      {"info score cp", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // The result is a 16-bit value, so presence is compared first and the value only when both
    // sides have one.
    const std::optional<std::int16_t> got = CentipawnScore(c.line);
    EXPECT_EQ(got.has_value(), c.score.has_value()) << c.line;
    if (got && c.score) {
      EXPECT_EQ(*got, *c.score) << c.line;
    }
  }
}

TEST(EngineOutputTest, TheNumberComesFromTheNewestFinishedLineThatCarriesOne) {
  EngineOutputReader reader;
  Lines lines;
  // Add returns true when this piece set the number: both lines carry one, and the newer, 20,
  // wins.
  EXPECT_TRUE(reader.Add("info score cp 10\ninfo score cp 20\ninfo string hello\n", lines));
  EXPECT_EQ(reader.number(), 20);
  // A mate score, a line without a score and an unfinished line leave it as it is.
  EXPECT_FALSE(reader.Add("info score mate 4\nbestmove e2e4\ninfo score cp 3", lines));
  EXPECT_EQ(reader.number(), 20);
  // "0\n" finishes the open line as "info score cp 30", so the number is 30 rather than 3.
  EXPECT_TRUE(reader.Add("0\n", lines));
  EXPECT_EQ(reader.number(), 30);
}

}  // namespace
}  // namespace vbm
