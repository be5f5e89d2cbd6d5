// Where the games come from and which of them are read: compressed files read as the plain file,
// data that ends early (a read error, a cut or damaged compressed file) reported with the games
// before it kept, the game filters on their tags, and evaluations written as [%eval] commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/pgn/pgn_game_filter.h"
#include "import/pgn/pgn_reader.h"
#include "import/pgn/pgn_test_support.h"
#include "support/compressed_copies.h"
#include "support/string_sources.h"

namespace vbm::walktest {
namespace {

constexpr int kGames = 1500;

// The first `games` games of a ManyGames text.
std::string FirstGames(const std::string& pgn, int games) {
  std::size_t at = 0;
  for (int i = 0; i < games; ++i) at = pgn.find("[Event", at + 1);
  return pgn.substr(0, at);
}

class PgnInputTest : public PgnFixture {
 protected:
  PgnReadReport ReadFileBytes(const std::string& bytes, PgnBuffer& into) {
    WriteBytes(folder.File("games.pgn.x"), bytes);
    return ReadPgnFile(s, into, folder.File("games.pgn.x"), {});
  }
  // The buffer that reading `pgn` as a plain file gives, in a session of its own.
  static PgnBuffer PlainBuffer(const std::string& pgn) {
    ScriptedFrontEnd otherFe;
    Session other(otherFe, 100'000);
    ScratchFolder otherFolder;
    WriteBytes(otherFolder.File("plain.pgn"), pgn);
    PgnBuffer b;
    EXPECT_TRUE(ReadPgnFile(other, b, otherFolder.File("plain.pgn"), {}).readError.empty());
    return b;
  }
};

TEST_F(PgnInputTest, EachCompressedFormatGivesThePlainFilesBuffer) {
  const std::string pgn = ManyGames(kGames);
  const PgnBuffer plain = PlainBuffer(pgn);
  for (const Compression format : test::kCompressedFormats) {
    SCOPED_TRACE(CompressionName(format));
    PgnBuffer b;
    const PgnReadReport r = ReadFileBytes(test::Compress(format, pgn), b);
    EXPECT_EQ(r.games, kGames);
    EXPECT_EQ(r.readError, "");
    ExpectSameBuffers(b, plain);
  }
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(PgnInputTest, ACutGzipFileSaysWhereItStoppedAndKeepsTheGamesBefore) {
  const std::string pgn = ManyGames(kGames);
  const std::string gz = test::Gzip(pgn);
  const PgnReadReport r = ReadFileBytes(gz.substr(0, gz.size() / 2), buffer);
  ASSERT_GT(r.games, 0);
  ASSERT_LT(r.games, kGames);
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.readError, "ERROR: Couldn't load file!\r\n" + folder.File("games.pgn.x") +
                             ": the compressed data ends early: the file is cut short\r\nThe reading stopped in game " +
                             std::to_string(r.games + 1) + " of the file; the games before it were read.");
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{r.readError});
  ExpectSameBuffers(buffer, PlainBuffer(FirstGames(pgn, static_cast<int>(r.games))));
}

TEST_F(PgnInputTest, ADamagedZstdFrameEndsTheReadingAfterTheGamesBeforeIt) {
  const std::string pgn = ManyGames(kGames);
  const std::string first = FirstGames(pgn, 700);
  std::string second = test::Zstd(pgn.substr(first.size()));
  second[4] = '\xff';  // the frame header's descriptor: reserved bits set
  const PgnReadReport r = ReadFileBytes(test::Zstd(first) + second, buffer);
  EXPECT_EQ(r.games, 700);
  ASSERT_EQ(fe.messages.size(), 1u);
  EXPECT_EQ(
      fe.messages[0].text.rfind(
          "ERROR: Couldn't load file!\r\n" + folder.File("games.pgn.x") + ": the compressed data is damaged (", 0),
      0u)
      << fe.messages[0].text;
  EXPECT_NE(r.readError.find("\r\nThe reading stopped after game 700 of the file;"), std::string::npos) << r.readError;
  ExpectSameBuffers(buffer, PlainBuffer(first));
}

// A disk or pipe that fails in the middle of the file: the games after it are missing, which the
// reading must say rather than end as if the file were read.
TEST_F(PgnInputTest, AReadErrorInTheMiddleIsReportedAndKeepsTheGamesBefore) {
  const std::string pgn = ManyGames(kGames);
  const std::size_t failAt = pgn.size() / 2;
  int gamesBegun = 0;
  for (std::size_t at = pgn.find("[Event"); at < failAt; at = pgn.find("[Event", at + 1)) ++gamesBegun;
  const PgnReadReport r = ReadPgnInput(
      s, buffer, std::make_unique<test::StringSource>(pgn, 4096, failAt, "Input/output error"), "games.pgn", {});
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.games, gamesBegun - 1);
  const std::string message =
      "ERROR: Couldn't load file!\r\ngames.pgn: Input/output error\r\nThe reading stopped in game " +
      std::to_string(gamesBegun) + " of the file; the games before it were read.";
  EXPECT_EQ(r.readError, message);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{message});
  ExpectSameBuffers(buffer, PlainBuffer(FirstGames(pgn, gamesBegun - 1)));
  // The new moves of the games read are in the book, marked new.
  EXPECT_EQ(s.book().entryCount(), r.newEntries);
  EXPECT_GT(r.newEntries, 0);
  EXPECT_FALSE(s.busy());
}

