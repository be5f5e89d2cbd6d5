// booktool's PGN input: compressed files and standard input, files that end early, the game
// filters with their summary lines, and the progress line, which changes no byte of the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "booktool_runner.h"
#include "support/compressed_copies.h"

namespace vbm::testing {
namespace {

// Games with Elo, time control and date tags, and every kind of result.
std::string TaggedGames(int count) {
  std::string pgn;
  const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
  const char* const openings[] = {"1. e4 e5 2. Nf3 Nc6", "1. d4 d5 2. c4 e6", "1. e4 c5 2. Nf3 d6", "1. c4 e5"};
  for (int i = 0; i < count; ++i) {
    pgn += "[Event \"g" + std::to_string(i) + "\"]\n[Date \"202" + std::to_string(i % 4) + ".06.15\"]\n";
    pgn += "[Result \"" + std::string(results[i % 4]) + "\"]\n";
    pgn += "[WhiteElo \"" + std::to_string(2000 + 100 * (i % 5)) + "\"]\n[BlackElo \"2400\"]\n";
    pgn += "[TimeControl \"" + std::to_string(60 * (1 + i % 3)) + "+0\"]\n\n";
    pgn += std::string(openings[(i / 4) % 4]) + " " + results[i % 4] + "\n\n";
  }
  return pgn;
}

class BooktoolPgnInput : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(book, "");
    WriteFile(pgn, TaggedGames(60));
  }
  TempFolder folder;
  std::string book = folder.File("book.cob");
  std::string pgn = folder.File("games.pgn");
};

TEST_F(BooktoolPgnInput, CompressedFilesAndStandardInputReadAsThePlainFile) {
  const RunResult plain = RunBooktool({"pgn-stats", book, pgn});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_FALSE(plain.out.empty());
  for (const Compression format : test::kCompressedFormats) {
    SCOPED_TRACE(CompressionName(format));
    // Named as if it were plain: the first bytes tell.
    const std::string path = folder.File(std::string("games-") + CompressionName(format) + ".pgn");
    WriteFile(path, test::Compress(format, ReadFile(pgn)));
    const RunResult r = RunBooktool({"pgn-stats", book, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    const RunResult piped = RunBooktoolWithInput({"pgn-stats", book, "-"}, path);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, plain.out);
  }
  const RunResult imported = RunBooktoolWithInput({"import-pgn", book, "-"}, pgn);
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_NE(imported.out.find("Games read: 60\n"), std::string::npos) << imported.out;
}

TEST_F(BooktoolPgnInput, InputThatEndsEarlyFailsAndLeavesTheBookUntouched) {
  WriteFile(book, RecordBytes({Record{KeyOf(std::string(kStartFen), "e2e4"), 10, 0, 3}}));
  const std::string before = ReadFile(book);
  const std::string gz = test::Gzip(ReadFile(pgn));
  const std::string cut = folder.File("cut.pgn.gz");
  WriteFile(cut, gz.substr(0, gz.size() - 12));
  const RunResult r = RunBooktool({"import-pgn", book, pgn, cut});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(
                "ERROR: Couldn't load file!\n" + cut + ": the compressed data ends early: the file is cut short\n", 0),
            0u)
      << r.err;
  EXPECT_EQ(ReadFile(book), before);

  // Standard input that cannot be read at all, with the system's reason.
  const RunResult folderInput = RunBooktoolWithInput({"pgn-stats", book, "-"}, folder.File(""));
  EXPECT_EQ(folderInput.exitCode, 1);
  EXPECT_EQ(folderInput.out, "");
  EXPECT_EQ(folderInput.err,
            "ERROR: Couldn't load file!\nstandard input: Is a directory\nThe reading stopped before the first game; no "
            "statistics were written.\n");
}

// A cut download stops the import with the book as it was; --partial keeps the games before the
// cut (merged and saved as if those were the whole file) with a warning and exit status 3.
TEST_F(BooktoolPgnInput, ACutFileChangesNothingUnlessPartialKeepsTheGamesBeforeIt) {
  const std::string original = RecordBytes({Record{KeyOf(std::string(kStartFen), "e2e4"), 10, 0, 3}});
  WriteFile(book, original);
  const std::string gz = test::Gzip(ReadFile(pgn));
  const std::string cut = folder.File("cut.pgn.gz");
  WriteFile(cut, gz.substr(0, gz.size() / 2));
  const std::string reason = cut + ": the compressed data ends early: the file is cut short\nThe reading stopped ";
  const auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };

  const RunResult failed = RunBooktool({"import-pgn", book, pgn, cut});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err.rfind("ERROR: Couldn't load file!\n" + reason, 0), 0u) << failed.err;
  EXPECT_TRUE(endsWith(failed.err, " of the file; nothing was imported: the book is unchanged.\n")) << failed.err;
  EXPECT_EQ(ReadFile(book), original);

  const RunResult partial = RunBooktool({"import-pgn", book, pgn, cut, "--partial"});
  EXPECT_EQ(partial.exitCode, 3) << partial.err;
  EXPECT_EQ(partial.err.rfind("WARNING: " + reason, 0), 0u) << partial.err;
  EXPECT_TRUE(endsWith(partial.err, " of the file; the games before it are merged into the book.\n")) << partial.err;
  ASSERT_FALSE(partial.OutLines().empty());
  const int games = std::stoi(partial.OutLines()[0].substr(std::string("Games read: ").size()));
  const int kept = games - 60;
  ASSERT_GT(kept, 0) << partial.out;
  ASSERT_LT(kept, 60);
  // The book the whole file and the games before the cut give, read as plain files.
  const std::string expected = folder.File("expected.cob");
  WriteFile(expected, original);
  WriteFile(folder.File("before-cut.pgn"), TaggedGames(kept));
  const RunResult plain = RunBooktool({"import-pgn", expected, pgn, folder.File("before-cut.pgn")});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(ReadFile(book), ReadFile(expected));
}

