// Random and hostile files fed to the importers, and whole-book walks over the books they build.
// Fixed seeds make every run the same. A binary replay is checked against a model that keeps the
// position before each move whole, so every take-back must return exactly to it; text imports
// and walks are checked for a sound book and a board that ends where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/walk_test_support.h"
#include "chess/legality.h"
#include "import/binary_import.h"
#include "import/text_import.h"
#include "support/book_checks.h"

namespace vbm::walktest {
namespace {

using enum AnalysisOperation;

constexpr const char* kFullMessage = "Saving the new position not possible! Max storage reached!";

class Random {
 public:
  explicit Random(std::uint32_t seed) : gen_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  char AnyByte() { return static_cast<char>(Int(0, 255)); }

 private:
  std::mt19937 gen_;
};

using test::BookIsSound;

// The moves of `pos` that chess allows, in generation order.
std::vector<MoveListEntry> LegalMoves(const Position& pos) {
  MoveList list;
  GenerateLegalMoves(pos, list);
  return std::vector<MoveListEntry>(list.entries.begin(), list.entries.begin() + list.moveCount);
}

Position PositionOf(std::string_view fen) {
  const auto p = ParseFen(fen);
  EXPECT_TRUE(p.has_value()) << fen;
  return p.value_or(Position{});
}

void SetUpFen(Session& s, std::string_view fen) {
  s.SetFenText(std::string(fen));
  s.ReadFenClicked();
}

// value, flags, weight of each key.
using BookData = std::map<std::uint64_t, std::tuple<std::int16_t, std::uint8_t, std::uint8_t>>;

BookData DataOf(const Book& b) {
  BookData data;
  for (std::int32_t i = 0; i < b.entryCount(); ++i) data[KeyNumber(b[i])] = {b[i].value, b[i].flags, b[i].weight};
  return data;
}

// ---- Binary import ------------------------------------------------------------------------

// A random export-like file and what replaying it must do: the file is written while a model of
// the replay runs beside it, so most moves are moves of the position the replay will be in.
struct BinaryCase {
  std::string bytes;
  BookData expected;
  ImportOutcome outcome = ImportOutcome::kDone;
  std::string stopMessage;
  std::int64_t skipped = 0;  // moves not legal in their position, with the records below them
};

BinaryCase MakeBinaryCase(Random& r, const Position& start, std::int32_t capacity, bool deep) {
  BinaryCase c;
  std::vector<Position> stack{start};
  bool stopped = false;
  int skipDepth = 0;
  const int records = deep ? 400 : r.Int(0, 400);
  for (int n = 0; n < records; ++n) {
    std::uint16_t word = 0;
    const int depth = static_cast<int>(stack.size()) - 1;
    const std::vector<MoveListEntry> legal = LegalMoves(stack.back());
    // Deep files hold only legal moves of their positions, so they reach the end of the replay
    // stack: where a game has ended (mate, stalemate) they go back a move and on beside it.
    const bool end = deep ? legal.empty() && depth > 0 : (depth > 0 ? r.Chance(30) : r.Chance(2));
    if (!end) {
      if (!legal.empty() && (deep || r.Chance(80))) {
        word = legal[static_cast<std::size_t>(r.Int(0, static_cast<int>(legal.size()) - 1))].word();
      } else if (r.Chance(95)) {
        word = MoveWord(r.Int(0, 63), r.Int(0, 63), r.Chance(80) ? 0 : r.Int(1, 4));
      } else {
        word = static_cast<std::uint16_t>(r.Int(1, 65535));
      }
    }
    const auto value = static_cast<std::int16_t>(r.Int(-32768, 32767));
    const auto flags = static_cast<std::uint8_t>(r.Int(0, 255));
    const auto weight = static_cast<std::uint8_t>(r.Int(0, 255));
    c.bytes += Record(word, value, flags, weight);
    if (stopped) continue;

    if (skipDepth > 0) {
      if (word == 0) {
        --skipDepth;
      } else {
        ++skipDepth;
        ++c.skipped;
      }
      continue;
    }
    if (word == 0) {
      if (depth == 0) {
        stopped = true;
      } else {
        stack.pop_back();
      }
      continue;
    }
    const Move m = MoveFromWord(word);
    if (!IsLegalMove(stack.back(), m)) {
      skipDepth = 1;
      ++c.skipped;
      continue;
    }
    if (depth == kReplayStackLevels) {
      c.outcome = ImportOutcome::kStopped;
      c.stopMessage = "ERROR: File nested too deep!";
      stopped = true;
      continue;
    }
    const Position& pos = stack.back();
    const std::uint64_t key = KeyNumber(MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, word)));
    if (c.expected.count(key) == 0 && static_cast<std::int32_t>(c.expected.size()) == capacity) {
      c.outcome = ImportOutcome::kStopped;
      c.stopMessage = kFullMessage;
      stopped = true;
      continue;
    }
    c.expected[key] = {value, flags, weight};
    Position next = pos;
    ApplyMove(next, Move(m.from, m.to, m.promotion));
    stack.push_back(next);
  }
  // Now and then a partial record at the end, which is ignored.
  if (r.Chance(20)) c.bytes += std::string(static_cast<std::size_t>(r.Int(1, 5)), r.AnyByte());
  return c;
}

