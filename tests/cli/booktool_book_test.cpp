// booktool on book files: stats, dump, list and play.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "chess/hash.h"
#include "booktool_runner.h"
#include "chess/movegen.h"
#include "chess/position.h"

namespace vbm::testing {
namespace {

const std::string kStart(kStartFen);
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// Uppercase hex with byte 0 first, the same form the dump prints.
std::string KeyHex(const EntryKey& key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : key) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The moves of the position in generation order, as the list writes the moves not in the book.
std::vector<std::string> PlainListLines(const std::string& fen, const std::vector<std::string>& bookMoves) {
  // A FEN the parser refuses throws, so a bad test case fails loudly.
  const std::optional<Position> pos = ParseFen(fen);
  if (!pos) throw std::invalid_argument(fen);
  MoveList list;
  GenerateMoves(*pos, list);
  std::vector<std::string> lines;
  for (int i = 0; i < list.moveCount; ++i) {
    const std::string text = MoveText(list[i].move());
    if (std::find(bookMoves.begin(), bookMoves.end(), text) != bookMoves.end()) continue;
    // Keeps the generation order and prefixes each move with the position's fullmove number, as
    // the list prints the moves outside the book.
    lines.push_back(std::to_string(pos->fullmoveNumber) + ". " + text);
  }
  return lines;
}

class BooktoolBook : public ::testing::Test {
 protected:
  TempFolder folder;
  // folder is declared first because book is initialised from it.
  std::string book = folder.File("book.cob");
};

TEST_F(BooktoolBook, StatsAndDumpReadTheRecordsInBookOrder) {
  // The keys sort as 0011…77, 0011…78, 8000…01, FFEE…, which is the dump order below.
  const std::vector<Record> records = {
      {{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88}, 32767, 255, 0},
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, -5, 41, 200},
      {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, kNoValue, 0, 1},
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x78}, 0, 0, 255},
  };
  // Out of order, with three bytes of a partial record at the end.
  const std::string bytes = RecordBytes(records) + std::string("\x01\x02\x03", 3);
  WriteFile(book, bytes);

  const RunResult stats = RunBooktool({"stats", book});
  EXPECT_EQ(stats.exitCode, 0);
  EXPECT_EQ(stats.out, "Entries: 4\nUnsaved: false\n");
  // stats warns about the three extra bytes but still counts 4 entries.
  EXPECT_EQ(stats.err, "booktool: " + book +
                           " does not look like a book file (its size is not a multiple of 12 bytes); the bytes "
                           "after its last whole record are not read\n");

  const RunResult dump = RunBooktool({"dump", book});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.out,
            "0011223344556677 -5 41 200\n"
            "0011223344556678 0 0 255\n"
            "8000000000000001 -32768 0 1\n"
            "FFEEDDCCBBAA9988 32767 255 0\n");
  // The dump of the same file writes no warning.
  EXPECT_EQ(dump.err, "");
  // Reading sorts in memory only.
  EXPECT_EQ(ReadFile(book), bytes);
}

TEST_F(BooktoolBook, EmptyAndShortFilesAreEmptyBooks) {
  // An empty file and an 11-byte file, shorter than one 12-byte record.
  for (const std::string& bytes : {std::string(), std::string(11, '\x7F')}) {
    WriteFile(book, bytes);
    const RunResult stats = RunBooktool({"stats", book});
    EXPECT_EQ(stats.exitCode, 0);
    EXPECT_EQ(stats.out, "Entries: 0\nUnsaved: false\n");
    // A size that is no whole number of records is told, as the window asks before opening it.
    EXPECT_EQ(stats.err, bytes.empty() ? ""
                                       : "booktool: " + book +
                                             " does not look like a book file (its size is not a multiple of 12 "
                                             "bytes); the bytes after its last whole record are not read\n");
    const RunResult dump = RunBooktool({"dump", book});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err, "");
  }
}

TEST_F(BooktoolBook, MissingBookIsRefusedAndNotCreated) {
  const std::string missing = folder.File("missing.cob");
  const std::vector<std::vector<std::string>> cases = {
      {"stats", missing}, {"dump", missing}, {"list", missing}, {"play", missing, "--line", "e2e4"}};
  for (const auto& args : cases) {
    const RunResult r = RunBooktool(args);
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "booktool: " + missing + ": File doesn't exist!\n");
    // The refusal must not leave a new file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  // A folder is no book either.
  const RunResult dir = RunBooktool({"stats", folder.File("")});
  EXPECT_EQ(dir.exitCode, 1);
  EXPECT_NE(dir.err.find("File doesn't exist!"), std::string::npos);
}

struct BookMove {
  // The move as KeyOf takes it. The defaults give no value, no flags and weight 1.
  std::string move;  // stored form
  std::int16_t value = kNoValue;
  std::uint8_t flags = 0;
  std::uint8_t weight = 1;
};

