// PGN reading: games into the statistics buffer, results, evaluations and depths, the ply limit,
// comments and variations, set-up games, new book entries and the streaming line reader.
#include "import/pgn/pgn_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "import/pgn/pgn_line_reader.h"
#include "chess/san.h"
#include "import/pgn/pgn_test_support.h"
#include "support/string_sources.h"

namespace vbm::walktest {
namespace {

using Counts4 = std::array<std::int32_t, 4>;

class PgnReaderTest : public PgnFixture {};

TEST_F(PgnReaderTest, ResultComesFromTagAndMovetextTheSmallerCodeWinning) {
  struct Case {
    const char* tags;
    const char* movetext;
    Counts4 counts;
  };
  const Case cases[] = {
      {"[Result \"1-0\"]", "1. e4 e5 0-1", {1, 0, 0, 0}}, {"[Result \"0-1\"]", "1. e4 e5 1-0", {1, 0, 0, 0}},
      {"[Result \"*\"]", "1. e4 e5 *", {0, 0, 0, 1}},     {"[Site \"x\"]", "1. e4 e5", {0, 0, 0, 1}},
      {"[Site \"x\"]", "1. e4 e5 1/2-1/2", {0, 0, 1, 0}}, {"[Result \"1/2-1/2\"]", "1. e4 e5", {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tags) + " / " + c.movetext);
    buffer.Reset();
    Read(Game(c.tags, c.movetext));
    EXPECT_EQ(Counts("e2e4 e7e5"), c.counts);
  }
  // A game whose first tag line is its Result tag is counted under that result too.
  buffer.Reset();
  Read("[Result \"0-1\"]\n[Event \"x\"]\n\n1. d4 d5\n\n");
  EXPECT_EQ(Counts("d2d4"), (Counts4{0, 1, 0, 0}));
}

TEST_F(PgnReaderTest, EveryPositionOfTheMainLineGetsItsRecordAndTranspositionsShareOne) {
  const PgnReadReport r =
      Read(Game("[Result \"1-0\"]", "1. Nf3 d5 2. d4 1-0") + Game("[Result \"0-1\"]", "1. d4 d5 2. Nf3 0-1"));
  EXPECT_EQ(r.games, 2);
  EXPECT_EQ(Counts("g1f3"), (Counts4{1, 0, 0, 0}));
  EXPECT_EQ(Counts("d2d4 d7d5"), (Counts4{0, 1, 0, 0}));
  EXPECT_EQ(Counts("g1f3 d7d5 d2d4"), (Counts4{1, 1, 0, 0})) << "both move orders reach one record";
  EXPECT_EQ(buffer.size(), 5);
  EXPECT_EQ(RecordAfter(""), std::nullopt) << "the start position itself has no record";
}

TEST_F(PgnReaderTest, ExpectedScoreOfTheMoverFromTheEloTags) {
  Read(Game("[WhiteElo \"2400\"]\n[BlackElo \"2000\"]", "1. e4 e5") +
       Game("[WhiteElo \"x\"]\n[BlackElo \"\"]", "1. e4 c5"));
  // 1 / (1 + 10^(-400/400)) for White at +400; the second game falls back to 2000 against 2000.
  EXPECT_NEAR(RecordAfter("e2e4")->expectedScoreSum.value(), 10.0 / 11.0 + 0.5, 1e-12);
  EXPECT_NEAR(RecordAfter("e2e4 e7e5")->expectedScoreSum.value(), 1.0 / 11.0, 1e-12);
  // Out-of-range tags are clamped to the 16-bit range, not wrapped round.
  buffer.Reset();
  PgnReadOptions o;
  o.defaultElo = 0;
  Read(Game("[WhiteElo \"99999\"]\n[BlackElo \"32767\"]", "1. e4"), o);
  EXPECT_NEAR(RecordAfter("e2e4")->expectedScoreSum.value(), 0.5, 1e-12);
}

TEST_F(PgnReaderTest, EvaluationsAndDepthsFromComments) {
  PgnReadOptions deepest;
  deepest.deepestOnly = true;
  Read(Game("", "1. e4 {+0.31/14} e5 {book (1... c5 2. Nf3) -0.12/9} 2. Nf3 {( 0.50 ) +1.5} Nc6"), deepest);
  const std::optional<PgnPositionRecord> e4 = RecordAfter("e2e4");
  EXPECT_DOUBLE_EQ(e4->valueSum.value(), 31);
  EXPECT_EQ(e4->valueCount, 1);
  EXPECT_EQ(e4->searchDepth, 14);
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4 e7e5")->valueSum.value(), -12) << "the number after the bracketed line counts";
  EXPECT_EQ(RecordAfter("e2e4 e7e5")->searchDepth, 9);
  // A number right after "(" is not an evaluation; the one after ")" is.
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4 e7e5 g1f3")->valueSum.value(), 150);
  EXPECT_EQ(RecordAfter("e2e4 e7e5 g1f3")->valueCount, 1);
  EXPECT_EQ(RecordAfter("e2e4 e7e5 g1f3 b8c6")->valueCount, 0);
  // Moves inside the comment were not played: c5 after e4 has no record.
  EXPECT_EQ(RecordAfter("e2e4 c7c5"), std::nullopt);
}

TEST_F(PgnReaderTest, DeepestOnlyKeepsTheEvaluationsOfTheDeepestSearchWhateverTheOrder) {
  PgnReadOptions deepest;
  deepest.deepestOnly = true;
  Read(Game("", "1. e4 {+0.30/10}") + Game("", "1. e4 {+0.50/8}") + Game("", "1. e4 {+M5/6}") +
           Game("", "1. e4 {-0.20/12}") + Game("[Result \"1-0\"]", "1. d4 {+0.10/20} 1/2-1/2 {+0.40/300}"),
       deepest);
  const std::optional<PgnPositionRecord> e4 = RecordAfter("e2e4");
  EXPECT_DOUBLE_EQ(e4->valueSum.value(), -20) << "depth 12 is the deepest: the shallower ones go, read before or after";
  EXPECT_EQ(e4->valueCount, 1);
  EXPECT_EQ(e4->searchDepth, 12);
  // A result inside the text (1 / 2-1 / 2) reads a depth of 2 with no evaluation in front, which
  // changes nothing here. Depth 300 is clamped to 255 and drops the evaluation of depth 20.
  const std::optional<PgnPositionRecord> d4 = RecordAfter("d2d4");
  EXPECT_DOUBLE_EQ(d4->valueSum.value(), 40);
  EXPECT_EQ(d4->valueCount, 1);
  EXPECT_EQ(d4->searchDepth, 255);
  // The same games in the other order give the same records.
  const PgnBuffer forwards = buffer;
  buffer.Reset();
  Read(Game("[Result \"1-0\"]", "1. d4 {+0.10/20} 1/2-1/2 {+0.40/300}") + Game("", "1. e4 {-0.20/12}") +
           Game("", "1. e4 {+M5/6}") + Game("", "1. e4 {+0.50/8}") + Game("", "1. e4 {+0.30/10}"),
       deepest);
  ExpectSameBuffers(forwards, buffer);

  // Without deepestOnly every evaluation counts and no depth is kept.
  buffer.Reset();
  Read(Game("", "1. e4 {+0.30/10}") + Game("", "1. e4 {+0.50/8}"));
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4")->valueSum.value(), 80);
  EXPECT_EQ(RecordAfter("e2e4")->searchDepth, 0);
}

TEST_F(PgnReaderTest, MaxPliesKeepsTheEvaluationAfterTheLastMoveAndNothingLater) {
  PgnReadOptions o;
  o.maxPlies = 2;
  const PgnReadReport r = Read(Game("", "1. e4 {+0.10/5} e5 {+0.20/6} 2. Nf3 {+0.30/7} Nc6"), o);
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4 e7e5")->valueSum.value(), 20);
  EXPECT_EQ(RecordAfter("e2e4 g1f3"), std::nullopt);
  EXPECT_EQ(RecordAfter("e2e4 e7e5 g1f3"), std::nullopt);
  EXPECT_EQ(buffer.size(), 2);
  EXPECT_EQ(r.cutShort, 0) << "the ply limit is no fault of the game";
}

TEST_F(PgnReaderTest, VariationsAreSkippedWholeAndCommentsChangeNothing) {
  Read(Game("", "1. e4 (1. d4 {(} d5 (1... Nf6 2. c4) 0.77 2. c4) {+0.40/9} e5 ( 1... c5 ) -0.25 2. Nf3"));
  EXPECT_EQ(RecordAfter("d2d4"), std::nullopt);
  EXPECT_EQ(RecordAfter("e2e4 c7c5"), std::nullopt);
  EXPECT_NE(RecordAfter("e2e4 e7e5 g1f3"), std::nullopt) << "the main line goes on after the variations";
  EXPECT_EQ(buffer.size(), 3);
  // 0.77 after the inner ")" is inside the variation: no evaluation. The comment after the
  // variation, and the number right after a closing ")", are.
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4")->valueSum.value(), 40);
  EXPECT_EQ(RecordAfter("e2e4")->valueCount, 1);
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4 e7e5")->valueSum.value(), -25);
}

TEST_F(PgnReaderTest, EvaluationsBeforeTheFirstRecordedMoveAreDropped) {
  Read(Game("", "1. {+9.99/30} e4 {+0.50/5}"));
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4")->valueSum.value(), 50);
  EXPECT_EQ(RecordAfter("e2e4")->valueCount, 1);
}

TEST_F(PgnReaderTest, SanTokensOfTheMainLine) {
  struct Case {
    const char* movetext;
    const char* line;  // the game line the last move must reach
  };
  const Case cases[] = {
      {"1. e4! e5?! 2. Nf3!! Nc6?? 3. Bb5!? a6", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
      {"1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5+", "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5"},
      {"1. d4 e5 2. Nd2 Nf6 3. Ngf3 e4 4. e3 exf3 5. Ndxf3", "d2d4 e7e5 b1d2 g8f6 g1f3 e5e4 e2e3 e4f3 d2f3"},
      {"1. a4 a5 2. Ra3 h5 3. h4 Rh6 4. Rh3 Rha6 5. R3a2", "a2a4 a7a5 a1a3 h7h5 h2h4 h8h6 h1h3 h6a6 a3a2"},
      {"1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O Nf6 5. d3 O-O", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movetext);
    buffer.Reset();
    const PgnReadReport r = Read(Game("", c.movetext));
    EXPECT_EQ(r.cutShort, 0);
    EXPECT_NE(RecordAfter(c.line), std::nullopt);
  }
}

TEST_F(PgnReaderTest, FileRankAndSquareQualifiersAndThePinFilter) {
  struct Case {
    const char* fen;
    const char* token;
    const char* move;  // coordinate text, or "" when the token names no playable move
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Ncd2", ""},
      {"4k3/4R3/8/8/8/8/8/4RK2 w - - 0 1", "R1e2", "e1e2"},
      {"4k3/4R3/8/8/8/8/8/4RK2 w - - 0 1", "R7e2", "e7e2"},
      {"4k3/4R3/8/8/8/8/8/4RK2 w - - 0 1", "R2e2", ""},
      {"k7/4R3/8/8/8/8/8/R5K1 w - - 0 1", "R1a2", "a1a2"},
      {"k7/4R3/8/8/8/8/8/R5K1 w - - 0 1", "R7a7", "e7a7"},
      {"k7/8/8/8/7Q/8/8/Q5K1 w - - 0 1", "Qh4e1", "h4e1"},
      {"k7/8/8/8/7Q/8/8/Q5K1 w - - 0 1", "Qa1e1", "a1e1"},
      // The knight on d2 is pinned by the bishop on a5: Nf3 comes from h2.
      {"4k3/8/8/b7/8/8/3N3N/4K3 w - - 0 1", "Nf3", "h2f3"},
      // The rook on e2 is pinned by the rook on e8 but moves along the pin line.
      {"4r1k1/8/8/8/8/8/4R3/R3K3 w - - 0 1", "Re5", "e2e5"},
      {"4r1k1/8/8/8/8/8/4R3/R3K3 w - - 0 1", "Re8", "e2e8"},
      // ... and not off it; the a-rook cannot reach d2, so nothing is played.
      {"4r1k1/8/8/8/8/8/4R3/R3K3 w - - 0 1", "Rd2", ""},
      // In check from the a1 rook, a knight moves only to block it.
      {"4k3/8/8/8/8/8/3N4/r3K3 w - - 0 1", "Nb1", "d2b1"},
      {"4k3/8/8/8/8/8/3N4/r3K3 w - - 0 1", "Nf3", ""},
      // Taking the checking piece: the rook, and a knight that no longer attacks once taken.
      {"R6k/8/8/8/8/8/8/r3K3 w - - 0 1", "Ra1", "a8a1"},
      {"4k3/8/8/8/8/5n2/6B1/4K3 w - - 0 1", "Bf3", "g2f3"},
      // Two white kings: the rook on e4 is pinned to the one on a4.
      {"4k3/8/8/8/K3R2r/8/8/4K3 w - - 0 1", "Re2", ""},
      {"4k3/8/8/8/K3R2r/8/8/4K3 w - - 0 1", "Rh4", "e4h4"},
      // A knight that lands on its own king's square leaves no king to attack.
      {"4r2k/8/8/8/8/8/2N5/4K3 w - - 0 1", "Ne1", "c2e1"},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8q"},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", "e7e8n"},
      {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8Q", "e7e8"},
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "ed8=R", "e7d8r"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", "e2e4"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e5", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Ni9", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Kd2", "e1d2"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Kd3", ""},
      {"4k3/8/8/8/8/8/8/3K3R w K - 0 1", "O-O", ""},
      {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", "O-O", "e8h8"},
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "O-O-O", "e8a8"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "0-0", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Nz3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.token);
    const std::optional<Move> m = ResolveSan(test::FromFen(c.fen), c.token);
    EXPECT_EQ(m ? MoveText(*m) : std::string(), c.move);
  }
}

TEST_F(PgnReaderTest, AGameStopsAtAMoveItCannotPlayAndKeepsWhatCameBefore) {
  const PgnReadReport r = Read(Game("", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 d6") +
                               Game("", "1. e4 e5 2. Ke3 Ke7 3. Qh5") + Game("", "1. d4 {x} Ni9 2. c4"));
  EXPECT_EQ(r.games, 3);
  EXPECT_EQ(r.cutShort, 3);
  // 0-0 is no move and is skipped; then Nf6 is read for White, who has no knight to reach f6.
  EXPECT_NE(RecordAfter("e2e4 e7e5 g1f3 b8c6 f1c4 f8c5"), std::nullopt);
  EXPECT_NE(RecordAfter("d2d4"), std::nullopt);
  EXPECT_EQ(buffer.size(), 7);
  EXPECT_TRUE(fe.messages.empty()) << "no message box for a faulty game";
}

// A movetext is kept up to 8 MB: a longer one (here the padding of a long comment) is replayed up
// to the cap and counted as cut short; its result still counts, and the next game reads whole.
TEST_F(PgnReaderTest, MovetextOverTheCapIsCutThereAndCountedAsCutShort) {
  std::string movetext = "1. e4 e5\n{";
  const std::string padding(999, 'x');
  while (movetext.size() < (std::size_t{8} << 20) + 1000) movetext += padding + "\n";
  movetext += "} 2. Nf3 Nc6 1-0";
  const PgnReadReport r = Read(Game("", movetext) + Game("", "1. d4 d5 2. c4 0-1"));
  EXPECT_EQ(r.games, 2);
  EXPECT_EQ(r.cutShort, 1);
  EXPECT_EQ(Counts("e2e4 e7e5"), (Counts4{1, 0, 0, 0}));
  EXPECT_EQ(RecordAfter("e2e4 e7e5 g1f3"), std::nullopt) << "the moves past the cap are not read";
  EXPECT_EQ(Counts("d2d4 d7d5 c2c4"), (Counts4{0, 1, 0, 0}));
  EXPECT_EQ(buffer.size(), 5);

  // Just under the cap nothing is cut.
  buffer.Reset();
  const std::string fits = "1. e4 e5 {" + std::string((std::size_t{8} << 20) - 100, 'x') + "} 2. Nf3 1-0";
  const PgnReadReport whole = Read(Game("", fits));
  EXPECT_EQ(whole.cutShort, 0);
  EXPECT_EQ(Counts("e2e4 e7e5 g1f3"), (Counts4{1, 0, 0, 0}));
}

// A movetext line longer than the reader's block comes in pieces; a move cut between two must be
// read whole.
TEST_F(PgnReaderTest, AMovetextLineLongerThanTheReadBlockKeepsTheMoveAcrossTheSeam) {
  // The knights go out and back, so the game ends where 1. e4 leads.
  // The reader moves a line it has not seen the end of to the start of its block: the line's
  // first piece is one block long.
  const std::size_t seam = LineReader::kBlockSize;
  const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  std::string movetext;
  bool acrossSeam = false;
  for (int ply = 0; movetext.size() < seam + 100 || ply % 4 != 0; ++ply) {
    if (ply % 2 == 0) movetext += (ply == 0 ? "" : " ") + std::to_string(ply / 2 + 1) + ".";
    if (!acrossSeam && ply % 4 == 0 && movetext.size() + 48 >= seam) {
      // "Nf3" with its N as the piece's last byte: blanks up to there are just blanks.
      movetext.append(seam - 2 - movetext.size(), ' ');
      acrossSeam = true;
    }
    movetext += std::string(" ") + cycle[ply % 4];
  }
  ASSERT_TRUE(acrossSeam);
  ASSERT_EQ(movetext.substr(seam - 1, 3), "Nf3");
  movetext += " " + std::to_string(movetext.size()) + ". e4";  // any move number will do
  const PgnReadReport r = Read(Game("", movetext));
  EXPECT_EQ(r.games, 1);
  EXPECT_EQ(r.cutShort, 0);
  EXPECT_NE(RecordAfter("e2e4"), std::nullopt);
}

TEST_F(PgnReaderTest, GamesSetUpFromAnotherPositionAreSkippedWhole) {
  const PgnReadReport r =
      Read(Game("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]", "1. e4 Kd7") +
           Game(std::string("[FEN \"") + std::string(kStartFen) + "\"]", "1. d4") + Game("[FEN \"junk\"]", "1. c4"));
  EXPECT_EQ(r.games, 1);
  EXPECT_EQ(r.setupSkipped, 2);
  EXPECT_EQ(buffer.size(), 1);
  EXPECT_NE(RecordAfter("d2d4"), std::nullopt);
}

TEST_F(PgnReaderTest, FileLayoutCrlfBlankLinesStrayTextAndBytesOutsideAscii) {
  const std::string pgn =
      "stray text before the games\r\n"
      "[Event \"K\xC3\xB6ln\"]\r\n[Result \"1-0\"]\r\n\r\n\r\n1. e4 {\xE2\x80\x94 gut} e5\r\n2. Nf3 1-0\r\n"
      "[Event \"next game right after the movetext\"]\r\n\r\n1. d4 d5\r\n\r\n"
      "[Event \"movetext not from move 1\"]\r\n\r\n{intro} 2. c4\r\n\r\n"
      "[Event \"at the end without a line end\"]\n\n1. b3 b6";
  const PgnReadReport r = Read(pgn);
  EXPECT_EQ(r.games, 3);
  EXPECT_EQ(r.noMoveOne, 1);
  EXPECT_EQ(Counts("e2e4 e7e5 g1f3"), (Counts4{1, 0, 0, 0}));
  EXPECT_NE(RecordAfter("d2d4 d7d5"), std::nullopt);
  EXPECT_EQ(RecordAfter("c2c4"), std::nullopt);
  EXPECT_NE(RecordAfter("b2b3 b7b6"), std::nullopt);
}

// Comments and NAGs before move 1 are passed over as anywhere else; a game whose movetext starts
// elsewhere, or that has none, is skipped and counted.
TEST_F(PgnReaderTest, WhereTheMovetextStartsDecidesWhetherTheGameIsRead) {
  struct Case {
    const char* movetext;  // after the tags and a blank line
    bool read;
  };
  const Case cases[] = {
      {"1. e4 e5 2. Nf3 1-0", true},
      {"{Annotated} 1. e4 e5 2. Nf3 1-0", true},
      {"$1 1. e4", true},
      {"1 . e4", true},
      {"  1.e4", true},
      {"{+0.31/12} $14 {a second comment} 1. e4", true},
      {"{a comment\nover two lines} 1. e4", true},
      {"{a comment\nover two lines}\n1. e4", true},
      {"{a comment}\n\n1. e4", true},
      {"2. e4 e5", false},
      {"10. e4", false},
      {"{Annotated} 2. e4", false},
      {"e4 e5", false},
      {"*", false},
      {"{only a comment}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movetext);
    buffer.Reset();
    // The game under test, then one that must be read whatever came before it.
    const PgnReadReport r = Read(Game("", c.movetext) + Game("", "1. d4"));
    EXPECT_EQ(r.games, c.read ? 2 : 1);
    EXPECT_EQ(r.noMoveOne, c.read ? 0 : 1);
    EXPECT_EQ(RecordAfter("e2e4").has_value(), c.read);
    EXPECT_NE(RecordAfter("d2d4"), std::nullopt);
  }
  // Tags at the end of the file, with no movetext after them, are a game not read too.
  buffer.Reset();
  const PgnReadReport atEnd = Read(Game("", "1. d4") + "[Event \"x\"]\n[Site \"y\"]\n");
  EXPECT_EQ(atEnd.games, 1);
  EXPECT_EQ(atEnd.noMoveOne, 1);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(PgnReaderTest, NewMovesEnterTheBookMarkedOldOnesStay) {
  AddLine("e2e4");
  const RawEntry before = test::Raw(Entry("", "e2e4"));
  const PgnReadReport r = Read(Game("", "1. e4 e5"));
  EXPECT_EQ(r.newEntries, 1);
  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(Entry("e2e4", "e7e5").flags, kNewFromPgnMarker);
  EXPECT_EQ(Entry("e2e4", "e7e5").weight, 0);
  EXPECT_EQ(Entry("e2e4", "e7e5").value, kNoValue);
  EXPECT_EQ(test::Raw(Entry("", "e2e4")), before);
  EXPECT_TRUE(s.book().IsSorted()) << "the batch has been merged";
  EXPECT_GE(s.unsavedChanges(), 1);
}

TEST_F(PgnReaderTest, OnlyExistingEntriesFollowsTheGameAndRecordsBookMovesOnly) {
  AddLine("e2e4 e7e5 f1c4 b8c6");
  s.run().writableBook().DeleteEntry(s.book().FindEntry(KeyAfter("e2e4 e7e5", "f1c4")));
  const std::int32_t entries = s.book().entryCount();
  PgnReadOptions o;
  o.onlyExistingEntries = true;
  Read(Game("", "1. e4 {+0.10} e5 2. Bc4 {+0.90} Nc6 {+0.20} 3. Nf3 Nf6"), o);
  EXPECT_EQ(s.book().entryCount(), entries) << "nothing is added";
  EXPECT_NE(RecordAfter("e2e4 e7e5"), std::nullopt);
  EXPECT_EQ(RecordAfter("e2e4 e7e5 f1c4"), std::nullopt) << "Bc4 is not in the book";
  ASSERT_NE(RecordAfter("e2e4 e7e5 f1c4 b8c6"), std::nullopt) << "the position followed the game";
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4 e7e5 f1c4 b8c6")->valueSum.value(), 20);
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4")->valueSum.value(), 10) << "the evaluation of the unrecorded Bc4 goes nowhere";
  EXPECT_EQ(buffer.size(), 3);
}

TEST_F(PgnReaderTest, AFullBookTakesNoMoreNewMovesAndSaysSoOnce) {
  Session small(fe, 2);
  PgnBuffer b;
  const std::string path = folder.File("full.pgn");
  WriteBytes(path, Game("", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6"));
  const PgnReadReport r = ReadPgnFile(small, b, path, {});
  EXPECT_TRUE(r.bookFull);
  EXPECT_EQ(r.newEntries, 2);
  EXPECT_EQ(r.newMovesNotFitted, 4);
  EXPECT_EQ(small.book().entryCount(), 2);
  EXPECT_EQ(AllRecords(b).size(), 6u) << "the statistics are still read";
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Saving the new position not possible! Max storage reached!"});
}

// The room left goes to the moves played in most games; among moves played equally often to those
// played nearer the start, then to those of smaller key; whatever the order of the games and
// whether the buffer was written out. Moves already in the book take none of it.
TEST_F(PgnReaderTest, AFullBookTakesTheMovesOfMostGamesFirst) {
  struct Opening {
    const char* san;
    int games;
  };
  // e4 7 games, b3 5 (in the book), d4 3, c4 3, e5 after e4 3 (but at the second ply), Nf3 1, g3 1.
  const Opening openings[] = {{"e4", 4}, {"d4", 3}, {"c4", 3}, {"Nf3", 1}, {"b3", 5}, {"g3", 1}, {"e4 e5", 3}};
  std::vector<std::string> games;
  for (const Opening& o : openings) {
    for (int g = 0; g < o.games; ++g) games.push_back(Game("", std::string("1. ") + o.san));
  }
  const std::uint64_t d4 = KeyNumber(KeyAfter("", "d2d4"));
  const std::uint64_t c4 = KeyNumber(KeyAfter("", "c2c4"));
  std::mt19937 random(5);
  // Room for three: e4, d4 and c4; room for two: e4 and whichever of d4 and c4 has the smaller key.
  for (const int room : {3, 2}) {
    for (const std::size_t memory : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(std::to_string(room) + (memory ? " written out" : " in memory"));
      std::shuffle(games.begin(), games.end(), random);
      ScriptedFrontEnd smallFe;
      Session small(smallFe, room + 1);
      small.SetStartPosition();
      small.MakeMove(ParseGameLine("b2b3")->front(), true);  // already in the book
      std::string pgn;
      for (const std::string& g : games) pgn += g;
      const std::string path = folder.File("room.pgn");
      WriteBytes(path, pgn);
      PgnBuffer b;
      if (memory) b.SetMemoryLimit(memory);
      const PgnReadReport r = ReadPgnFile(small, b, path, {});
      EXPECT_TRUE(r.bookFull);
      EXPECT_EQ(r.newEntries, room);
      EXPECT_EQ(r.newMovesNotFitted, 6 - room);
      ASSERT_EQ(small.book().entryCount(), room + 1);
      EXPECT_TRUE(small.book().IsSorted());
      EXPECT_GE(small.book().FindEntry(KeyAfter("", "e2e4")), 0);
      EXPECT_LT(small.book().FindEntry(KeyAfter("e2e4", "e7e5")), 0) << "a move at a later ply waits";
      if (room == 3) {
        EXPECT_GE(small.book().FindEntry(KeyAfter("", "d2d4")), 0);
        EXPECT_GE(small.book().FindEntry(KeyAfter("", "c2c4")), 0);
      } else {
        EXPECT_GE(small.book().FindEntry(EntryKeyOfNumber(std::min(d4, c4))), 0);
        EXPECT_LT(small.book().FindEntry(EntryKeyOfNumber(std::max(d4, c4))), 0);
      }
      EXPECT_EQ(AllRecords(b).size(), 7u) << "every position has its statistics";
    }
  }
}

// Many games, handed from the reading thread in several blocks: the buffer and the book come out
// as reading the same games one file each, one after the other, makes them.
TEST_F(PgnReaderTest, GamesReadInBlocksAddUpAsGamesReadOneByOne) {
  const int count = 1500;
  const std::string all = ManyGames(count);
  PgnReadOptions options;
  options.deepestOnly = true;
  const PgnReadReport whole = Read(all, options);
  EXPECT_EQ(whole.games, count);

  ScriptedFrontEnd otherFe;
  Session other(otherFe, 10'000);
  PgnBuffer byGame;
  std::size_t from = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t next = all.find("[Event", from + 1);
    WriteBytes(folder.File("one.pgn"), all.substr(from, next - from));
    ASSERT_EQ(ReadPgnFile(other, byGame, folder.File("one.pgn"), options).games, 1);
    from = next;
  }
  EXPECT_EQ(SortedRecords(byGame), SortedRecords(buffer));
  ASSERT_EQ(other.book().entryCount(), s.book().entryCount());
  for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
    EXPECT_EQ(std::memcmp(&other.book()[i], &s.book()[i], sizeof(BookEntry)), 0) << i;
  }
}

TEST_F(PgnReaderTest, CancelStopsTheReadingAndKeepsTheBookUsable) {
  const std::string path = folder.File("many.pgn");
  WriteBytes(path, ManyGames(1500));
  const std::int32_t entries = s.book().entryCount();
  fe.onProcessEvents = [&] { s.RequestCancel(); };
  std::vector<int> shown;
  const PgnReadReport r = ReadPgnFile(s, buffer, path, {}, [&](int, int ratio) { shown.push_back(ratio); });
  EXPECT_TRUE(r.loaded);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.games, 0) << "the cancel came before the first block was recorded";
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 0) << "the progress shows where the reading stopped";
  EXPECT_EQ(s.book().entryCount(), entries);
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancellable());
  // The next reading runs to its end.
  fe.onProcessEvents = nullptr;
  const PgnReadReport again = ReadPgnFile(s, buffer, path, {});
  EXPECT_FALSE(again.cancelled);
  EXPECT_EQ(again.games, 1500);
}

// A cancel after blocks were recorded, on a file long enough that the reading thread is waiting to
// hand more over: the reading stops without a deadlock, and what it recorded is exactly what the
// games read so far give, new book moves included.
TEST_F(PgnReaderTest, CancelMidFileKeepsExactlyTheGamesRecorded) {
  const int total = 30000;  // about 6 MB, many times the blocks allowed in flight
  // The file comes slowly (at least 0.2 s for all of it), so that the cancel finds most of it
  // unread however fast the machine replays.
  class SlowSource : public test::StringSource {
   public:
    using StringSource::StringSource;
    std::size_t Read(char* out, std::size_t size) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return StringSource::Read(out, size);
    }
  };
  int roundsWithRecords = 0;
  fe.onProcessEvents = [&] {
    if (buffer.size() == 0) return;
    // Slow to record, so that the reading thread fills every block it may and waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (++roundsWithRecords == 2) s.RequestCancel();
  };
  const PgnReadReport r = ReadPgnInput(s, buffer, std::make_unique<SlowSource>(ManyGames(total)), "many.pgn", {});
  fe.onProcessEvents = nullptr;
  EXPECT_TRUE(r.cancelled);
  EXPECT_GT(r.games, 0);
  EXPECT_LT(r.games, total);
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancellable());
  const std::int32_t entries = s.book().entryCount();
  EXPECT_GT(entries, 0) << "the new moves of the games read are in the book";

  // The same games read on their own give the same buffer and no further book move.
  PgnBuffer alone;
  WriteBytes(folder.File("prefix.pgn"), ManyGames(static_cast<int>(r.games)));
  const PgnReadReport prefix = ReadPgnFile(s, alone, folder.File("prefix.pgn"), {});
  EXPECT_EQ(prefix.games, r.games);
  EXPECT_EQ(prefix.newEntries, 0);
  EXPECT_EQ(s.book().entryCount(), entries);
  ExpectSameBuffers(buffer, alone);
}

// A failure on the reading thread (here a source that throws, as an allocation can) reaches the
// caller once the threads are stopped; the session is free again, the book as it was, and the
// records made before stay sound.
TEST_F(PgnReaderTest, AFailureOnTheReadingThreadReachesTheCallerAndLeavesNothingRunning) {
  class ThrowingSource : public test::StringSource {
   public:
    using StringSource::StringSource;
    std::size_t Read(char* out, std::size_t size) override {
      if (handedOut_ >= 1'000'000) throw std::runtime_error("no memory left");
      const std::size_t n = StringSource::Read(out, size);
      handedOut_ += n;
      return n;
    }

   private:
    std::size_t handedOut_ = 0;
  };
  const std::string pgn = ManyGames(20000);
  const std::int32_t entries = s.book().entryCount();
  EXPECT_THROW(ReadPgnInput(s, buffer, std::make_unique<ThrowingSource>(pgn, 4096), "games.pgn", {}),
               std::runtime_error);
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.cancellable());
  EXPECT_EQ(s.book().entryCount(), entries) << "no new move is inserted from a failed reading";
  buffer.ForEach([&](const PgnPositionRecord& r) { ASSERT_NE(buffer.Find(r.key), std::nullopt); });

