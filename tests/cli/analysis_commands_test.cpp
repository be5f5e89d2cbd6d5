// booktool analyse, export, import-binary and import-text, run as the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/hash.h"
#include "booktool_runner.h"
#include "chess/position.h"

namespace vbm::testing {
namespace {

// The start position as a std::string, so it can be joined to other text and passed to KeyOf and
// as a --fen argument.
const std::string kStart(kStartFen);
// The position after 1.e4 with black to move; the replies e5 and c5 in WriteSmallBook are keyed on
// it.
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// The tail every analyse run prints, whatever it found. For the small book the whole walk counts 3
// leaves (e5, c5, d4), and a walk below 1.e4 counts 2 (e5, c5).
std::string Report(int leaves) { return "\nAnalysis finished!\nLeafNodeCount: " + std::to_string(leaves) + "\n\n\n"; }

// Copies the key bytes into a Hash8 and formats them with HashToText, the form find-move takes.
// This assumes the key fits in a Hash8.
std::string KeyText(const EntryKey& key) {
  Hash8 h;
  std::copy(key.begin(), key.end(), h.begin());
  return HashToText(h);
}

// Each test gets its own temporary folder and book path. Analyse builds "booktool analyse BOOK"
// followed by the given words.
class BooktoolAnalysis : public ::testing::Test {
 protected:
  // 1.e4 ("!", value 100) with the replies e5 (Flag, 30) and c5 (disabled, -10); 1.d4 disabled.
  void WriteSmallBook() {
    // Each record is key, value, flags, weight, the same order as the fields of BookMove in the
    // book tests.
    WriteFile(book, RecordBytes({
                        {KeyOf(kStart, "e2e4"), 100, 32, 5},
                        {KeyOf(kAfterE4, "e7e5"), 30, 16, 1},
                        {KeyOf(kAfterE4, "c7c5"), -10, 0, 0},
                        {KeyOf(kStart, "d2d4"), kNoValue, 0, 0},
                    }));
  }
  RunResult Analyse(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"analyse", book};
    args.insert(args.end(), words.begin(), words.end());
    return RunBooktool(args);
  }

