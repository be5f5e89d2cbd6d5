// booktool export-polyglot and import-polyglot against the polyglot program itself and a real
// public book. Both come with tools/setup.sh; a missing one fails the tests that use it, and only
// those.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "booktool_runner.h"
#include "chess/polyglot.h"

namespace vbm::testing {
namespace {

constexpr const char* kPolyglot = "/usr/games/polyglot";
constexpr const char* kPublicBook = "/usr/share/games/gnuchess/book.bin";  // 180,358 entries
const std::string kStart(kStartFen);

// Runs a shell command and returns its standard output; the test fails when it does not exit 0.
std::string Capture(const std::string& command) {
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  EXPECT_NE(p, nullptr) << command;
  if (!p) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

// `polyglot dump-book` of one colour: its lines of play with the shares it reads from the file.
std::string DumpBook(const std::string& bin, const std::string& colour, const TempFolder& folder) {
  const std::string out = folder.File("dump-" + colour + ".txt");
  std::filesystem::remove(out);
  Capture(std::string(kPolyglot) + " dump-book -bin " + bin + " -color " + colour + " -out " + out);
  return ReadFile(out);
}

// The figures of `polyglot info-book`: lines and positions for each colour, isolated positions.
std::string InfoBook(const std::string& bin) {
  const std::string text = Capture(std::string(kPolyglot) + " info-book -bin " + bin);
  const std::size_t start = text.find("Lines for white");
  EXPECT_NE(start, std::string::npos) << text;
  return start == std::string::npos ? text : text.substr(start);
}

// The (key, move) pairs of a Polyglot file, with their weights.
std::map<std::pair<std::uint64_t, std::uint16_t>, std::uint16_t> Moves(const std::string& bin) {
  const std::string bytes = ReadFile(bin);
  std::map<std::pair<std::uint64_t, std::uint16_t>, std::uint16_t> moves;
  for (std::size_t i = 0; i + kPolyglotEntryBytes <= bytes.size(); i += kPolyglotEntryBytes) {
    const PolyglotEntry e = DecodePolyglotEntry(reinterpret_cast<const std::uint8_t*>(bytes.data() + i));
    moves[{e.key, e.move}] = e.weight;
  }
  return moves;
}

std::set<std::uint64_t> Keys(const std::map<std::pair<std::uint64_t, std::uint16_t>, std::uint16_t>& moves) {
  std::set<std::uint64_t> keys;
  for (const auto& [km, w] : moves) keys.insert(km.first);
  return keys;
}

#define REQUIRE_POLYGLOT() \
  ASSERT_TRUE(std::filesystem::exists(kPolyglot)) << "the polyglot program is missing: run tools/setup.sh"
#define REQUIRE_PUBLIC_BOOK() \
  ASSERT_TRUE(std::filesystem::exists(kPublicBook)) << "gnuchess-book is missing: run tools/setup.sh"

class BooktoolPolyglot : public ::testing::Test {
 protected:
  // A new, empty book file.
  std::string NewBook(const std::string& name) {
    const std::string path = folder.File(name);
    WriteFile(path, "");
    return path;
  }
  TempFolder folder;
};

TEST_F(BooktoolPolyglot, ExportIsReadBackByPolyglot) {
  REQUIRE_POLYGLOT();
  const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
  const std::string italian = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  const std::string book = folder.File("book.cob");
  WriteFile(book,
            RecordBytes({
                {KeyOf(kStart, "e2e4"), kNoValue, 0, 3},
                {KeyOf(kStart, "d2d4"), kNoValue, 0, 1},
                {KeyOf(kStart, "g1f3"), kNoValue, 0, 0},  // disabled
                {KeyOf(afterE4, "e7e5"), kNoValue, 0, 1},
                {KeyOf(afterE4, "c7c5"), -40, 0, 1},  // the user sees +40: the better move
                {KeyOf("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "g1f3"), kNoValue, 0, 1},
                {KeyOf("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", "b8c6"), kNoValue, 0, 1},
                {KeyOf("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f1c4"), kNoValue, 0, 1},
                {KeyOf("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", "g8f6"), kNoValue, 0, 1},
                {KeyOf(italian, "e1h1"), kNoValue, 0, 1},
            }));
  const std::string bin = folder.File("book.bin");
  const RunResult r = RunBooktool({"export-polyglot", book, bin});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Polyglot entries written: 9\nPositions: 7\n");
  // Start: 54.17 % and 29.17 % (the disabled Nf3 takes a third of the value half with it); after
  // 1.e4 only c5 has a value, so it alone is in the value window: 25 % + 50 %.
  EXPECT_EQ(DumpBook(bin, "white", folder), "Dump of \"" + bin +
                                                "\" for white.\n"
                                                "1: 1. e4{65%} e5 2. Nf3{100%} Nc6 3. Bc4{100%} Nf6 4. O-O{100%} \n"
                                                "2: 1. d4{35%} \n");
  EXPECT_EQ(DumpBook(bin, "black", folder), "Dump of \"" + bin +
                                                "\" for black.\n"
                                                "1: 1. e4 c5{75%} \n"
                                                "2: 1. e4 e5{25%} 2. Nf3 Nc6{100%} 3. Bc4 Nf6{100%} \n");
}

TEST_F(BooktoolPolyglot, ExportRefusesAnExistingFileUnlessForced) {
  const std::string book = NewBook("book.cob");
  const std::string bin = folder.File("book.bin");
  WriteFile(bin, "keep");
  RunResult r = RunBooktool({"export-polyglot", book, bin, "--tournament"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "ERROR: File already existing!\n");
  EXPECT_EQ(ReadFile(bin), "keep");

  r = RunBooktool({"export-polyglot", book, bin, "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(bin), "") << "an empty book gives an empty Polyglot book";
}

TEST_F(BooktoolPolyglot, PublicBookRoundTrip) {
  REQUIRE_POLYGLOT();
  REQUIRE_PUBLIC_BOOK();
  const std::map<std::pair<std::uint64_t, std::uint16_t>, std::uint16_t> original = Moves(kPublicBook);
  const std::set<std::uint64_t> originalKeys = Keys(original);

  // Import: every position of the file is either placed or reported as unreachable.
  const std::string book = NewBook("public.cob");
  const RunResult imported = RunBooktool({"import-polyglot", book, kPublicBook});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::vector<std::string> report = imported.OutLines();
  ASSERT_GE(report.size(), 5u) << imported.out;
  EXPECT_EQ(report[0], "Polyglot entries read: 180358");
  long long placed = 0, unreachable = 0, unreachableEntries = 0;
  ASSERT_EQ(std::sscanf(report[3].c_str(), "Positions placed: %lld", &placed), 1) << report[3];
  ASSERT_EQ(std::sscanf(report[4].c_str(), "Positions not reachable from the start: %lld (%lld entries)", &unreachable,
                        &unreachableEntries),
            2)
      << report[4];
  EXPECT_EQ(static_cast<std::size_t>(placed + unreachable), originalKeys.size());
  EXPECT_GT(placed, 100000);

  // Export: polyglot finds every written position on its lines, so each key agrees with its own
  // computation; and no position gains or loses a move the public book has there.
  const std::string first = folder.File("first.bin");
  const RunResult exported = RunBooktool({"export-polyglot", book, first});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::string firstInfo = InfoBook(first);
  EXPECT_NE(firstInfo.find("Isolated positions             :        0"), std::string::npos) << firstInfo;
  const auto firstMoves = Moves(first);
  std::map<std::uint64_t, std::set<std::uint16_t>> byKeyOriginal, byKeyFirst;
  for (const auto& [km, w] : original) byKeyOriginal[km.first].insert(km.second);
  for (const auto& [km, w] : firstMoves) byKeyFirst[km.first].insert(km.second);
  std::size_t samePositions = 0, differing = 0;
  for (const auto& [key, moves] : byKeyFirst) {
    const auto it = byKeyOriginal.find(key);
    if (it == byKeyOriginal.end()) continue;  // only a colour-mirrored twin of a book position
    ++samePositions;
    differing += it->second != moves;
  }
  // Entries are keyed by colour-symmetric hashes: a position and its mirrored twin share moves,
  // so a few positions gain their twin's moves, and a twin can bring in a position of the file
  // that the import could not reach.
  EXPECT_GE(samePositions, static_cast<std::size_t>(placed));
  EXPECT_LT(samePositions, static_cast<std::size_t>(placed) + 100);
  EXPECT_LT(differing, 100u);

  // A second round trip changes nothing: the same positions on polyglot's lines, the same moves.
  const std::string again = NewBook("again.cob");
  ASSERT_EQ(RunBooktool({"import-polyglot", again, first}).exitCode, 0);
  const std::string second = folder.File("second.bin");
  ASSERT_EQ(RunBooktool({"export-polyglot", again, second}).exitCode, 0);
  EXPECT_EQ(InfoBook(second), firstInfo);
  const auto secondMoves = Moves(second);
  EXPECT_EQ(secondMoves.size(), firstMoves.size());
  for (const auto& [km, w] : firstMoves) EXPECT_EQ(secondMoves.count(km), 1u);
}

TEST_F(BooktoolPolyglot, ImportOfDamagedFiles) {
  REQUIRE_PUBLIC_BOOK();
  const std::string original = ReadFile(kPublicBook);
  const std::string book = NewBook("book.cob");
  // Swapped halves: the keys are no longer in order. Refused, the book file left as it was.
  const std::string unsorted = folder.File("unsorted.bin");
  WriteFile(unsorted,
            original.substr(original.size() / 2 / 16 * 16) + original.substr(0, original.size() / 2 / 16 * 16));
  const RunResult refused = RunBooktool({"import-polyglot", book, unsorted});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "ERROR: Polyglot book not sorted by key!\n");
  EXPECT_EQ(ReadFile(book), "");
  // Cut in the middle of an entry: the tail is ignored with a note, the rest is imported.
  const std::string cut = folder.File("cut.bin");
  WriteFile(cut, original.substr(0, 16 * 1000 + 5));
  const RunResult truncated = RunBooktool({"import-polyglot", book, cut});
  EXPECT_EQ(truncated.exitCode, 0) << truncated.err;
  EXPECT_NE(truncated.out.find("Polyglot entries read: 1000\n"), std::string::npos) << truncated.out;
  EXPECT_NE(truncated.out.find("Truncated last entry ignored, bytes: 5\n"), std::string::npos) << truncated.out;
  // Random bytes: whatever happens to be found is checked move by move; no crash.
  std::string noise(16 * 4096, '\0');
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string noisy = folder.File("noise.bin");
  WriteFile(noisy, noise);
  const RunResult n = RunBooktool({"import-polyglot", book, noisy});
  EXPECT_TRUE(n.exitCode == 0 || n.err == "ERROR: Polyglot book not sorted by key!\n") << n.err;
}

}  // namespace
}  // namespace vbm::testing
