// booktool import-pgn and pgn-stats on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "booktool_runner.h"
#include "chess/hash.h"
#include "chess/moves.h"
#include "chess/position.h"

namespace vbm::testing {
namespace {

// Four games: a has Elo tags and {score/depth} comments, b is a draw with one such comment, c
// starts from a FEN set-up, and d has no Result tag and stops at 2. Ke3, which the king on e1
// cannot play, so only 1. d4 d5 of it are counted.
const std::string kGames =
    "[Event \"a\"]\n[Result \"1-0\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2000\"]\n\n1. e4 {+0.31/14} e5 {-0.20/9} 2. Nf3 "
    "1-0\n\n"
    "[Event \"b\"]\n[Result \"1/2-1/2\"]\n\n1. e4 {+0.50/8} c5 1/2-1/2\n\n"
    "[Event \"c\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7\n\n"
    "[Event \"d\"]\n\n1. d4 d5 2. Ke3 Nf6\n\n";

// Plays the moves of a line from the start position and returns that position's hash as text, the
// form in which pgn-stats prints its keys; value() is taken unchecked because every line passed
// here is fixed and legal.
std::string HashAfter(const std::string& line) {
  Position pos;
  pos.SetStartPosition();
  const std::vector<Move> moves = ParseGameLine(line).value();
  for (const Move& m : moves) ApplyMove(pos, m);
  return HashToText(ComputePositionHash(pos));
}

// Each test gets a fresh temporary folder with an empty book and kGames as games.pgn. folder must
// stay declared before book and pgn, because their initializers call folder.File and members are
// built in declaration order.
class BooktoolPgn : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(book, "");
    WriteFile(pgn, kGames);
  }
  TempFolder folder;
  std::string book = folder.File("book.cob");
  std::string pgn = folder.File("games.pgn");
};

TEST_F(BooktoolPgn, PgnStatsPrintsOneLinePerPositionInKeyOrder) {
  // With --deepest, the evaluation with the greater depth is kept for a position, as the e4 line
  // below shows: depth 14 wins over depth 8.
  const RunResult r = RunBooktool({"pgn-stats", book, pgn, "--deepest"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_EQ(lines.size(), 6u);  // e4, e4 e5, e4 e5 Nf3, e4 c5, d4, d4 d5
  // After 1. e4 in two games: a win and a draw, the deeper 14 kept, 0.50 at depth 8 taken back;
  // White's expectation 1 / 1.1 at 2400 against 2000, then 0.5 at the default 2000.
  const std::string e4 = HashAfter("e2e4") + " 1 0 1 0 14 31.000000 1 1.409091";
  EXPECT_NE(std::find(lines.begin(), lines.end(), e4), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), HashAfter("e2e4 e7e5") + " 1 0 0 0 9 -20.000000 1 0.090909"),
            lines.end())
      << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), HashAfter("d2d4 d7d5") + " 0 0 0 1 0 0.000000 0 0.500000"),
            lines.end())
      << r.out;
  // Buffer order: ascending keys, byte 0 first (the text shows byte 7 first).
  std::vector<std::string> keys;
  // The key text starts at offset 2 and shows byte 7 first. Taking pairs from i = 7 down to 0 puts
  // byte 0 first, so that plain string comparison follows the buffer's order. For example,
  // "..0102030405060708" becomes "0807060504030201".
  for (const std::string& line : lines) {
    std::string bytes;
    for (int i = 7; i >= 0; --i) bytes += line.substr(2 + 2 * i, 2);
    keys.push_back(bytes);
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(ReadFile(book), "") << "pgn-stats saves nothing";
}