TEST_F(PgnInputTest, FiltersDecideFromTheTagsAndCountWhatTheyLeaveOut) {
  enum Expect { kRead, kResult, kElo, kTime, kDate };
  struct Case {
    const char* tags;
    const char* movetext;
    PgnReadOptions options;
    Expect expect;
  };
  PgnReadOptions elo2300;
  elo2300.minElo = 2300;
  PgnReadOptions elo2300Default2500 = elo2300;
  elo2300Default2500.defaultElo = 2500;
  PgnReadOptions min380;
  min380.minSeconds = 380;
  PgnReadOptions from;
  from.fromDate = 20230616;
  PgnReadOptions until;
  until.toDate = 20230614;
  PgnReadOptions knownResult;
  knownResult.skipUnknownResults = true;
  PgnReadOptions eloAndDate = elo2300;
  eloAndDate.fromDate = 20230616;
  const Case cases[] = {
      {"[WhiteElo \"2400\"]\n[BlackElo \"2300\"]", "1. e4 e5 1-0", elo2300, kRead},
      {"[WhiteElo \"2400\"]\n[BlackElo \"2299\"]", "1. e4 e5 1-0", elo2300, kElo},
      {"[WhiteElo \"2400\"]", "1. e4 e5 1-0", elo2300, kElo},  // Black at the default 2000
      {"[WhiteElo \"2400\"]\n[BlackElo \"?\"]", "1. e4 e5 1-0", elo2300Default2500, kRead},
      {"[TimeControl \"300+2\"]", "1. e4 e5 1-0", min380, kRead},
      {"[TimeControl \"300+1\"]", "1. e4 e5 1-0", min380, kTime},
      {"[TimeControl \"40/7200:3600\"]", "1. e4 e5 1-0", min380, kRead},
      {"[TimeControl \"*60\"]", "1. e4 e5 1-0", min380, kTime},
      {"[TimeControl \"-\"]", "1. e4 e5 1-0", min380, kRead},
      {"[TimeControl \"?\"]", "1. e4 e5 1-0", min380, kRead},
      {"[Site \"no time control\"]", "1. e4 e5 1-0", min380, kRead},
      {"[Date \"2023.06.16\"]", "1. e4 e5 1-0", from, kRead},
      {"[Date \"2023.06.15\"]", "1. e4 e5 1-0", from, kDate},
      {"[Date \"2023.??.??\"]", "1. e4 e5 1-0", from, kRead},
      {"[Date \"2022.??.??\"]", "1. e4 e5 1-0", from, kDate},
      {"[Date \"2023.06.15\"]", "1. e4 e5 1-0", until, kDate},
      {"[Date \"????.??.??\"]\n[UTCDate \"2023.06.15\"]", "1. e4 e5 1-0", from, kDate},
      {"[Date \"2023.06.20\"]\n[UTCDate \"2023.06.15\"]", "1. e4 e5 1-0", from, kRead},
      {"[Result \"*\"]", "1. e4 e5 *", knownResult, kResult},
      {"[Site \"x\"]", "1. e4 e5", knownResult, kResult},
      {"[Result \"*\"]", "1. e4 e5 1-0", knownResult, kRead},                            // the movetext knows it
      {"[WhiteElo \"2000\"]\n[Date \"2020.01.01\"]", "1. e4 e5 1-0", eloAndDate, kElo},  // the first filter counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tags) + " / " + c.movetext);
    buffer.Reset();
    const PgnReadReport r = Read(Game(c.tags, c.movetext), c.options);
    EXPECT_EQ(r.games, c.expect == kRead ? 1 : 0);
    EXPECT_EQ(r.filteredResult, c.expect == kResult ? 1 : 0);
    EXPECT_EQ(r.filteredElo, c.expect == kElo ? 1 : 0);
    EXPECT_EQ(r.filteredTime, c.expect == kTime ? 1 : 0);
    EXPECT_EQ(r.filteredDate, c.expect == kDate ? 1 : 0);
    EXPECT_EQ(buffer.size(), c.expect == kRead ? 2 : 0) << "a game left out records nothing";
  }
}