TEST(RobustBinaryImportTest, RandomFilesReplayExactlyAsReadFromAnyPosition) {
  const char* const kStarts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w KQkq e6 0 1",         // rights without rooks, an en-passant square with no pawn
      "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1",  // a real en-passant capture and all four castlings
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1",
      "k7/PPPPPPPP/8/8/8/8/pppppppp/K7 w - - 0 1",  // promotions everywhere
  };
  ScratchFolder folder;
  Random r(2001);
  int stops = 0;
  int skips = 0;
  for (int i = 0; i < 60; ++i) {
    const std::int32_t capacity = i % 4 == 0 ? 40 : 3000;
    const char* fen = kStarts[i % 5];
    const BinaryCase c = MakeBinaryCase(r, PositionOf(fen), capacity, i % 10 == 9);
    WriteBytes(folder.File("in.bin"), c.bytes);

    ScriptedFrontEnd fe;
    Session s(fe, capacity);
    SetUpFen(s, fen);
    const ImportOutcome outcome = ImportBinaryFile(s, folder.File("in.bin"));

    EXPECT_EQ(outcome, c.outcome) << "file " << i << " from " << fen;
    EXPECT_TRUE(BookIsSound(s)) << "file " << i;
    EXPECT_EQ(DataOf(s.book()), c.expected) << "file " << i << " from " << fen;
    std::vector<std::string> messages;
    if (!c.stopMessage.empty()) {
      ++stops;
      messages.push_back(c.stopMessage);
    }
    if (c.skipped > 0) {
      ++skips;
      messages.push_back(SkippedMovesMessage(c.skipped));
    }
    EXPECT_EQ(fe.MessageTexts(), messages) << "file " << i;
    // Whatever the file held, the window ends at the standard start.
    EXPECT_EQ(s.position(), PositionAfter("")) << "file " << i;
    EXPECT_EQ(s.currentHash(), ComputePositionHash(s.position()));
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_TRUE(s.displayUpdatesOn());
    EXPECT_FALSE(s.busy());
  }
  EXPECT_GE(stops, 5);
  EXPECT_GT(skips, 10);
}

// ---- Text import --------------------------------------------------------------------------

// A random game from the standard position as a text line (castling written e1g1), with marks and
// all kinds of blanks between the moves; the keys it stores go to `keys`, the marked ones to `marked`.
std::string PlausibleLine(Random& r, int moves, std::vector<std::uint64_t>& keys, std::set<std::uint64_t>& marked) {
  Position pos = PositionAfter("");
  std::string line = r.Chance(20) ? " \t " : "";
  bool joined = false;
  for (int n = 0; n < moves; ++n) {
    const std::vector<MoveListEntry> legal = LegalMoves(pos);
    if (legal.empty()) break;
    const MoveListEntry e = legal[static_cast<std::size_t>(r.Int(0, static_cast<int>(legal.size()) - 1))];
    const std::uint64_t key = KeyNumber(MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, e.word())));
    keys.push_back(key);
    const int shown = ApplyMove(pos, e.move()).shownTarget;
    if (n > 0 && !joined) line += r.Chance(70) ? " " : (r.Chance(50) ? "\t" : "   ");
    line += SquareToText(e.from) + SquareToText(shown) + PromotionSuffix(e.promotion);
    joined = false;
    if (r.Chance(15)) {
      line += '-';
      marked.insert(key);
      joined = r.Chance(50);  // "a7a6-b5b4"
    }
  }
  if (r.Chance(20)) line += "  \t";
  return line;
}