  // The folder must be declared before book, because book is initialised from folder.File and
  // members are built in declaration order.
  TempFolder folder;
  std::string book = folder.File("book.cob");
};

struct AnalyseCase {
  std::vector<std::string> words;
  std::string out;
};

TEST_F(BooktoolAnalysis, SearchesPrintWhatTheRunAppends) {
  WriteSmallBook();
  const std::string before = ReadFile(book);
  // A found move is printed after the moves that lead to it, then a space. Root moves like e2e4
  // and d2d4 therefore start with a space. With --line e2e4 the line is part of the prefix, while
  // with --fen the prefix is empty. find-position prints an empty line for the start position
  // itself, and "?" matches nothing.
  const std::vector<AnalyseCase> cases = {
      {{"find-comment", "!"}, " e2e4\n" + Report(3)},
      {{"find-comment", "?"}, Report(3)},
      {{"find-flag"}, "e2e4 e7e5\n" + Report(3)},
      {{"find-disabled"}, "e2e4 c7c5\n d2d4\n" + Report(3)},
      {{"find-position", "0x95518ECECE8E5195"}, "\n" + Report(3)},
      {{"find-move", KeyText(KeyOf(kAfterE4, "e7e5"))}, "e2e4 e7e5\n" + Report(3)},
      {{"find-flag", "--line", "e2e4"}, "e2e4 e7e5\n" + Report(2)},
      {{"find-disabled", "--fen", kAfterE4}, " c7c5\n" + Report(2)},
  };
  for (const AnalyseCase& c : cases) {
    // Names the operation in a failure message, since all cases share one loop.
    SCOPED_TRACE(c.words[0]);
    const RunResult r = Analyse(c.words);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // Compares the raw bytes, so even a save that rewrote the same records in another order would
  // fail.
  EXPECT_EQ(ReadFile(book), before) << "searches do not save";
}

TEST_F(BooktoolAnalysis, MiniMaxReportsJumpsAndSaves) {
  WriteSmallBook();
  // e4 goes from 100 to -30, the negated value of black's reply e5 (30). That change is what gets
  // e4 printed.
  RunResult r = Analyse({"minimax"});  // jump 50: 100 against -30
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, " e2e4\n" + Report(3));
  // This run reads the book the first run saved, where e4 already holds -30, so there is nothing
  // to report.
  r = Analyse({"minimax", "0"});
  EXPECT_EQ(r.out, Report(3));
  const RunResult dump = RunBooktool({"dump", book});
  // The dump shows e4 rewritten with value -30 while its flags (32) and weight (5) are kept.
  EXPECT_NE(dump.out.find(" -30 32 5\n"), std::string::npos) << dump.out;
}

TEST_F(BooktoolAnalysis, RemoveOrphansBelowALineSavesTheRest) {
  WriteSmallBook();
  const RunResult r = Analyse({"remove-orphans", "--line", "e2e4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Unlike the searches, this operation adds an orphan count line between the leaf count and the
  // blank lines. The book goes from 4 entries to 2.
  EXPECT_EQ(r.out, "\nAnalysis finished!\nLeafNodeCount: 2\n2 Orphans found and removed\n\n\n");
  EXPECT_EQ(RunBooktool({"stats", book}).out, "Entries: 2\nUnsaved: false\n");
}

TEST_F(BooktoolAnalysis, WrongOperationsAreUsageErrors) {
  WriteSmallBook();
  // Unknown operations, missing or extra arguments, an out-of-range number and a malformed hash.
  // Each is a usage error: exit 2, nothing on stdout, the usage text on stderr.
  const std::vector<std::vector<std::string>> wrong = {
      {"find-everything"}, {"find-comment"},     {"find-comment", "!!!"},
      {"minimax", "abc"},  {"minimax", "32768"}, {"find-position", "0x12"},
      {"find-move"},       {"find-flag", "x"},   {"remove-orphans", "1"},
  };
  for (const auto& words : wrong) {
    SCOPED_TRACE(words[0]);
    const RunResult r = Analyse(words);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: booktool analyse"), std::string::npos);
  }
  // Some refusals also name the bad argument before the usage.
  EXPECT_NE(Analyse({"find-comment", "x"}).err.find("Invalid Comment!"), std::string::npos);
  EXPECT_NE(Analyse({"find-move", "0x0000"}).err.find("Invalid Hash!"), std::string::npos);
  // A book that does not exist is a run failure (exit 1), not a usage error (exit 2).
  const RunResult missing = RunBooktool({"analyse", folder.File("none.cob"), "find-flag"});
  EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(BooktoolAnalysis, ShortRunDrawsNoProgressOnATerminal) {
  WriteSmallBook();
  // The same find-flag run as above, with stderr attached to a terminal.
  const RunResult r = RunBooktoolWithTerminal({"analyse", book, "find-flag"});
  EXPECT_EQ(r.exitCode, 0);
  // Loading the book may show its own progress; the walk shows none.
  EXPECT_EQ(r.err.find("Analysis"), std::string::npos) << r.err;
}

// Reuses the analysis fixture (folder, book path and WriteSmallBook) under a second suite name.
class BooktoolExportImport : public BooktoolAnalysis {};

// The zero bytes are whole 6-byte records. There are three after the full tree's two moves and two
// after the one move below e4: one more than the moves each time.
TEST_F(BooktoolExportImport, ExportWritesTheTreeBelowThePosition) {
  WriteFile(book, RecordBytes({{KeyOf(kStart, "e2e4"), 25, 1, 7}, {KeyOf(kAfterE4, "e7e5")}}));
  const std::string e4 = std::string("\xCB\x06\x19\x00\x01\x07", 6);
  const std::string e5 = std::string("\xF3\x08\x00\x80\x00\x01", 6);

  RunResult r = RunBooktool({"export", book, folder.File("all.bin")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(folder.File("all.bin")), e4 + e5 + std::string(18, '\0'));

  // --line e2e4 and --fen of the same position must write the same bytes.
  r = RunBooktool({"export", book, folder.File("line.bin"), "--line", "e2e4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(folder.File("line.bin")), e5 + std::string(12, '\0'));
  r = RunBooktool({"export", book, folder.File("fen.bin"), "--fen", kAfterE4});
  EXPECT_EQ(ReadFile(folder.File("fen.bin")), e5 + std::string(12, '\0'));
}

TEST_F(BooktoolExportImport, ExportRefusesAnExistingFileUnlessForced) {
  WriteSmallBook();
  WriteFile(folder.File("old.bin"), "old");
  RunResult r = RunBooktool({"export", book, folder.File("old.bin")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: File already existing!\n");
  EXPECT_EQ(r.out, "");
  // The refused export leaves the existing file untouched.
  EXPECT_EQ(ReadFile(folder.File("old.bin")), "old");

  // With --force the old file is overwritten with exactly what a fresh export writes.
  r = RunBooktool({"export", book, folder.File("old.bin"), "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(RunBooktool({"export", book, folder.File("new.bin")}).exitCode, 0);
  EXPECT_EQ(ReadFile(folder.File("old.bin")), ReadFile(folder.File("new.bin")));
}

TEST_F(BooktoolExportImport, ImportBinaryRoundTripGivesTheSameBook) {
  WriteSmallBook();
  ASSERT_EQ(RunBooktool({"export", book, folder.File("tree.bin")}).exitCode, 0);
  const std::string copy = folder.File("copy.cob");
  // An empty file is an empty book (see EmptyAndShortFilesAreEmptyBooks), so the import starts
  // from nothing.
  WriteFile(copy, "");
  const RunResult r = RunBooktool({"import-binary", copy, folder.File("tree.bin")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Comparing dumps rather than bytes makes the check independent of record order in the file.
  EXPECT_EQ(RunBooktool({"dump", copy}).out, RunBooktool({"dump", book}).out);
}

TEST_F(BooktoolExportImport, RefusedImportsLeaveTheBookFile) {
  WriteSmallBook();
  const std::string before = ReadFile(book);
  RunResult r = RunBooktool({"import-binary", book, folder.File("none.bin")});
  EXPECT_EQ(r.exitCode, 1);
  // The second line is the system's error text for the missing input file.
  EXPECT_EQ(r.err, "ERROR: Couldn't load file!\nNo such file or directory\n");
  r = RunBooktool({"import-text", book, folder.File("none.txt")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: Couldn't load file!\nNo such file or directory\n");
  EXPECT_EQ(ReadFile(book), before);
}

// An import that goes on past a fault, as the windows' imports do, is saved: its messages go to
// stderr and it exits 0.
TEST_F(BooktoolExportImport, ImportsThatGoOnAreSaved) {
  WriteFile(book, "");
  // The first line plays fully. e3e4 is illegal, and the d7d5 after it is skipped too. The second
  // g1f3 is illegal for black, and b8c6 after it is skipped. That is 4 skipped moves, leaving 3
  // entries: e2e4, e7e5 and g1f3.
  WriteFile(folder.File("lines.txt"), "e2e4 e7e5\ne3e4 d7d5\ng1f3 g1f3 b8c6\n");
  RunResult r = RunBooktool({"import-text", book, folder.File("lines.txt")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "4 moves could not be played and were skipped\n");
  EXPECT_EQ(RunBooktool({"stats", book}).out, "Entries: 3\nUnsaved: false\n");

  // 258 knight moves deep: more than the replay stack holds.
  std::string deep;
  // The four moves bring the knights back home, so the positions repeat every four plies.
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < 258; ++i) {
    const std::string m = cycle[i % 4];
    const int from = SquareFromText(m.substr(0, 2)), to = SquareFromText(m.substr(2, 2));
    const std::uint16_t word = MoveWord(from, to, 0);
    // Each record is the move word, low byte first, followed by four fixed bytes.
    deep += std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8), 0, 0, 0, 1};
  }
  // 259 all-zero records follow the 258 moves, one more than the moves, as in the exports above.
  deep += std::string(6 * 259, '\0');
  WriteFile(folder.File("deep.bin"), deep);
  r = RunBooktool({"import-binary", book, folder.File("deep.bin")});
  EXPECT_EQ(r.exitCode, 0);
  // The import stops with an error, yet exits 0 and saves.
  EXPECT_EQ(r.err, "ERROR: File nested too deep!\n");
  // The knight moves stored before the stop join the three entries (g1f3 was one of them).
  EXPECT_EQ(RunBooktool({"stats", book}).out, "Entries: 6\nUnsaved: false\n");
}

TEST_F(BooktoolExportImport, ImportTextStoresTheLinesAndSaves) {
  WriteFile(book, "");
  // A line starting with ';' and a blank line add nothing. Four moves are stored, and the '-'
  // after d7d5 changes that entry's flags.
  WriteFile(folder.File("lines.txt"), "; openings\ne2e4 e7e5\n\nd2d4 d7d5-\n");
  const RunResult r = RunBooktool({"import-text", book, folder.File("lines.txt")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const RunResult dump = RunBooktool({"dump", book});
  EXPECT_EQ(RunBooktool({"stats", book}).out, "Entries: 4\nUnsaved: false\n");
  const std::string d5 = KeyText(KeyOf("rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1", "d7d5"));
  std::string d5Hex;  // dump writes byte 0 first
  // Skips the two-character prefix and reverses the order of the eight byte pairs. KeyText puts
  // the bytes in the opposite order to the dump.
  for (int i = 0; i < 8; ++i) d5Hex += d5.substr(2 + 2 * (7 - i), 2);
  EXPECT_NE(dump.out.find(d5Hex + " -32768 12 1\n"), std::string::npos) << dump.out;
  // Only the d7d5 entry may be written with flags 0 and weight 1.
  EXPECT_EQ(dump.out.find(" 0 1\n"), std::string::npos) << "every other entry has Priority";
}

}  // namespace
}  // namespace vbm::testing