TEST(PgnGameFilter, DateOptionsAreWholeDates) {
  EXPECT_EQ(ParseDateOption("2023.06.15"), 20230615);
  EXPECT_EQ(ParseDateOption("0001.01.01"), 10101);
  for (const char* wrong : {"2023.6.15", "2023.13.01", "2023.00.10", "2023.06.32", "2023.??.15", "2023-06-15",
                            "20230615", "0000.01.01", ""}) {
    EXPECT_EQ(ParseDateOption(wrong), std::nullopt) << wrong;
  }
}

// Data that gives no game at all is named in a warning, told apart by whether it is text; a file
// whose games were all left out on purpose, or an empty one, is no cause for one.
TEST_F(PgnInputTest, DataWithoutAnyGameIsNamedInAWarning) {
  const std::string pgn = ManyGames(20);
  std::string badMagic = test::Gzip(pgn);
  badMagic[0] = 'x';
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  PgnReadOptions highElo;
  highElo.minElo = 3000;
  const std::string path = folder.File("games.pgn.x");
  const std::string notText =
      "WARNING: No game could be read from " + path + ".\r\nIt is not text: a damaged compressed file, or no PGN file.";
  const std::string noGame =
      "WARNING: No game could be read from " + path + ".\r\nIt holds no game whose movetext starts at move 1.";
  const struct {
    const char* name;
    std::string bytes;
    PgnReadOptions options;
    std::string warning;
  } cases[] = {
      {"gzip with damaged magic bytes", badMagic, {}, notText},
      {"binary", binary, {}, notText},
      {"text, no tags", "Just some notes.\n1. e4 e5\n", {}, noGame},
      {"games from move 2 only", Game("", "2. e4") + Game("", "{x} 3. d4"), {}, noGame},
      {"only set-up games", Game("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]", "1. e4"), {}, ""},
      {"every game filtered", pgn, highElo, ""},
      {"empty", "", {}, ""},
      {"games", pgn, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fe.messages.clear();
    buffer.Reset();
    WriteBytes(path, c.bytes);
    const PgnReadReport r = ReadPgnFile(s, buffer, path, c.options);
    EXPECT_EQ(r.warning, c.warning);
    EXPECT_EQ(r.readError, "");
    EXPECT_EQ(fe.MessageTexts(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

// The same games with their evaluations as online databases write them (pawns from White's point
// of view, mates as #n, clock commands beside) and as engines write them (from the mover's point
// of view, with a depth): one buffer.
TEST_F(PgnInputTest, EvalCommandsCountAsEvaluationsFromTheMoversPointOfView) {
  const std::string commands =
      Game("[Result \"1-0\"]",
           "1. e4 { [%eval 0.17] [%clk 0:03:00] } 1... c5 { [%clk 0:02:58] [%eval 0.19] } 2. Nf3 { [%eval 0.0] } "
           "2... d6 { [%eval -0.25] } 3. d4 { [%eval #4] } 1-0") +
      Game("[Result \"0-1\"]",
           "1. d4 { [%eval -0.1] } 1... d5 { [%eval #-2] [%clk 0:01:00] } 2. c4 {[%eval 1.5,20]} 0-1");
  const std::string engine =
      Game("[Result \"1-0\"]", "1. e4 {+0.17/9} c5 {-0.19/9} 2. Nf3 {0.00/9} d6 {+0.25/9} 3. d4 1-0") +
      Game("[Result \"0-1\"]", "1. d4 {-0.10/9} d5 2. c4 {+1.50/9} 0-1");
  Read(commands);
  EXPECT_EQ(RecordAfter("e2e4 c7c5")->valueSum.value(), -19);
  EXPECT_EQ(RecordAfter("e2e4 c7c5 g1f3 d7d6 d2d4")->valueCount, 0) << "a mate is no evaluation";
  EXPECT_EQ(RecordAfter("d2d4 d7d5")->valueCount, 0);
  PgnBuffer fromCommands = buffer;
  buffer.Reset();
  Read(engine);
  ExpectSameBuffers(fromCommands, buffer);

  // They carry no depth: the deepest-search rule neither keeps one for them nor takes them back.
  buffer.Reset();
  PgnReadOptions deepest;
  deepest.deepestOnly = true;
  Read(Game("", "1. e4 {+0.30/20}") + Game("", "1. e4 { [%eval 0.5] } ") + Game("", "1. e4 {[%eval 0.25] / 12}"),
       deepest);
  EXPECT_EQ(RecordAfter("e2e4")->valueCount, 3);
  EXPECT_DOUBLE_EQ(RecordAfter("e2e4")->valueSum.value(), 30 + 50 + 25);
  EXPECT_EQ(RecordAfter("e2e4")->searchDepth, 20);
}

}  // namespace
}  // namespace vbm::walktest