// Junk of every kind: random bytes (NUL and invalid UTF-8 included), runs of "-", a very long
// line, comments and blanks.
std::string JunkLine(Random& r) {
  std::string line;
  switch (r.Int(0, 3)) {
    case 0:
      for (int n = r.Int(0, 200); n > 0; --n) line += r.AnyByte();
      break;
    case 1: line = std::string(static_cast<std::size_t>(r.Int(1, 60)), '-'); break;
    case 2:
      line = std::string(20000, 'e');
      line[100] = '2';
      line += " e2e4x q";
      break;
    default: line = r.Chance(50) ? "; a comment e2e4-" : std::string(static_cast<std::size_t>(r.Int(0, 5)), ' '); break;
  }
  // A line break inside would start a new line: keep junk to one line.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

// A readable line with "-" thrown in everywhere, breaking moves apart and marking whatever ends
// up in front of one.
std::string DashedLine(Random& r) {
  std::vector<std::uint64_t> keys;
  std::set<std::uint64_t> marked;
  std::string line;
  for (char c : PlausibleLine(r, r.Int(1, 10), keys, marked)) {
    line += c;
    if (r.Chance(30)) line += '-';
  }
  return line;
}

TEST(RobustTextImportTest, RandomTextFilesGivePriorityEntriesAndASoundBook) {
  ScratchFolder folder;
  Random r(2002);
  for (const std::int32_t capacity : {5000, 60}) {
    std::vector<std::uint64_t> keys;
    std::set<std::uint64_t> marked;
    std::string file;
    for (int n = 0; n < 250; ++n) {
      file += r.Chance(55) ? PlausibleLine(r, r.Chance(5) ? 200 : r.Int(1, 14), keys, marked) : JunkLine(r);
      file += r.Chance(70) ? "\n" : "\r\n";
    }
    WriteBytes(folder.File("lines.txt"), file);

    ScriptedFrontEnd fe;
    Session s(fe, capacity);
    SetUpFen(s, kStartFen);
    s.SetAutoPriority(false);
    const auto importAndCheck = [&](const std::string& path) {
      EXPECT_EQ(ImportAlgebraicFile(s, path), ImportOutcome::kDone);
      ASSERT_TRUE(BookIsSound(s));
      EXPECT_FALSE(s.view().main.autoPriority);
      EXPECT_EQ(s.position(), PositionAfter(""));
      EXPECT_EQ(s.currentHash(), ComputePositionHash(s.position()));
      EXPECT_FALSE(s.busy());
      // A fresh book holds only new entries (Priority) and marked ones (Never + Tournament Never).
      for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
        const BookEntry& e = s.book()[i];
        EXPECT_TRUE(e.flags == kFlagPriority || e.flags == (kFlagNever | kFlagTournamentNever)) << int(e.flags);
        EXPECT_EQ(e.weight, 1);
        EXPECT_EQ(e.value, kNoValue);
      }
    };
    importAndCheck(folder.File("lines.txt"));
    if (capacity == 60) {
      EXPECT_EQ(s.book().entryCount(), 60);
      const std::vector<std::string> messages = fe.MessageTexts();
      EXPECT_GT(std::count(messages.begin(), messages.end(), kFullMessage), 0);
      continue;
    }
    const BookData data = DataOf(s.book());
    for (std::uint64_t key : keys) {
      const auto it = data.find(key);
      ASSERT_NE(it, data.end()) << "a move of a readable line is missing";
      EXPECT_EQ(std::get<1>(it->second), marked.count(key) ? 12 : 1);
    }

    // Lines with "-" everywhere only add entries and marks.
    std::string dashed;
    for (int n = 0; n < 100; ++n) dashed += DashedLine(r) + "\n";
    WriteBytes(folder.File("dashed.txt"), dashed);
    importAndCheck(folder.File("dashed.txt"));
    const BookData after = DataOf(s.book());
    EXPECT_GT(after.size(), data.size());
    for (const auto& [key, fields] : data) EXPECT_EQ(after.count(key), 1u);
  }
}

// ---- Walks over imported books ------------------------------------------------------------

class RobustWalkTest : public WalkFixture {
 protected:
  RobustWalkTest() : WalkFixture(20000) {}