// A compressed file with damaged magic bytes, binary data: read as text, no game comes of it, and
// a warning names the file (exit status 3); the import of move lines says the same of such a file.
TEST_F(BooktoolPgnInput, AFileThatGivesNoGameIsNamedInAWarning) {
  std::string gz = test::Gzip(ReadFile(pgn));
  gz[0] = static_cast<char>(gz[0] ^ 0xFF);
  const std::string damaged = folder.File("damaged.pgn.gz");
  WriteFile(damaged, gz);
  for (const char* command : {"import-pgn", "pgn-stats"}) {
    SCOPED_TRACE(command);
    const RunResult r = RunBooktool({command, book, damaged});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "WARNING: No game could be read from " + damaged +
                         ".\nIt is not text: a damaged compressed file, or no PGN file.\n");
  }
  const RunResult imported = RunBooktool({"import-pgn", book, pgn, damaged});
  EXPECT_EQ(imported.exitCode, 3);
  EXPECT_EQ(imported.OutLines().at(0), "Games read: 60") << "the other file is imported";

  const RunResult text = RunBooktool({"import-text", book, damaged});
  EXPECT_EQ(text.exitCode, 3);
  EXPECT_EQ(text.err, "WARNING: No move could be read from " + damaged +
                          ".\nIt is not text: a binary or damaged file, not lines of moves.\n");
}

TEST_F(BooktoolPgnInput, FiltersLeaveGamesOutAndTheSummaryCountsThem) {
  const RunResult all = RunBooktool({"import-pgn", book, pgn});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.OutLines().size(), 6u) << "no filter lines unless asked: " << all.out;

  WriteFile(book, "");
  // Of the 60 games: 15 have result "*"; of the other 45, 9 have White at 2000 and 9 at 2100
  // (below 2200); of the 27 left, 9 are one-minute games (below 100 s); of the 18 left, the 6
  // of 2020 fall before 2021.01.01 (those of 2023 all had result "*").
  const RunResult r = RunBooktool({"import-pgn", book, pgn, "--skip-unknown-results", "--min-elo", "2200", "--min-time",
                                   "100", "--from-date", "2021.01.01", "--to-date", "2022.12.31"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_GE(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], "Games read: 12");
  const std::vector<std::string> filterLines(lines.begin() + 3, lines.begin() + 7);
  EXPECT_EQ(filterLines,
            (std::vector<std::string>{"Games with an unknown result skipped: 15", "Games below --min-elo skipped: 18",
                                      "Games below --min-time skipped: 9", "Games outside the dates skipped: 6"}));
}

TEST_F(BooktoolPgnInput, WrongFilterOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--min-elo", "-1"},
      {"--min-elo", "40000"},
      {"--min-time", "1.5"},
      {"--from-date", "2023-01-01"},
      {"--to-date", "2023.13.01"},
      {"--from-date", "2023.1.1"},
      {"--from-date", "2023.02.01", "--to-date", "2023.01.31"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    for (const char* command : {"import-pgn", "pgn-stats"}) {
      std::vector<std::string> args = {command, book, pgn};
      args.insert(args.end(), options.begin(), options.end());
      const RunResult r = RunBooktool(args);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(ReadFile(book), "");
}

// The progress line goes to stderr only: what a run writes on stdout is the same with it or
// without it, on a terminal or not.
TEST_F(BooktoolPgnInput, ProgressOnlyWhereAskedAndNeverInTheOutput) {
  const std::vector<std::string> stats = {"pgn-stats", book, pgn};
  const RunResult plain = RunBooktool(stats);
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "") << "not a terminal: no progress";

  const RunResult terminal = RunBooktoolWithTerminal(stats);
  EXPECT_EQ(terminal.out, plain.out);
  EXPECT_NE(terminal.err.find("\r\033[KReading games.pgn  0.0 of 0.0 MB (0%)"), std::string::npos) << terminal.err;
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\033[K") << "the line is cleared at the end";
  std::vector<std::string> capped = stats;
  capped.insert(capped.end(), {"--memory", "3"});
  const RunResult cappedTerminal = RunBooktoolWithTerminal(capped);
  EXPECT_EQ(cappedTerminal.out, plain.out);
  EXPECT_NE(cappedTerminal.err.find(" positions  buffer 0.0 of 3.0 MB"), std::string::npos)
      << "the buffer against --memory: " << cappedTerminal.err;

  std::vector<std::string> quiet = stats;
  quiet.push_back("--quiet");
  const RunResult quietTerminal = RunBooktoolWithTerminal(quiet);
  EXPECT_EQ(quietTerminal.out, plain.out);
  EXPECT_EQ(quietTerminal.err, "");

  std::vector<std::string> logged = stats;
  logged.push_back("--progress");
  const RunResult log = RunBooktool(logged);
  EXPECT_EQ(log.out, plain.out);
  ASSERT_FALSE(log.err.empty());
  EXPECT_EQ(log.err.back(), '\n') << "whole lines";
  EXPECT_EQ(log.err.find_first_of("\r\033"), std::string::npos) << log.err;
}

TEST(BooktoolProgressOptions, EveryLongCommandTakesThem) {
  for (const char* command :
       {"import-pgn", "pgn-stats", "import-text", "import-binary", "import-polyglot", "export-polyglot", "analyse"}) {
    SCOPED_TRACE(command);
    const RunResult help = RunBooktool({command, "--help"});
    EXPECT_NE(help.out.find("  --progress "), std::string::npos);
    EXPECT_NE(help.out.find("  --quiet "), std::string::npos);
  }
}

}  // namespace
}  // namespace vbm::testing