  // The next reading runs as usual.
  buffer.Reset();
  const PgnReadReport again = ReadPgnInput(s, buffer, std::make_unique<test::StringSource>(pgn), "games.pgn", {});
  EXPECT_EQ(again.games, 20000);
  EXPECT_TRUE(again.readError.empty());
}

TEST_F(PgnReaderTest, MissingFileChangesNothing) {
  Read(Game("", "1. e4"));
  const PgnReadReport r = ReadPgnFile(s, buffer, folder.File("none.pgn"), {});
  EXPECT_FALSE(r.loaded);
  EXPECT_EQ(buffer.size(), 1);
  // The path and the reason on the next line; a folder is no file either.
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ERROR: Couldn't load file!\r\n" + folder.File("none.pgn") +
                                                        ": No such file or directory"});
  fe.messages.clear();
  EXPECT_FALSE(ReadPgnFile(s, buffer, folder.File(""), {}).loaded);
  EXPECT_EQ(fe.MessageTexts(),
            std::vector<std::string>{"ERROR: Couldn't load file!\r\n" + folder.File("") + ": Is a directory"});
  EXPECT_EQ(buffer.size(), 1);
}

TEST_F(PgnReaderTest, BufferIsSortedByKeyAndBuffersOfSeveralFilesAddUp) {
  const std::string a = Game("[Result \"1-0\"]", "1. e4 {+0.20} e5 2. Nf3") + Game("", "1. d4 d5");
  const std::string b = Game("[Result \"0-1\"]", "1. e4 {+0.40} c5 2. Nf3") + Game("", "1. e4 e5");
  Read(a + b);
  // Drained, the records come in the byte order of their keys, each found by its key before.
  const std::vector<PgnPositionRecord> whole = SortedRecords(buffer);
  ASSERT_EQ(whole.size(), 7u);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(Book::CompareKeys(whole[i - 1].key.data(), whole[i].key.data()), 0) << i;
    }
    EXPECT_EQ(buffer.Find(whole[i].key), whole[i]);
  }
  // The same files read one after the other, and read apart and added, give the same buffer.
  for (bool apart : {false, true}) {
    SCOPED_TRACE(apart);
    PgnBuffer first;
    PgnBuffer second;
    WriteBytes(folder.File("a.pgn"), a);
    WriteBytes(folder.File("b.pgn"), b);
    ReadPgnFile(s, first, folder.File("a.pgn"), {});
    ReadPgnFile(s, apart ? second : first, folder.File("b.pgn"), {});
    if (apart) first.Add(second);
    EXPECT_EQ(SortedRecords(first), whole);
  }
}