  // Runs one operation and checks that the board, the game line and the hash end as they began.
  AnalysisResult Walk(const AnalysisRequest& request) {
    const Position position = s.position();
    const std::string line = s.gameLine();
    const Hash8 hash = s.currentHash();
    const AnalysisResult result = ExecuteAnalysis(s, request);
    EXPECT_EQ(result.outcome, AnalysisOutcome::kFinished) << "operation " << static_cast<int>(request.operation);
    EXPECT_EQ(s.position(), position) << "operation " << static_cast<int>(request.operation);
    EXPECT_EQ(s.gameLine(), line);
    EXPECT_EQ(s.currentHash(), hash);
    EXPECT_TRUE(BookIsSound(s));
    EXPECT_FALSE(s.busy());
    return result;
  }

  ScratchFolder folder;
};

TEST_F(RobustWalkTest, EveryOperationOverImportedBooksEndsWhereItStarted) {
  Random r(2003);
  // A book from random text lines and a random binary file, with random entry data.
  std::vector<std::uint64_t> keys;
  std::set<std::uint64_t> marked;
  std::string text;
  for (int n = 0; n < 120; ++n) text += PlausibleLine(r, r.Int(1, 16), keys, marked) + "\n";
  WriteBytes(folder.File("lines.txt"), text);
  ASSERT_EQ(ImportAlgebraicFile(s, folder.File("lines.txt")), ImportOutcome::kDone);
  WriteBytes(folder.File("in.bin"), MakeBinaryCase(r, PositionAfter(""), 20000, false).bytes);
  ImportBinaryFile(s, folder.File("in.bin"));
  for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
    s.run().writableBook()[i].value = static_cast<std::int16_t>(r.Chance(30) ? kNoValue : r.Int(-32768, 32767));
    s.run().writableBook()[i].flags = static_cast<std::uint8_t>(r.Int(0, 255));
    s.run().writableBook()[i].weight = static_cast<std::uint8_t>(r.Int(0, 255));
  }
  // Entries no move reaches.
  for (int n = 0; n < 25; ++n) {
    EntryKey key;
    for (auto& b : key) b = static_cast<std::uint8_t>(r.Int(0, 255));
    if (s.book().FindEntry(key) < 0) s.run().writableBook().Insert(key, 0);
  }
  ASSERT_GT(s.book().entryCount(), 500);
  ToStart();

  AnalysisRequest request;
  for (int comment = 1; comment <= 7; ++comment) {
    request.operation = kFindComment;
    request.comment = comment;
    Walk(request);
  }
  for (AnalysisOperation op : {kFindFlag, kFindDisabled}) {
    request.operation = op;
    Walk(request);
  }
  request.operation = kFindPosition;
  request.targetKey = s.currentHash();
  Walk(request);
  request.operation = kFindPositionMove;
  std::copy(s.book()[s.book().entryCount() / 2].key, s.book()[s.book().entryCount() / 2].key + 8,
            request.targetKey.begin());
  Walk(request);
  for (int jump : {0, 50, 32767}) {
    request.operation = kMiniMax;
    request.jump = jump;
    Walk(request);
  }

  // Away from the start only part of the book is walked; the board still comes back.
  for (int ply = 0; ply < 2; ++ply) {
    for (int k = 0; k < s.moveList().moveCount; ++k) {
      if (!s.moveList()[k].inBook) continue;
      s.PlayListMove(k);
      s.GenerateMoves();
      break;
    }
  }
  ASSERT_FALSE(s.gameLine().empty());
  request.operation = kFindFlag;
  Walk(request);
  ToStart();

  request.operation = kRemoveOrphans;
  const std::int32_t before = s.book().entryCount();
  const AnalysisResult removal = Walk(request);
  EXPECT_GE(removal.orphansRemoved, 25);
  EXPECT_EQ(s.book().entryCount(), before - removal.orphansRemoved);
  const AnalysisResult again = Walk(request);
  EXPECT_EQ(again.orphansRemoved, 0);
  EXPECT_EQ(again.visitedEntries, s.book().entryCount());

  // The export lists the tree: one record per entry, one end record per position walked, nested
  // properly; replayed into an empty book at the same position it gives the same book.
  request.operation = kExport;
  request.exportPath = folder.File("tree.bin");
  const AnalysisResult exported = Walk(request);
  const std::string bytes = ReadBytes(request.exportPath);
  ASSERT_EQ(bytes.size(), 6u * static_cast<std::size_t>(exported.exportRecords));
  EXPECT_EQ(exported.exportRecords, 2 * static_cast<std::int64_t>(exported.visitedEntries) + 1);
  int depth = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 6) {
    ASSERT_GE(depth, 0) << "an end record too many at " << at;
    depth += (bytes[at] == 0 && bytes[at + 1] == 0) ? -1 : 1;
  }
  EXPECT_EQ(depth, -1);
  // An export to a file that exists now is refused and leaves it alone.
  EXPECT_EQ(ExecuteAnalysis(s, request).outcome, AnalysisOutcome::kRefused);
  EXPECT_EQ(ReadBytes(request.exportPath), bytes);

  ScriptedFrontEnd otherFe;
  Session other(otherFe, 20000);
  SetUpFen(other, kStartFen);
  EXPECT_EQ(ImportBinaryFile(other, request.exportPath), ImportOutcome::kDone);
  EXPECT_EQ(DataOf(other.book()), DataOf(s.book()));
}