struct ListCase {
  std::string name;
  std::string fen;   // the position listed
  // When line is empty the test passes --fen, or nothing for the start position.
  std::string line;  // played from the start position to reach it (then fen is where it leads)
  std::vector<BookMove> bookMoves;
  std::vector<std::string> bookLines;
};

TEST_F(BooktoolBook, ListShowsTheBookMoveListOfThePosition) {
  const std::string promotionFen = "7k/4P3/8/8/8/8/8/4K3 w - - 0 12";
  const std::string castlingFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // These expected lines show flag 1 as "P" (with the other move at 0%), flag 8 as "TN" and flag
  // 64 as "!!" after the move. A weight-0 entry gets no percentage. In these cases the move with
  // the larger share is listed first.
  const ListCase cases[] = {
      {"weights",
       kStart,
       "",
       {{"e2e4", kNoValue, 0, 3}, {"d2d4", kNoValue, 0, 1}},
       {"1. e2e4 3 |  62%", "1. d2d4 1 |  37%"}},
      {"values", kStart, "", {{"e2e4", 20, 0, 1}, {"d2d4", -10, 0, 1}}, {"1. e2e4  20 |  60%", "1. d2d4 -10 |  39%"}},
      {"tournament never without never",
       kStart,
       "",
       {{"e2e4", kNoValue, 0, 1}, {"d2d4", kNoValue, 8, 1}},
       {"1. e2e4    |  50%", "1. d2d4 TN |  50%"}},
      {"priority",
       kStart,
       "",
       {{"d2d4", kNoValue, 0, 1}, {"e2e4", kNoValue, 1, 1}},
       {"1. e2e4 P | 100%", "1. d2d4   |   0%"}},
      {"weight 0", kStart, "", {{"d2d4", kNoValue, 0, 0}, {"e2e4", kNoValue, 0, 2}}, {"1. e2e4 2 |  75%", "1. d2d4 0"}},
      {"castling", castlingFen, "", {{"e1h1"}}, {"1. e1h1 | 100%"}},
      {"promotion with comment",
       promotionFen,
       "",
       {{"e7e8q", kNoValue, 64, 3}, {"e1d1", kNoValue, 0, 7}},
       {"12. e1d1    7 |  60%", "12. e7e8q!! 3 |  40%"}},
      {"after a line", kAfterE4, "e2e4", {{"e7e5"}}, {"1. e7e5 | 100%"}},
      {"no book move", kStart, "", {}, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Record> records;
    std::vector<std::string> moves;
    for (const BookMove& m : c.bookMoves) {
      records.push_back({KeyOf(c.fen, m.move), m.value, m.flags, m.weight});
      moves.push_back(m.move);
    }
    // An entry of another position must not show up.
    records.push_back({KeyOf("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h8"), 5, 0, 9});
    WriteFile(book, RecordBytes(records));

    std::vector<std::string> args = {"list", book};
    if (!c.line.empty()) {
      args.insert(args.end(), {"--line", c.line});
    } else if (c.fen != kStart) {
      args.insert(args.end(), {"--fen", c.fen});
    }
    const RunResult r = RunBooktool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected = c.bookLines;
    expected.push_back("---");
    // Book lines, then "---", then every other legal move.
    for (const std::string& line : PlainListLines(c.fen, moves)) expected.push_back(line);
    EXPECT_EQ(r.OutLines(), expected);
  }
}

TEST_F(BooktoolBook, ListRefusesBadPositions) {
  WriteFile(book, "");
  // A FEN without its move counters is refused, and nothing goes to stdout.
  const RunResult fen = RunBooktool({"list", book, "--fen", "8/8/8/8/8/8/8/8 w - -"});
  EXPECT_EQ(fen.exitCode, 1);
  EXPECT_EQ(fen.out, "");
  EXPECT_EQ(fen.err, "Wrong Fen!\n");
  const RunResult line = RunBooktool({"list", book, "--line", "e2e4 e7"});
  EXPECT_EQ(line.exitCode, 1);
  EXPECT_EQ(line.err, "Invalid Gameline!\n");
  // No moves at all: nothing to list.
  const RunResult empty = RunBooktool({"list", book, "--fen", "8/8/8/8/8/8/8/8 w - - 0 1"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(BooktoolBook, PlayStoresEveryMoveOfTheLineAndSaves) {
  for (const bool autoPriority : {false, true}) {
    SCOPED_TRACE(autoPriority ? "auto priority" : "plain");
    WriteFile(book, "");
    std::vector<std::string> args = {"play", book, "--line", "e2e4 e7e5"};
    if (autoPriority) args.push_back("--auto-priority");
    const RunResult play = RunBooktool(args);
    ASSERT_EQ(play.exitCode, 0) << play.err;
    EXPECT_EQ(play.out, "");
    EXPECT_EQ(play.err, "");

    // --auto-priority stores flags 1 on each played move, which is what list shows as "P".
    const std::string flags = autoPriority ? "1" : "0";
    const RunResult dump = RunBooktool({"dump", book});
    EXPECT_EQ(dump.out, KeyHex(KeyOf(kAfterE4, "e7e5")) + " -32768 " + flags + " 1\n" + "95518ECECE8E63DA -32768 " +
                            flags + " 1\n");
    // Two moves make 2 records of 12 bytes each.
    EXPECT_EQ(ReadFile(book).size(), 24u);
  }
  // These checks read the book left by the last loop pass, the one with auto priority.
  const RunResult start = RunBooktool({"list", book});
  ASSERT_FALSE(start.OutLines().empty());
  EXPECT_EQ(start.OutLines()[0], "1. e2e4 P | 100%");
  const RunResult afterE4 = RunBooktool({"list", book, "--line", "e2e4"});
  ASSERT_FALSE(afterE4.OutLines().empty());
  EXPECT_EQ(afterE4.OutLines()[0], "1. e7e5 P | 100%");
}

TEST_F(BooktoolBook, PlayTakesSanAsItTakesCoordinates) {
  WriteFile(book, "");
  ASSERT_EQ(RunBooktool({"play", book, "--line", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"}).exitCode, 0);
  const std::string coordinates = ReadFile(book);
  WriteFile(book, "");
  const RunResult san = RunBooktool({"play", book, "--line", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O"});
  ASSERT_EQ(san.exitCode, 0) << san.err;
  EXPECT_EQ(san.err, "");
  // SAN input must give byte-for-byte the same book as the coordinate line: 7 records.
  EXPECT_EQ(ReadFile(book), coordinates);
  EXPECT_EQ(coordinates.size(), 7u * 12);
}

TEST_F(BooktoolBook, PlayKeepsExistingEntries) {
  const Record e4{KeyOf(kStart, "e2e4"), -30, 2, 3};
  const Record other{KeyOf("4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h8"), 5, 16, 9};
  WriteFile(book, RecordBytes({e4, other}));
  // Extra spaces around the moves are accepted. e2e4 already exists, so it keeps -30, flags 2 and
  // weight 3 even with --auto-priority.
  const RunResult play = RunBooktool({"play", book, "--line", " e2e4  d7d5 ", "--auto-priority"});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  const RunResult dump = RunBooktool({"dump", book});
  std::vector<std::string> expected = {KeyHex(e4.key) + " -30 2 3", KeyHex(other.key) + " 5 16 9",
                                       KeyHex(KeyOf(kAfterE4, "d7d5")) + " -32768 1 1"};
  // Sorted because the dump lists entries in key order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dump.OutLines(), expected);
}

TEST_F(BooktoolBook, PlayWithABadLineLeavesTheBookAsItWas) {
  const std::string bytes = RecordBytes({{KeyOf(kStart, "e2e4"), 7, 0, 4}});
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"e2e4 e7", "Invalid Gameline!"},   {"e2e4 e7e5 z1f3", "Invalid Gameline!"},
      {"e3e4", "Invalid Gameline!"},      {"d2d4 d2d4", "Invalid Gameline!"},
      {"d1d8", "Invalid Gameline!"},      {"e2e4 e7e5 e1e3", "Invalid Gameline!"},
      {"e4 e5 Ke3", "Invalid Gameline!"}, {"1. e4 e5 2. Nf6", "Invalid Gameline!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(book, bytes);
    const RunResult r = RunBooktool({"play", book, "--line", c.line});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(book), bytes);
    // Nothing else was written beside the book.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
  }
}

TEST_F(BooktoolBook, ProgressIsDrawnOnlyOnATerminalAndCleared) {
  // Out of order, so loading also sorts.
  WriteFile(book, RecordBytes({{KeyOf(kStart, "e2e4")}, {KeyOf(kAfterE4, "e7e5")}}));
  const RunResult terminal = RunBooktoolWithTerminal({"stats", book});
  EXPECT_EQ(terminal.exitCode, 0);
  EXPECT_EQ(terminal.out, "Entries: 2\nUnsaved: false\n");
  EXPECT_NE(terminal.err.find("Load Data"), std::string::npos) << terminal.err;
  EXPECT_NE(terminal.err.find("Sorting 2 entries"), std::string::npos) << terminal.err;
  // A carriage return followed by the erase-to-end-of-line escape wipes the progress line, and it
  // must be the last thing written.
  const std::string clear = "\r\033[K";
  ASSERT_GE(terminal.err.size(), clear.size());
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - clear.size()), clear);

  const RunResult plain = RunBooktool({"stats", book});
  EXPECT_EQ(plain.out, terminal.out);
  // Off a terminal, stderr stays empty.
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace vbm::testing