TEST(LineReaderTest, LinesOfEveryLengthAcrossBlockEdges) {
  const std::string text = "a\r\n\nbcdef\r\nij\r\n0123456789abcdef\n0123456\r\nlast\r";
  test::StringSource source(text, 3);
  LineReader reader(source, 8);
  std::vector<std::string> pieces;
  std::string joined;
  std::vector<std::string> lines;
  std::string_view piece;
  while (reader.Next(piece)) {
    pieces.emplace_back(piece);
    joined.append(piece);
    if (!reader.lineGoesOn()) lines.push_back(std::exchange(joined, std::string()));
  }
  // A line that does not fit the 8-byte block comes in pieces; a CR at a block's end waits for
  // the next piece, where it turns out to begin the line end.
  const std::vector<std::string> expectedPieces = {"a",        "", "bcdef",   "ij", "01234567",
                                                   "89abcdef", "", "0123456", "",   "last"};
  EXPECT_EQ(pieces, expectedPieces);
  const std::vector<std::string> expectedLines = {"a", "", "bcdef", "ij", "0123456789abcdef", "0123456", "last"};
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(reader.bytesRead(), static_cast<std::int64_t>(text.size()));
  EXPECT_FALSE(reader.failed());
}

TEST(LineReaderTest, AFailingSourceEndsTheLinesAndSaysWhy) {
  test::StringSource source("first\nsecond\nthird\n", 4, 9, "Input/output error");
  LineReader reader(source, 8);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  // The line the failure cut comes out as far as it was read.
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "sec"}));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error(), "Input/output error");
}

}  // namespace
}  // namespace vbm::walktest