// Trees grown from positions the rules would not allow. Taking a move back cannot rebuild every
// square such a move overwrites (a castling without its rook, an en-passant square with no pawn
// behind it), so the walk and the binary replay must return to the position they saved.
TEST_F(RobustWalkTest, OddPositionTreesAreWalkedAndReplayedWithoutLosingEntries) {
  struct Case {
    const char* fen;
    std::vector<const char*> lines;  // played from the position and stored; castling written e1g1
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", {"e1g1 e8d8", "e1d1 e8f8 d1c1"}},        // castling right, no rook
      {"4k3/8/8/8/8/8/8/R3K2n w KQ - 0 1", {"e1g1 e8e7", "a1a2 e8d8", "e1c1"}},  // a black knight in the corner
      {"4k3/8/8/8/8/8/8/4K2r w K - 0 1", {"e1g1 e8d8", "e1f1 h1h2"}},            // a black rook in the corner
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", {"d5e6 e8d8", "e1d1 e8f8"}},          // no pawn to take en passant
      {"4k3/8/8/8/8/8/4P3/4K3 w - e4 0 1", {"e2e4 e8d8", "e1d1 e8f8"}},          // a double step onto the square
      {"4k3/3pP3/8/8/8/8/8/4K3 w - d8 0 1", {"e7d8q e8e7", "e1d1 e8f8"}},        // a promotion onto the square
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8 e1c1", "e8c8 e1g1"}},      // the ordinary castlings
  };
  for (const Case& c : cases) {
    s.run().writableBook().Reset(s.book().capacity());
    for (const char* line : c.lines) {
      SetUpFen(s, c.fen);
      const auto moves = ParseGameLine(line);
      ASSERT_TRUE(moves.has_value()) << line;
      for (const Move& m : *moves) {
        s.MakeMove(Move(m.from, StoredCastlingTarget(s.position(), m.from, m.to), m.promotion), true);
      }
    }
    SetUpFen(s, c.fen);
    const BookData book = DataOf(s.book());
    // The replay leaves out a move the rules forbid (a king that stays attacked) with what follows
    // it; the book of the legal beginnings of the lines is what it gives back.
    ScriptedFrontEnd legalFe;
    Session legal(legalFe, 1000);
    for (const char* line : c.lines) {
      SetUpFen(legal, c.fen);
      const std::optional<std::vector<Move>> moves = ParseGameLine(line);
      for (const Move& m : moves.value_or(std::vector<Move>{})) {
        const Move stored(m.from, StoredCastlingTarget(legal.position(), m.from, m.to), m.promotion);
        if (!IsLegalMove(legal.position(), stored)) break;
        legal.MakeMove(stored, true);
      }
    }

    AnalysisRequest request;
    request.operation = kRemoveOrphans;
    const AnalysisResult removal = Walk(request);
    EXPECT_EQ(removal.orphansRemoved, 0) << c.fen;
    EXPECT_EQ(removal.visitedEntries, static_cast<std::int32_t>(book.size())) << c.fen;

    request.operation = kExport;
    request.exportPath = folder.File("odd.bin");
    std::filesystem::remove(request.exportPath);
    Walk(request);
    ScriptedFrontEnd otherFe;
    Session other(otherFe, 1000);
    SetUpFen(other, c.fen);
    EXPECT_EQ(ImportBinaryFile(other, request.exportPath), ImportOutcome::kDone) << c.fen;
    EXPECT_EQ(DataOf(other.book()), DataOf(legal.book())) << c.fen;
  }
}

}  // namespace
}  // namespace vbm::walktest