TEST_F(BooktoolPgn, ImportPgnMergesSavesAndSummarises) {
  // The same file is given twice and each copy is read on its own: 8 games, less the 2 copies of
  // the set-up game c, give 6 read. Repeated positions fall on the same keys, so there are still 6
  // entries.
  const RunResult r = RunBooktool({"import-pgn", book, pgn, pgn, "--weights", "wins", "--values"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Games read: 6\n"
            "Set-up games skipped: 2\n"
            "Games cut short: 2\n"
            "Positions in the buffer: 6\n"
            "Moves merged: 6\n"
            "Entries in the book: 6\n");
  const RunResult stats = RunBooktool({"stats", book});
  EXPECT_EQ(stats.out, "Entries: 6\nUnsaved: false\n");
  // No entry keeps the new-entry mark once merged.
  const RunResult dump = RunBooktool({"dump", book});
  for (const std::string& line : dump.OutLines()) EXPECT_EQ(line.find(" 5 0"), std::string::npos) << line;
}

TEST_F(BooktoolPgn, AMissingFileLeavesTheBookUntouched) {
  // One start-position record for e2e4; the snapshot must survive every case and both commands, so
  // a failed load may never write the book.
  WriteFile(book, RecordBytes({Record{KeyOf(std::string(kStartFen), "e2e4"), 10, 0, 3}}));
  const std::string before = ReadFile(book);
  // The path and the reason on the next line, whichever of the files it is.
  const struct {
    std::vector<std::string> files;
    std::string err;
  } cases[] = {
      {{pgn, folder.File("missing.pgn")}, folder.File("missing.pgn") + ": No such file or directory"},
      {{folder.File("missing.pgn"), pgn}, folder.File("missing.pgn") + ": No such file or directory"},
      {{pgn, folder.File("")}, folder.File("") + ": Is a directory"},
  };
  // Cases cover a missing file in the last and in the first place, and folder.File(""), which
  // names the folder itself and so fails as a directory. Every case runs under both commands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    for (const char* command : {"import-pgn", "pgn-stats"}) {
      std::vector<std::string> args = {command, book};
      args.insert(args.end(), c.files.begin(), c.files.end());
      const RunResult r = RunBooktool(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "ERROR: Couldn't load file!\n" + c.err + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(ReadFile(book), before);
}

TEST_F(BooktoolPgn, OutOfRangeOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--max-plies", "101"},  {"--max-plies", "-1"},         {"--min-games", "0"},
      {"--min-games", "1001"}, {"--weight-relevance", "101"}, {"--value-relevance", "x"},
      {"--weights", "draws"},  {"--disable-new", "red"},      {"--set-flags", "P,X"},
      {"--flags-for", "some"}, {"--default-elo", "2000.5"},   {"--default-elo", "40000"},
      {"--memory", "0"},       {"--memory", "1.5"},           {"--prune", "-1"},
  };
  // Each option alone makes import-pgn a usage error (exit 2) with nothing on stdout. The two
  // pgn-stats checks after the loop cover options that pgn-stats checks itself.
  for (const auto& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    std::vector<std::string> args = {"import-pgn", book, pgn};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = RunBooktool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(RunBooktool({"pgn-stats", book, pgn, "--max-plies", "200"}).exitCode, 2);
  EXPECT_EQ(RunBooktool({"pgn-stats", book, pgn, "--memory", "none"}).exitCode, 2);
  EXPECT_EQ(ReadFile(book), "");
}

// Ranges read apart, summed bucket by bucket and merged from parts give the ordinary import's book.
TEST_F(BooktoolPgn, RangesSummedByBucketsAndImportedFromPartsGiveTheSameBook) {
  // parted starts as a byte copy of book, so the import from parts and the whole import begin from
  // the same book and their results can be compared byte for byte.
  WriteFile(book, RecordBytes({Record{KeyOf(std::string(kStartFen), "e2e4"), 10, 0, 3}}));
  const std::string parted = folder.File("parted.cob");
  WriteFile(parted, ReadFile(book));
  const std::vector<std::string> options = {"--weights", "elo", "--values", "--default-elo", "1900"};
  std::vector<std::string> args = {"import-pgn", book, pgn};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult whole = RunBooktool(args);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;

  // The cut falls inside game b. The first range reports 2 games (a and b) and the second reports
  // 1 (d, since c is a set-up game). So the split game b is counted once, in the range where it
  // starts.
  const std::string cut = std::to_string(kGames.find("c5"));  // inside game b
  const std::vector<std::string> ranges = {"0:" + cut, cut + ":"};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    parts.push_back(folder.File("read" + std::to_string(i) + ".part"));
    const RunResult r =
        RunBooktool({"pgn-stats", parted, pgn, "--range", ranges[i], "--out", parts.back(), "--default-elo", "1900"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.OutLines().front(), i == 0 ? "Games read: 2" : "Games read: 1") << r.out;
  }
  std::vector<std::string> buckets;
  // Each merge-parts run writes one of two buckets from both range parts; the two bucket files are
  // then given to import-pgn --parts together.
  for (const char* b : {"0", "1"}) {
    buckets.push_back(folder.File(std::string("bucket") + b + ".part"));
    const RunResult r =
        RunBooktool({"merge-parts", buckets.back(), parts[0], parts[1], "--buckets", "2", "--bucket", b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The weighting options are given only here, at the import; the pgn-stats readings got only
  // --default-elo, which must match the whole import's 1900.
  args = {"import-pgn", parted, "--parts", buckets[0], buckets[1]};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult fromParts = RunBooktool(args);
  ASSERT_EQ(fromParts.exitCode, 0) << fromParts.err;
  EXPECT_NE(fromParts.out.find("Entries in the book: 6"), std::string::npos) << fromParts.out;
  EXPECT_EQ(ReadFile(parted), ReadFile(book));
}

// A range past the end of the file is refused; the parts of a file that changed between their
// readings, and the parts of an only-existing reading against another book, do not add up.
TEST_F(BooktoolPgn, PartsOfAChangedFileOrAnotherBookAreRefused) {
  const std::string size = std::to_string(kGames.size());
  const std::string out = folder.File("out.part");
  // The start byte lies far beyond kGames.size(), so the reading is refused before any part file
  // is created.
  RunResult r = RunBooktool({"pgn-stats", book, pgn, "--range", "50000000:51000000", "--out", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, pgn + ": the range starts at byte 50000000, past the end of the file (" + size + " bytes)\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // The file grows between the readings of its two ranges.
  const std::string cut = std::to_string(kGames.find("[Event \"c\"]"));
  const std::string first = folder.File("first.part");
  const std::string second = folder.File("second.part");
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--range", "0:" + cut, "--out", first}).exitCode, 0);
  // The file is doubled between the two readings, so the second part records 2 * kGames.size()
  // bytes while the first records kGames.size().
  WriteFile(pgn, kGames + kGames);
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--range", cut + ":", "--out", second}).exitCode, 0);
  const std::string changed = " was read from " + pgn + " at " + std::to_string(2 * kGames.size()) +
                              " bytes, other parts at " + size + " bytes: the file changed between the readings\n";
  // The error names the second part, the one whose recorded size disagrees with the parts before
  // it; merge-parts leaves no output file behind.
  r = RunBooktool({"merge-parts", out, first, second});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, second + changed);
  EXPECT_FALSE(std::filesystem::exists(out));
  r = RunBooktool({"import-pgn", book, "--parts", first, second});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, second + changed);
  EXPECT_EQ(ReadFile(book), "");

  // Only the moves of the book it was read against: another book refuses the part.
  const std::string other = folder.File("other.cob");
  WriteFile(book, RecordBytes({Record{KeyOf(std::string(kStartFen), "e2e4"), 10, 0, 3}}));
  WriteFile(other, RecordBytes({Record{KeyOf(std::string(kStartFen), "d2d4"), 10, 0, 3}}));
  const std::string existing = folder.File("existing.part");
  // Read with --only-existing against a book holding only e2e4 at the start, the part keeps one
  // position, as the last import in this test shows with "Positions in the buffer: 1".
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--only-existing", "--out", existing}).exitCode, 0);
  const std::string before = ReadFile(other);
  // other holds d2d4 in place of e2e4, so it is another book than the one the part was read
  // against; it must stay byte for byte as it was.
  r = RunBooktool({"import-pgn", other, "--parts", existing, "--only-existing"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "The parts were read with --only-existing against another book than " + other +
                       "; they are refused and the book is left as it was\n");
  EXPECT_EQ(ReadFile(other), before);
  r = RunBooktool({"import-pgn", book, "--parts", existing, "--only-existing"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Positions in the buffer: 1\n"), std::string::npos) << r.out;
}

TEST_F(BooktoolPgn, PartsOfOtherOptionsOrDamagedAreRefusedByNameAndNothingIsWritten) {
  const std::string capped = folder.File("capped.part");
  const std::string plain = folder.File("plain.part");
  // Both parts are read while the book is still empty and differ only in --max-plies, so mixing
  // them is refused for reading options alone.
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--out", capped, "--max-plies", "3"}).exitCode, 0);
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--out", plain}).exitCode, 0);
  WriteFile(book, RecordBytes({Record{KeyOf(std::string(kStartFen), "d2d4"), 7, 0, 2}}));
  const std::string before = ReadFile(book);

  RunResult r = RunBooktool({"import-pgn", book, "--parts", plain, capped});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(capped + " was read with other reading options"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(book), before);

  const std::string out = folder.File("out.part");
  r = RunBooktool({"merge-parts", out, plain, capped});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(capped + " was read with other reading options"), std::string::npos) << r.err;

  std::string bytes = ReadFile(plain);
  // One bit of a byte near the end of the part is flipped; both merge-parts and import-pgn must
  // then name the file as damaged and write nothing.
  bytes[bytes.size() - 3] ^= 0x40;
  WriteFile(plain, bytes);
  r = RunBooktool({"merge-parts", out, plain});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(plain + " is damaged"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  r = RunBooktool({"import-pgn", book, "--parts", plain});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(plain + " is damaged"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(book), before);

  // Usage errors: a range whose end comes before its start, a range without a colon, two PGN files
  // with --out, --range without --out, bucket 2 when the buckets are 0 and 1, and --bucket without
  // --buckets.
  const std::vector<std::vector<std::string>> usage = {
      {"pgn-stats", book, pgn, "--out", out, "--range", "9:3"},
      {"pgn-stats", book, pgn, "--out", out, "--range", "3"},
      {"pgn-stats", book, pgn, pgn, "--out", out},
      {"pgn-stats", book, pgn, "--range", "0:3"},
      {"merge-parts", out, capped, "--buckets", "2", "--bucket", "2"},
      {"merge-parts", out, capped, "--bucket", "0"},
  };
  for (const auto& args : usage) EXPECT_EQ(RunBooktool(args).exitCode, 2) << args[0] << " " << args.back();
}

}  // namespace
}  // namespace vbm::testing
