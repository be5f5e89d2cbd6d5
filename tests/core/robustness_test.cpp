// Random and malformed input at every place where outside text or bytes enter the core: FEN text,
// game lines, typed numbers, hash text, pointer events, list lines, book files and settings.ini;
// and positions the rules would not allow, through move generation, the move list and a walk.
// Fixed seeds make every run the same. The sanitizer build catches out-of-bounds access and
// undefined behaviour; the checks here catch wrong results and changes a refusal must not make.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "analysis/run_analysis.h"
#include "book/book_file.h"
#include "core/settings.h"
#include "core/book_move_list.h"
#include "import/binary_import.h"
#include "support/book_checks.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

class Random {
 public:
  explicit Random(std::uint32_t seed) : gen_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  char AnyByte() { return static_cast<char>(Int(0, 255)); }
  // Mostly characters of `alphabet`, now and then any byte (NUL and bytes above 127 included).
  std::string Text(std::string_view alphabet, int maxLength) {
    std::string text(static_cast<std::size_t>(Int(0, maxLength)), ' ');
    // Each of the 85% alphabet draws picks any index from 0 to size-1, so every character of
    // `alphabet` can appear; the other 15% can be NUL, a control byte or a byte above 127.
    for (char& c : text)
      c = Chance(85) ? alphabet[static_cast<std::size_t>(Int(0, static_cast<int>(alphabet.size()) - 1))] : AnyByte();
    return text;
  }
  // A copy of `text` with a few characters replaced, inserted or removed.
  std::string Mutate(std::string text, std::string_view alphabet) {
    // Each edit draws a position from 0 to size inclusive, so an insert can append at the end. A
    // replace or erase that draws the end position is skipped, and a replace may draw the
    // character already there, so a result can equal its input.
    for (int edits = Int(1, 3); edits > 0; --edits) {
      const auto at = static_cast<std::size_t>(Int(0, static_cast<int>(text.size())));
      const char c =
          Chance(70) ? alphabet[static_cast<std::size_t>(Int(0, static_cast<int>(alphabet.size()) - 1))] : AnyByte();
      switch (Int(0, 2)) {
        case 0:
          if (at < text.size()) text[at] = c;
          break;
        case 1: text.insert(at, 1, c); break;
        default:
          if (at < text.size()) text.erase(at, 1);
          break;
      }
    }
    return text;
  }
  // Draws a square index 0..63 and writes it as SquareToText does, so every result is a
  // well-formed square name.
  std::string SquareText() { return SquareToText(Int(0, 63)); }

 private:
  // The one generator behind every draw, including those in Text and Mutate. Adding or reordering
  // a draw anywhere in a test shifts every later input of that test for the same seed.
  std::mt19937 gen_;
};

// A position set up without regard for the rules: any number of pieces of any kind anywhere,
// pawns on the back ranks, castling rights with or without king and rook, an en-passant square
// anywhere. Half the time the king of the side to move stands ready to castle, rook or no rook.
Position WildPosition(Random& r) {
  Position p;
  // A percent for each square, drawn once per position: 0 leaves the board untouched apart from
  // the castling block below, and 100 fills all 64 squares.
  const int density = r.Int(0, 100);
  for (int s = 0; s < 64; ++s) {
    // Codes 0..11 are the twelve letters of FenOf's table. Squares not drawn keep what Position
    // starts with.
    if (r.Chance(density)) p.board[s] = static_cast<PieceCode>(r.Int(0, 11));
  }
  p.sideToMove = static_cast<std::uint8_t>(r.Int(0, 1));
  p.castlingRights = static_cast<std::uint8_t>(r.Int(0, 15));
  p.epSquare = r.Chance(50) ? static_cast<Square>(r.Int(0, 63)) : kNoSquare;
  // Both counters cover the whole 0..255 range, so FEN text may carry three-digit counters, the
  // longest FenShapeIsAccepted allows.
  p.halfmoveClock = static_cast<std::uint8_t>(r.Int(0, 255));
  p.fullmoveNumber = static_cast<std::uint8_t>(r.Int(0, 255));
  if (r.Chance(50)) {
    const int side = p.sideToMove;
    // By FenOf's indexing square 0 is h1 and 56 is h8. So base+3 is the king's e square, base+1
    // and base+2 the g and f squares, base+4..6 the d, c and b squares, and base and base+7 the h
    // and a corners.
    const int base = side == kWhite ? 0 : 56;
    p.board[base + 3] = MakePiece(side, kKing);
    p.board[base + 1] = p.board[base + 2] = kEmpty;
    // In half of these positions the queen side is cleared as well; otherwise d, c and b keep what
    // was drawn.
    if (r.Chance(50)) p.board[base + 4] = p.board[base + 5] = p.board[base + 6] = kEmpty;
    for (int corner : {base, base + 7}) {
      const int pick = r.Int(0, 2);
      // Each corner is, with one chance in three each, empty, a rook of the side to move, or any
      // of the twelve codes.
      p.board[corner] = pick == 0 ? kEmpty : pick == 1 ? MakePiece(side, kRook) : static_cast<PieceCode>(r.Int(0, 11));
    }
    // FenOf reads bits 0..3 as "KQkq", so 3 adds K and Q and 12 adds k and q. Rights drawn earlier
    // for the other side stay.
    p.castlingRights |= side == kWhite ? 3 : 12;
  }
  return p;
}

// The same kind of position, but with castling rights only where king and rook stand at home and
// no en-passant square: every generated move of it can be taken back from what UndoMove is given.
Position SoundPosition(Random& r) {
  Position p = WildPosition(r);
  // Clearing the en-passant square means no generated move of this position depends on a square
  // with nothing behind it.
  p.epSquare = kNoSquare;
  std::uint8_t rights = 0;
  // In FenOf's letter table codes 0, 2, 6 and 8 are K, R, k and r. A right is kept only if its
  // king and rook stand at home; the mask on the last line then drops every right drawn without
  // them.
  if (p.board[kE1] == 0 && p.board[kH1] == 2) rights |= kWhiteKingSide;
  if (p.board[kE1] == 0 && p.board[kA1] == 2) rights |= kWhiteQueenSide;
  if (p.board[kE8] == 6 && p.board[kH8] == 8) rights |= kBlackKingSide;
  if (p.board[kE8] == 6 && p.board[kA8] == 8) rights |= kBlackQueenSide;
  p.castlingRights &= rights;
  return p;
}

// Writes a Position as FEN text without the code under test, so the round trip and the mutated
// texts rest on an independent writer.
std::string FenOf(const Position& p) {
  std::string fen;
  for (int i = 0; i < 8; ++i) {
    int empty = 0;
    for (int j = 0; j < 8; ++j) {
      // Row i=0 is the top rank. Because of (7 - j), square 63 is written first, as a8, and square
      // 0 last, as h1.
      const PieceCode c = p.board[(7 - j) + 8 * (7 - i)];
      if (c == kEmpty) {
        ++empty;
        continue;
      }
      // A run of empty squares is flushed before the next piece. A run is never more than 8, so
      // one digit always fits.
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      // Indexes the letter table by the piece code, so the code must be 0..11 here. Squares
      // outside that range are only written by IsValidPosition's failure message, not by
      // WildPosition.
      fen += "KQRBNPkqrbnp"[c];
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (i < 7) fen += '/';
  }
  // Any side other than kBlack is written as "w"; WildPosition only ever draws 0 or 1.
  fen += p.sideToMove == kBlack ? " b " : " w ";
  std::string castling;
  for (int bit = 0; bit < 4; ++bit) {
    // Rights are written in bit order, so 5 (bits 0 and 2) gives "Kk" and 0 gives "-".
    if (p.castlingRights & (1 << bit)) castling += "KQkq"[bit];
  }
  fen += castling.empty() ? "-" : castling;
  fen += ' ';
  // The en-passant square is written whatever rank it is on. FenShapeIsAccepted accepts any a1..h8
  // here, so ParseFen must read it back.
  fen += p.epSquare == kNoSquare ? "-" : SquareToText(p.epSquare);
  fen += ' ' + std::to_string(p.halfmoveClock) + ' ' + std::to_string(p.fullmoveNumber);
  return fen;
}

::testing::AssertionResult IsValidPosition(const Position& p) {
  // Checks only that each field lies in its range, not that the position is legal. The
  // AssertionResult names the first field out of range in the failure message.
  for (int s = 0; s < 64; ++s) {
    if (p.board[s] > 11 && p.board[s] != kEmpty) {
      return ::testing::AssertionFailure() << "square " << s << " holds " << int(p.board[s]);
    }
  }
  if (p.sideToMove > 1) return ::testing::AssertionFailure() << "side " << int(p.sideToMove);
  if (p.castlingRights > 15) return ::testing::AssertionFailure() << "rights " << int(p.castlingRights);
  if (p.epSquare > 63 && p.epSquare != kNoSquare) return ::testing::AssertionFailure() << "ep " << int(p.epSquare);
  return ::testing::AssertionSuccess();
}

int CountOf(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Splits at every single space and keeps empty parts: "a  b" gives "a", "", "b", and "" gives one
// empty part. That is why callers handle empty text on their own.
std::vector<std::string> SplitAtSpaces(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(' ', start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

int MoveCountOf(const std::string& gameLine) {
  // Trimming first keeps leading and trailing spaces from adding empty parts. The empty check
  // keeps an empty line at 0 moves rather than 1.
  const std::string trimmed = TrimSpaces(gameLine);
  return trimmed.empty() ? 0 : static_cast<int>(SplitAtSpaces(trimmed).size());
}

// ---- FEN text -----------------------------------------------------------------------------

constexpr std::string_view kFenAlphabet = "KQRBNPkqrbnp12345678/ wb-KQkqabcdefgh0123456789x";

// What ParseFen must accept, written out independently: six fields at single spaces, eight ranks,
// an en-passant field "-" or a square, counters of one to three digits up to 255.
bool FenShapeIsAccepted(std::string_view fen) {
  const auto fields = SplitAtSpaces(fen);
  if (fields.size() != 6) return false;
  // Only the slash count of the board is checked, and the side and castling fields are not looked
  // at. Since the test compares this with ParseFen both ways, ParseFen must accept any text in
  // those places once the other checks pass.
  if (std::count(fields[0].begin(), fields[0].end(), '/') != 7) return false;
  const std::string& ep = fields[3];
  if (ep != "-" && !(ep.size() == 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8')) return false;
  for (int f : {4, 5}) {
    const std::string& n = fields[f];
    // One to three digits, leading zeros allowed: "007" passes as 7, "300" fails on the next line,
    // and "1000" fails here before stoi is reached.
    if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoi(n) > 255) return false;
  }
  return true;
}

// Compares the whole Position, so en-passant squares on any rank and counters up to 255 must
// survive the trip through FenOf and ParseFen unchanged.
TEST(RobustFenTest, WrittenPositionsReadBackExactly) {
  Random r(1001);
  for (int i = 0; i < 400; ++i) {
    const Position p = WildPosition(r);
    const std::string fen = FenOf(p);
    const std::optional<Position> read = ParseFen(fen);
    ASSERT_TRUE(read.has_value()) << fen;
    EXPECT_EQ(*read, p) << fen;
  }
}

TEST(RobustFenTest, AnyTextIsRefusedOrGivesAValidPosition) {
  Random r(1002);
  int accepted = 0;
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    switch (i % 3) {
      // The kind rotates with i: a mutated valid FEN, random text, or a valid FEN cut to a length
      // from 0 up to its whole length, so both the empty text and the uncut text occur.
      case 0: text = r.Mutate(FenOf(WildPosition(r)), kFenAlphabet); break;
      case 1: text = r.Text(kFenAlphabet, 80); break;
      default:
        text = FenOf(WildPosition(r));
        text.resize(static_cast<std::size_t>(r.Int(0, static_cast<int>(text.size()))));
        break;
    }
    const std::optional<Position> p = ParseFen(text);
    // Acceptance must match the reference shape exactly in both directions: no shape refused that
    // it allows, and no text taken that it refuses.
    EXPECT_EQ(p.has_value(), FenShapeIsAccepted(text)) << text;
    if (p) {
      ++accepted;
      // An accepted text may describe any position; only field ranges are required, not legality.
      EXPECT_TRUE(IsValidPosition(*p)) << text;
    } else {
      ++refused;
    }
  }
  // Both ways out were taken many times.
  EXPECT_GT(accepted, 300);
  // With the other threshold, this checks that the three generators keep producing many texts of
  // each outcome.
  EXPECT_GT(refused, 300);
}

// ---- Game lines ---------------------------------------------------------------------------

constexpr std::string_view kLineAlphabet = "abcdefgh12345678 qrbnkx-";

TEST(RobustGameLineTest, AnyTextIsReadMoveByMoveOrRefused) {
  Random r(1003);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    if (r.Chance(50)) {
      // Mostly well-formed pieces with some damage.
      for (int n = r.Int(1, 6); n > 0; --n) {
        // One gap in ten is a double space, which gives an empty piece that must make the whole
        // line refused.
        if (!text.empty()) text += r.Chance(90) ? " " : "  ";
        text += r.SquareText() + r.SquareText();
        // Index 0..23 covers all 24 characters of kLineAlphabet. A fifth character makes a
        // five-character piece, whose promotion must equal PromotionFromLetter of it, any byte
        // included.
        if (r.Chance(30)) text += r.Chance(80) ? kLineAlphabet[static_cast<std::size_t>(r.Int(0, 23))] : r.AnyByte();
      }
      if (r.Chance(30)) text = r.Mutate(text, kLineAlphabet);
    } else {
      text = r.Text(kLineAlphabet, 40);
    }
    const auto moves = ParseGameLine(text);
    bool wellFormed = true;
    // An empty text must be read as an empty move list. A non-empty text keeps its empty pieces,
    // and these fail the size check below.
    const auto pieces = text.empty() ? std::vector<std::string>{} : SplitAtSpaces(text);
    for (const std::string& piece : pieces) {
      wellFormed = wellFormed && piece.size() >= 4 && piece.size() <= 5 && IsSquareText(piece.substr(0, 2)) &&
                   IsSquareText(piece.substr(2, 2));
    }
    // Reading must succeed exactly when every piece is a square name followed by a square name,
    // with at most one character after them.
    ASSERT_EQ(moves.has_value(), wellFormed) << text;
    if (!moves) continue;
    ++accepted;
    // One move per piece and in order, so a line is never shortened or padded.
    ASSERT_EQ(moves->size(), pieces.size()) << text;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Move& m = (*moves)[k];
      ASSERT_TRUE(m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64) << text;
      EXPECT_EQ(SquareToText(m.from) + SquareToText(m.to), pieces[k].substr(0, 4)) << text;
      // Four-character pieces must give promotion 0; five-character pieces give whatever
      // PromotionFromLetter makes of the fifth character.
      EXPECT_EQ(m.promotion, pieces[k].size() == 5 ? PromotionFromLetter(pieces[k][4]) : 0) << text;
    }
  }
  // At least a quarter of the 4000 texts must be read, so the accepted branch is tested often.
  EXPECT_GT(accepted, 1000);
}

// ---- Odd positions: generation, making and taking back, the book move list ---------------

// Every number before a "%" of a list line, which must be a share from 0 to 100.
std::vector<int> SharesOf(const std::string& line) {
  // Collects the number in front of every '%' of a list line; the caller then checks that each one
  // lies in 0..100.
  std::vector<int> shares;
  for (std::size_t p = line.find('%'); p != std::string::npos; p = line.find('%', p + 1)) {
    std::size_t b = p;
    while (b > 0 && (std::isdigit(static_cast<unsigned char>(line[b - 1])) || line[b - 1] == '-')) --b;
    shares.push_back(std::stoi(line.substr(b, p - b)));
  }
  return shares;
}

TEST(RobustPositionTest, EveryMoveOfOddPositionsIsMadeAndTakenBack) {
  Random r(1004);
  int sound = 0;
  for (int i = 0; i < 400; ++i) {
    // Even rounds use sound positions and odd rounds wild ones, 200 of each.
    const bool soundOnly = i % 2 == 0;
    const Position before = soundOnly ? SoundPosition(r) : WildPosition(r);
    MoveList list;
    GenerateMoves(before, list);
    ASSERT_LE(list.moveCount, kMoveListSlots);
    for (int k = 0; k < list.moveCount; ++k) {
      const MoveListEntry e = list[k];
      // Every entry must name squares on the board and a promotion code no higher than 4.
      ASSERT_TRUE(e.from < 64 && e.to < 64 && e.promotion <= 4) << FenOf(before);
      // A generated move always starts from a piece of the side to move, even in a wild position.
      ASSERT_EQ(before.ColourAt(e.from), before.sideToMove) << FenOf(before) << " " << MoveText(e.move());
      if (e.promotion != 0) {
        ASSERT_EQ(before.TypeAt(e.from), kPawn);
      }

      Position pos = before;
      // ApplyMove returns the record UndoMove needs. The undo below gets only that record and the
      // changed position, not the position as it was before.
      const MoveUndo undo = ApplyMove(pos, e.move());
      ASSERT_TRUE(IsValidPosition(pos)) << FenOf(before) << " " << MoveText(e.move());
      EXPECT_EQ(pos.sideToMove, 1 - before.sideToMove);
      UndoMove(pos, undo);
      ASSERT_TRUE(IsValidPosition(pos)) << FenOf(before) << " " << MoveText(e.move());
      EXPECT_EQ(pos.sideToMove, before.sideToMove);
      // Even for a wild position, the fields outside the board must come back exactly; only the
      // board may differ, as the comment below explains.
      EXPECT_EQ(pos.castlingRights, before.castlingRights);
      EXPECT_EQ(pos.epSquare, before.epSquare);
      EXPECT_EQ(pos.fullmoveNumber, before.fullmoveNumber);
      // In a wild position the board itself may not come back (a castling without its rook, an
      // en-passant square with nothing behind it); the walk and the binary replay keep a copy.
      if (soundOnly) {
        EXPECT_EQ(pos, before) << FenOf(before) << " " << MoveText(e.move());
      }
    }
    // Counts sound positions that had at least one move; the final check needs more than 100 of
    // the 200.
    sound += soundOnly && list.moveCount > 0;

    // The list lines over random book data: one separator, book moves above it, every share 0..100,
    // and the sort only reorders the moves.
    for (int k = 0; k < list.moveCount; ++k) {
      MoveListEntry& e = list[k];
      // Random book data for each entry: about half in the book, any flags, weight 1 when not
      // drawn, and kNoValue in 30% of cases.
      e.inBook = r.Chance(50);
      e.flags = static_cast<std::uint8_t>(r.Chance(50) ? r.Int(0, 255) : 0);
      e.weight = static_cast<std::int16_t>(r.Chance(70) ? r.Int(0, 255) : 1);
      e.value = static_cast<std::int16_t>(r.Chance(30) ? kNoValue : r.Int(-32768, 32767));
    }
    // The key holds every field of an entry, so comparing the sorted lists before and after shows
    // that BuildBookMoveLines only reordered the entries and changed none.
    auto keyOf = [](const MoveListEntry& e) { return std::make_tuple(e.word(), e.inBook, e.flags, e.weight, e.value); };
    // decltype does not evaluate its operand, so list[0] is not read even when the list is empty.
    std::vector<decltype(keyOf(list[0]))> entriesBefore, entriesAfter;
    for (int k = 0; k < list.moveCount; ++k) entriesBefore.push_back(keyOf(list[k]));
    // Counted before the lines are built, since the build may reorder the entries.
    const int inBook = static_cast<int>(std::count_if(list.entries.begin(), list.entries.begin() + list.moveCount,
                                                      [](const MoveListEntry& e) { return e.inBook; }));
    const std::vector<std::string> lines = BuildBookMoveLines(list, before.fullmoveNumber);
    for (int k = 0; k < list.moveCount; ++k) entriesAfter.push_back(keyOf(list[k]));
    std::sort(entriesBefore.begin(), entriesBefore.end());
    std::sort(entriesAfter.begin(), entriesAfter.end());
    EXPECT_EQ(entriesAfter, entriesBefore);
    if (list.moveCount == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // One line per move and one separator; an empty list gives no lines at all, as checked above.
    ASSERT_EQ(static_cast<int>(lines.size()), list.moveCount + 1);
    ASSERT_EQ(CountOf(lines, "---"), 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(inBook)], "---");
    // Every move line starts with the position's move number and ". ", both above and below the
    // separator.
    const std::string prefix = std::to_string(before.fullmoveNumber) + ". ";
    for (const std::string& line : lines) {
      if (line == "---") continue;
      EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
      for (int share : SharesOf(line)) EXPECT_TRUE(share >= 0 && share <= 100) << line;
    }
  }
  EXPECT_GT(sound, 100);
}

// ---- The session: FEN box, game line box, editor numbers ---------------------------------

struct SessionState {
  Position position;
  std::string gameLine;
  Hash8 currentHash;
  Hash8 previousHash;
  std::vector<RawEntry> book;
  std::vector<std::string> listLines;

  // Takes a copy of everything a refused command must leave unchanged, so the test can compare
  // fields after the call.
  explicit SessionState(const Session& s)
      : position(s.position()),
        gameLine(s.gameLine()),
        currentHash(s.currentHash()),
        previousHash(s.previousHash()),
        book(Snapshot(s.book())),
        listLines(s.view().main.listLines) {}
};

class RobustSessionTest : public SessionFixture {
 protected:
  RobustSessionTest() : SessionFixture(60) {}

  // Counts the front end's messages equal to `text`. Tests take the count before a call and
  // compare after it to learn whether that call added the message.
  int Messages(std::string_view text) const { return CountOf(fe.MessageTexts(), text); }
  void ExpectHashesMatchThePosition() {
    // The hash kept by the session must equal one computed from scratch for its position after
    // every step.
    EXPECT_EQ(s.currentHash(), vbm::ComputePositionHash(s.position())) << FenOf(s.position());
  }
  // Plays a few random listed moves the way a double click does.
  void PlayRandomMoves(Random& r, int count) {
    // Stops early when the list is empty, so a position with no moves ends the play.
    for (int n = 0; n < count && s.moveList().moveCount > 0; ++n) {
      s.PlayListMove(r.Int(0, s.moveList().moveCount - 1));
      // The list is regenerated after each move, so the next index is drawn among the moves of the
      // new position.
      s.GenerateMoves();
    }
  }
};

TEST_F(RobustSessionTest, FenBoxSetsUpOrChangesNothingButTheGameLine) {
  Random r(1005);
  for (int i = 0; i < 400; ++i) {
    // Zero to two moves first, so the game line before the FEN is often non-empty and a refusal
    // can show it is kept.
    PlayRandomMoves(r, r.Int(0, 2));
    const Position source = WildPosition(r);
    std::string text = FenOf(source);
    // Only an exact FEN is compared with the source position below; a mutated text that is still
    // accepted sets up some other position.
    const bool exact = r.Chance(40);
    if (!exact) text = r.Chance(50) ? r.Mutate(text, kFenAlphabet) : r.Text(kFenAlphabet, 70);
    const SessionState before(s);
    const int refusals = Messages("Wrong Fen!");
    SetUpFen(text);

    // Setting up a FEN, accepted or refused, never changes the book.
    EXPECT_EQ(Snapshot(s.book()), before.book);
    if (Messages("Wrong Fen!") > refusals) {
      EXPECT_EQ(s.gameLine(), before.gameLine);
      // The session refuses exactly the texts ParseFen refuses, and a refusal leaves position,
      // hashes and list lines untouched.
      EXPECT_FALSE(ParseFen(text).has_value());
      EXPECT_EQ(s.position(), before.position) << text;
      EXPECT_EQ(s.currentHash(), before.currentHash);
      EXPECT_EQ(s.previousHash(), before.previousHash);
      EXPECT_EQ(s.view().main.listLines, before.listLines);
      continue;
    }
    // An accepted FEN clears the game line.
    EXPECT_EQ(s.gameLine(), "");
    if (exact) {
      EXPECT_EQ(s.position(), source) << text;
    }
    ExpectHashesMatchThePosition();
    // Right after a setup the previous hash equals the current one.
    EXPECT_EQ(s.previousHash(), s.currentHash());
    EXPECT_EQ(s.view().board.shown, s.position().board);
    if (s.moveList().moveCount > 0) {
      // The list shows one line per move plus the separator line.
      EXPECT_EQ(static_cast<int>(s.view().main.listLines.size()), s.moveList().moveCount + 1);
    }
  }
}

// The standard position after the moves of a text, each played as ReplayGameLine plays it.
Position ReplayedPosition(const std::vector<std::string>& pieces) {
  // Plays each piece from the start position without checking it; the caller uses it only for
  // lines already found playable.
  Position pos = Start();
  for (const std::string& piece : pieces) {
    const int from = SquareFromText(piece.substr(0, 2));
    // StoredCastlingTarget turns the written target square into the one ApplyMove expects, so a
    // castling written with either form replays the same way.
    const int to = StoredCastlingTarget(pos, from, SquareFromText(piece.substr(2, 2)));
    ApplyMove(pos, Move(from, to, piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0));
  }
  return pos;
}

// Whether every piece, played from the standard position, is one of the generated moves of the
// position it is played in; castling may be written with the king's real target or its rook.
bool PlayableFromStart(const std::vector<std::string>& pieces) {
  // Builds its own answer with GenerateMoves and ApplyMove, independent of the session's replay,
  // so the game-line test can say which texts must be refused.
  Position pos = Start();
  MoveList list;
  for (const std::string& piece : pieces) {
    const int from = SquareFromText(piece.substr(0, 2));
    const int to = SquareFromText(piece.substr(2, 2));
    const int promotion = piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0;
    // The one list is refilled for each position along the line.
    GenerateMoves(pos, list);
    bool listed = false;
    for (int i = 0; i < list.moveCount && !listed; ++i) {
      const MoveListEntry& e = list[i];
      Position after = pos;
      // The shown target comes from the entry played on a copy, so a written target counts if it
      // equals either the stored target or the shown one.
      const int shown = ApplyMove(after, e).shownTarget;
      listed = e.from == from && e.promotion == promotion && (e.to == to || shown == to);
    }
    if (!listed) return false;
    // Plays the piece the way ReplayedPosition does, keeping the two helpers on the same
    // positions.
    ApplyMove(pos, Move(from, StoredCastlingTarget(pos, from, to), promotion));
  }
  return true;
}

// Game-line text of a random game from the standard position, castling written e1g1.
std::string RandomGameText(Random& r, int moves) {
  Position pos = Start();
  std::string text;
  MoveList list;
  for (int n = 0; n < moves; ++n) {
    GenerateMoves(pos, list);
    // The game may end early when a position has no moves, so the text can hold fewer moves than
    // asked.
    if (list.moveCount == 0) break;
    const MoveListEntry e = list[r.Int(0, list.moveCount - 1)];
    // The shown target is written, not e.to, so a castling appears as the king's move, as in e1g1.
    const int shown = ApplyMove(pos, e.move()).shownTarget;
    text = AppendMoveText(text, SquareToText(e.from) + SquareToText(shown) + PromotionSuffix(e.promotion));
  }
  return text;
}

TEST_F(RobustSessionTest, GameLineBoxIsReplayedOrRefusedWithoutAnyChange) {
  Random r(1006);
  int refusedCount = 0;
  int fullBook = 0;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    switch (r.Int(0, 3)) {
      // Four kinds of text: a clean random game, a damaged one, a padded one with an extra move of
      // random squares, and random characters.
      case 0: text = RandomGameText(r, r.Int(0, 12)); break;
      case 1: text = r.Mutate(RandomGameText(r, r.Int(1, 8)), kLineAlphabet); break;
      case 2: text = "  " + RandomGameText(r, r.Int(1, 5)) + "   " + r.SquareText() + r.SquareText() + "  "; break;
      default: text = r.Text(kLineAlphabet, 40); break;
    }
    // In 40% of rounds the text goes through Back instead of Apply.
    const bool back = r.Chance(40);
    const SessionState before(s);
    const int refusals = Messages("Invalid Gameline!");
    if (back) {
      Back(text);
    } else {
      Apply(text);
    }

    // Whether refused or not, the book must stay sound after every call.
    ASSERT_TRUE(BookIsSound(s.book()));
    ExpectHashesMatchThePosition();
    // The box shows the text trimmed, with runs of spaces folded.
    std::string expected;
    for (char c : TrimSpaces(text)) {
      // Folds each run of spaces to one: "  e2e4   e7e5  " becomes "e2e4 e7e5".
      if (!(c == ' ' && !expected.empty() && expected.back() == ' ')) expected += c;
    }
    const bool readable = ParseGameLine(expected).has_value();
    std::vector<std::string> pieces = expected.empty() ? std::vector<std::string>{} : SplitAtSpaces(expected);
    // Back replays the line less its last move; a line holding an impossible move is refused.
    std::vector<std::string> replayed = pieces;
    if (back && !replayed.empty()) replayed.pop_back();
    const bool refused = Messages("Invalid Gameline!") > refusals;
    // A refusal happens exactly when the folded text cannot be read, or when the moves that would
    // be replayed are not all playable from the start position.
    EXPECT_EQ(refused, !readable || !PlayableFromStart(replayed)) << text;
    if (refused) {
      ++refusedCount;
      EXPECT_EQ(s.position(), before.position) << text;
      EXPECT_EQ(s.gameLine(), before.gameLine);
      EXPECT_EQ(s.currentHash(), before.currentHash);
      EXPECT_EQ(Snapshot(s.book()), before.book);
      continue;
    }
    // Back on an empty box replays nothing; position and book stay, and the game line is emptied.
    if (back && pieces.empty()) {
      // Back on an empty box only empties the game line.
      EXPECT_EQ(s.position(), before.position);
      EXPECT_EQ(s.gameLine(), "");
      continue;
    }
    // An accepted line sets the position reached from the start and a game line with one move per
    // replayed piece.
    EXPECT_EQ(s.position(), ReplayedPosition(replayed)) << text;
    EXPECT_EQ(MoveCountOf(s.gameLine()), static_cast<int>(replayed.size())) << text;
    // The count of full-book messages so far since the session began; the check after the loop
    // needs at least one.
    fullBook = Messages(kFullBookMessage);
  }
  EXPECT_GT(refusedCount, 30);
  EXPECT_GT(fullBook, 0);  // the small book filled up on the way
  EXPECT_EQ(s.book().entryCount(), s.book().capacity());
}

TEST_F(RobustSessionTest, TypedWeightsAndValuesAreTakenOnlyWhenInRange) {
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  ASSERT_EQ(s.book().currentEntry, 0);
  // A reference into the book, so every check reads the entry as it stands after the last call.
  const BookEntry& e = s.book()[0];

  struct Case {
    std::string text;
    int weight;  // -1: refused
    int value;   // what the user sees; 99999: refused
  };
  // Weight takes whole numbers 0..255 and value whole numbers within ±32767. "256" and "-1" are
  // refused as weights but taken as values, and "1e2" and "12.0" count as whole while "12.5" does
  // not.
  const Case cases[] = {
      {"0", 0, 0},
      {"255", 255, 255},
      {"256", -1, 256},
      {"-1", -1, -1},
      {" 17 ", 17, 17},
      {"\t3\t", 3, 3},
      {"+4", 4, 4},
      {"1e2", 100, 100},
      {"12.0", 12, 12},
      {"12.5", -1, 99999},
      {"32767", -1, 32767},
      {"-32767", -1, -32767},
      {"32768", -1, 99999},
      {"-32768", -1, 99999},
      {"1e400", -1, 99999},
      {"0x10", -1, 99999},
      {"inf", -1, 99999},
      {"nan", -1, 99999},
      {" ", -1, 99999},
      {"--4", -1, 99999},
      {"4-", -1, 99999},
      {"1e", -1, 99999},
      {std::string("4\0", 2), -1, 99999},
      {"\xd9\xa3", -1, 99999},
      {"99999999999999999999999", -1, 99999},
  };
  for (const Case& c : cases) {
    const BookEntry old = e;
    s.SetWeightText(c.text);
    // The weight error shows exactly when the text is refused, and a refusal leaves the weight as
    // it was.
    EXPECT_EQ(s.view().editor.weightErrorVisible, c.weight < 0) << c.text;
    EXPECT_EQ(e.weight, c.weight < 0 ? old.weight : c.weight) << c.text;
    s.SetValueText(c.text);
    EXPECT_EQ(s.view().editor.valueErrorVisible, c.value == 99999) << c.text;
    // The value is stored with the opposite sign to what the user types: "17" stores -17 and
    // "-32767" stores 32767.
    EXPECT_EQ(e.value, c.value == 99999 ? old.value : -c.value) << c.text;
  }

  // Whole numbers with decorations: taken exactly when in range.
  Random r(1007);
  for (int i = 0; i < 2000; ++i) {
    // Half the numbers are small and half reach ±70000, so both edges of both ranges are crossed
    // often.
    const int n = r.Chance(50) ? r.Int(-300, 300) : r.Int(-70000, 70000);
    std::string text = std::to_string(n);
    if (n >= 0 && r.Chance(30)) text = "+" + text;
    if (r.Chance(30)) text += ".0";
    if (r.Chance(20)) text += "e0";
    // One to three leading spaces and one trailing space, on top of an optional "+", ".0" and
    // "e0", must all still give the number n.
    if (r.Chance(30)) text = std::string(static_cast<std::size_t>(r.Int(1, 3)), ' ') + text + " ";
    const BookEntry old = e;
    s.SetWeightText(text);
    EXPECT_EQ(e.weight, n >= 0 && n <= 255 ? n : old.weight) << text;
    s.SetValueText(text);
    EXPECT_EQ(e.value, std::abs(n) <= 32767 ? -n : old.value) << text;
  }

  // Junk: a refused text changes nothing.
  for (int i = 0; i < 2000; ++i) {
    // Random strings of number characters; most are refused, and whatever is taken is not checked
    // here.
    const std::string text = r.Text("0123456789+-.eE \t", 12);
    const BookEntry old = e;
    const std::int32_t changes = s.book().unsavedChanges;
    s.SetWeightText(text);
    if (s.view().editor.weightErrorVisible) {
      EXPECT_EQ(e.weight, old.weight) << text;
      // A refused weight must also leave the count of unsaved changes alone.
      EXPECT_EQ(s.book().unsavedChanges, changes) << text;
    }
    s.SetValueText(text);
    if (s.view().editor.valueErrorVisible) {
      EXPECT_EQ(e.value, old.value) << text;
    }
  }

  // Without a current entry nothing is written at all.
  SetUpFen(kStartFen);
  ASSERT_EQ(s.book().currentEntry, -1);
  const auto book = Snapshot(s.book());
  for (const Case& c : cases) {
    s.SetWeightText(c.text);
    s.SetValueText(c.text);
  }
  // With no current entry, no text from the case table changes anything in the book.
  EXPECT_EQ(Snapshot(s.book()), book);
}

// ---- Pointer events ------------------------------------------------------------------------

TEST_F(RobustSessionTest, ReleaseOnAnInvalidSquareStillEndsTheDrag) {
  // Squares outside the board on the low and high side, including one far below.
  for (int bad : {-1, 64, 255, -1000}) {
    const Position before = s.position();
    s.PointerPressed(Sq("e2"), 240, 240);
    ASSERT_EQ(s.view().board.pickedSquare, Sq("e2"));
    // The release reports a square outside the board, yet the drag must end and the board show the
    // real position.
    s.PointerReleased(bad, 240, 240);
    EXPECT_EQ(s.view().board.pickedSquare, kNoSquare) << bad;
    EXPECT_FALSE(s.view().board.movingVisible) << bad;
    EXPECT_EQ(s.view().board.shown, s.position().board) << bad;
    EXPECT_EQ(s.position(), before);
    // The next drag works as usual.
    Drag(Sq("e2"), Sq("e4"));
    EXPECT_EQ(s.gameLine(), "e2e4");
    // Resets to the start position so each bad square begins from the same state.
    SetUpFen(kStartFen);
  }
}

TEST_F(RobustSessionTest, RandomDragsPlayOnlyListedMovesAndAlwaysEnd) {
  Random r(1008);
  int played = 0;
  // Makes one coordinate: one draw in ten an extreme or NaN float, four in ten the centre of a
  // random square relative to the square reporting the event, and the rest a whole or quarter
  // value in ±5000.
  auto coordinate = [&r](int s, bool horizontal) -> float {
    switch (r.Int(0, 9)) {
      case 0: {
        constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  1e30f,
                                  -1e30f,
                                  std::numeric_limits<float>::max(),
                                  -0.0f,
                                  3840.0f,
                                  -150.0f};
        return kOdd[r.Int(0, 8)];
      }
      case 1:
      case 2:
      case 3:
      case 4: {
        // The centre of a square, relative to the square whose image reports the event.
        const int t = r.Int(0, 63);
        // Relative to square s, a target square t: its centre minus the corner of s gives the
        // offset the event carries.
        return horizontal ? SquareCentreX(t) - SquareLeft(s) : SquareCentreY(t) - SquareTop(s);
      }
      default: return static_cast<float>(r.Int(-5000, 5000)) + 0.25f * static_cast<float>(r.Int(0, 3));
    }
  };
  for (int i = 0; i < 3000; ++i) {
    if (r.Chance(2)) SetUpFen(r.Chance(50) ? std::string(kStartFen) : FenOf(WildPosition(r)));
    // One event in ten may name a square from -3 to 70, so squares off the board reach all three
    // pointer calls.
    int square = r.Chance(90) ? r.Int(0, 63) : r.Int(-3, 70);
    // A square off the board takes its offsets relative to square 0.
    float x = coordinate(square < 0 || square > 63 ? 0 : square, true);
    float y = coordinate(square < 0 || square > 63 ? 0 : square, false);
    // Often a real drag: a piece of the side to move, dropped on the target of one of its moves.
    const int picked = s.view().board.pickedSquare;
    // While a piece is picked, 40% of events aim at it. A target is drawn for each of its moves
    // with 50%, and the last one drawn is used.
    if (picked != kNoSquare && r.Chance(40)) {
      square = picked;
      for (int k = 0; k < s.moveList().moveCount; ++k) {
        if (s.moveList()[k].from == picked && r.Chance(50)) {
          x = SquareCentreX(s.moveList()[k].to) - SquareLeft(picked);
          y = SquareCentreY(s.moveList()[k].to) - SquareTop(picked);
        }
      }
    } else if (picked == kNoSquare && s.moveList().moveCount > 0 && r.Chance(40)) {
      // With nothing picked, 40% of events name the from square of a listed move, so presses often
      // grab a movable piece.
      square = s.moveList()[r.Int(0, s.moveList().moveCount - 1)].from;
    }
    switch (r.Int(0, 2)) {
      case 0: s.PointerPressed(square, x, y); break;
      case 1: s.PointerMoved(square, x, y); break;
      default: {
        const Position before = s.position();
        const MoveList listBefore = s.moveList();
        const int movesBefore = MoveCountOf(s.gameLine());
        s.PointerReleased(square, x, y);
        // Every release ends any drag, whatever the square or coordinates.
        EXPECT_EQ(s.view().board.pickedSquare, kNoSquare);
        EXPECT_FALSE(s.view().board.movingVisible);
        EXPECT_EQ(s.view().board.shown, s.position().board);
        // An unchanged position means no move was played, and nothing more is checked for this
        // release.
        if (s.position() == before) break;
        // A drop plays one move of the list, no more.
        ++played;
        EXPECT_EQ(MoveCountOf(s.gameLine()), movesBefore + 1);
        bool listed = false;
        for (int k = 0; k < listBefore.moveCount && !listed; ++k) {
          Position pos = before;
          // The played move must equal one of the moves listed before the release, applied to the
          // position before it.
          ApplyMove(pos, Move(listBefore[k].from, listBefore[k].to, listBefore[k].promotion));
          listed = pos == s.position();
        }
        EXPECT_TRUE(listed) << FenOf(before) << " -> " << FenOf(s.position());
        break;
      }
    }
    // After every event, of any kind, the book stays sound, the hash matches and every field of
    // the position stays in range.
    ASSERT_TRUE(BookIsSound(s.book()));
    ExpectHashesMatchThePosition();
    ASSERT_TRUE(IsValidPosition(s.position()));
  }
  // At least 50 drops must have played a move, so the drop path is reached often.
  EXPECT_GT(played, 50);
}

// ---- The book move list with odd selections and edited rows ------------------------------

TEST_F(RobustSessionTest, ListCommandsSurviveAnySelectionAndAnyRows) {
  Random r(1009);
  int played = 0;
  int found = 0;
  // A move of any two squares, with a promotion from 1 to 4 in 30% of cases; most are not moves of
  // the position.
  auto randomMove = [&r]() { return Move(r.Int(0, 63), r.Int(0, 63), r.Chance(30) ? r.Int(1, 4) : 0); };
  // Builds a replacement row: a separator, an empty note, a random other move, a book row for e2e4
  // with random flags and weight, a damaged copy of a real row, or a random note.
  auto randomRow = [&r, &randomMove, this]() -> ListRow {
    switch (r.Int(0, 6)) {
      case 0: return ListRow::Separator();
      case 1: return ListRow::Note("");
      case 2: return ListRow::OtherMove(randomMove());
      case 3: {
        ListRow row = ListRow::OfKind(ListRowKind::kBookMove);
        row.move = Move(Sq("e2"), Sq("e4"));
        row.flags = static_cast<std::uint8_t>(r.Int(0, 255));
        row.weight = static_cast<std::int16_t>(r.Int(0, 255));
        row.value = -25;
        row.normalShare = 50;
        return row;
      }
      case 4: {
        // A real row of the list with some damage: another square, promotion or kind.
        const auto& rows = s.view().main.listTable.rows;
        // With no rows to copy, a note stands in so the lambda always returns a row.
        if (rows.empty()) return ListRow::Note("x");
        ListRow row = rows[static_cast<std::size_t>(r.Int(0, static_cast<int>(rows.size()) - 1))];
        switch (r.Int(0, 3)) {
          case 0: row.move.from = static_cast<Square>(r.Int(0, 63)); break;
          case 1: row.move.to = static_cast<Square>(r.Int(0, 63)); break;
          case 2: row.move.promotion = static_cast<std::uint8_t>(r.Int(0, 4)); break;
          // The kind is replaced by any of the codes 0..3, so a row may claim a kind that does not
          // fit its move.
          default: row.kind = static_cast<ListRowKind>(r.Int(0, 3)); break;
        }
        return row;
      }
      default: return ListRow::Note(r.Text("abcdefgh12345678 .!?*|%-qrbn", 30));
    }
  };
  for (int i = 0; i < 2500; ++i) {
    // A copy of the shown table; some commands edit the copy and hand it back through ShowList.
    ListTable table = s.view().main.listTable;
    auto& rows = table.rows;
    const int size = static_cast<int>(rows.size());
    const Position before = s.position();
    const int entriesBefore = s.book().entryCount();
    switch (r.Int(0, 9)) {
      case 0:
      case 1:
        // Selections run from 3 below the first line to 2 past the last, so every out-of-range
        // selection is tried.
        s.SelectListLine(r.Int(-3, size + 2));
        s.ListDoubleClicked();
        if (s.position() != before) {
          ++played;
          // A double click may play a move and add at most one entry.
          EXPECT_LE(s.book().entryCount(), entriesBefore + 1);
        }
        break;
      case 2:
      case 3:
        s.SelectListLine(r.Int(-3, size + 2));
        // Action codes are drawn from -2 to 14, negative codes included.
        s.EditMoveCommand(static_cast<EditMoveAction>(r.Int(-2, 14)));
        EXPECT_EQ(s.position(), before);  // an edit command never moves
        EXPECT_LE(s.book().entryCount(), entriesBefore + 1);
        break;
      case 4: {
        const int selected = r.Int(-3, size + 2);
        s.SelectListLine(selected);
        const bool onLine = selected >= 0 && selected < size;
        const ListRow row = onLine ? rows[static_cast<std::size_t>(selected)] : ListRow::Note("");
        const std::string line = onLine ? s.view().main.listLines[static_cast<std::size_t>(selected)] : "";
        // The menu opens only over a line that shows a move.
        if (s.ListPointerPressed()) {
          EXPECT_TRUE(onLine && row.IsMove() && line.find(' ') != std::string::npos) << line;
        }
        EXPECT_EQ(s.position(), before);
        break;
      }
      case 5:
        if (size > 0) rows[static_cast<std::size_t>(r.Int(0, size - 1))] = randomRow();
        s.ShowList(std::move(table));
        break;
      case 6:
        if (r.Chance(50) && size > 0) {
          rows.erase(rows.begin() + r.Int(0, size - 1));
        } else {
          rows.insert(rows.begin() + r.Int(0, size), randomRow());
        }
        s.ShowList(std::move(table));
        break;
      case 7: {
        const int line = r.Int(-2, size + 2);
        const bool onLine = line >= 0 && line < size;
        const ListRow row = onLine ? rows[static_cast<std::size_t>(line)] : ListRow::Note("");
        // A line index, in range or not, may map to a move only if its row holds a move, and then
        // to that move's index in the current list.
        const std::optional<int> k = s.MoveIndexOfListLine(line);
        if (!k) break;
        ++found;
        ASSERT_TRUE(row.IsMove());
        ASSERT_GE(*k, 0);
        ASSERT_LT(*k, s.moveList().moveCount);
        EXPECT_EQ(s.moveList()[*k].move(), row.move) << MoveText(row.move);
        break;
      }
      case 8:
        if (r.Chance(20)) SetUpFen(r.Chance(50) ? std::string(kStartFen) : FenOf(WildPosition(r)));
        break;
      default: PlayRandomMoves(r, 1); break;
    }
    // After every command the shown lines must equal the lines formatted from the current table.
    ASSERT_EQ(s.view().main.listLines, FormatListLines(s.view().main.listTable));
    ASSERT_TRUE(BookIsSound(s.book()));
    ExpectHashesMatchThePosition();
  }
  EXPECT_GT(played, 20);
  EXPECT_GT(found, 50);
  // At the end the book must be full, so commands ran with no room left as well.
  EXPECT_EQ(s.book().entryCount(), s.book().capacity());  // the full-book paths were taken too
}

// ---- Walks from odd positions --------------------------------------------------------------

class RobustOddWalkTest : public SessionFixture {
 protected:
  // A capacity of 20000 gives the book room for the random lines below.
  RobustOddWalkTest() : SessionFixture(20000), folder_(MakeUniqueTempFolder("vbm_oddwalk_")) {}
  ~RobustOddWalkTest() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // True when two moves of the current list share a book key, so that one entry stands for both
  // and the tree below the second one cannot be reached through it.
  bool KeysCollide() const {
    // Builds the book key of every listed move from the current hash and the move's hash; after
    // sorting, equal neighbours mean two moves share a key.
    std::vector<std::uint64_t> keys;
    for (int k = 0; k < s.moveList().moveCount; ++k) {
      keys.push_back(
          KeyNumber(MakeEntryKey(s.currentHash(), vbm::ComputeMoveHash(s.position(), s.moveList()[k].word()))));
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  }

  fs::path folder_;
};

TEST_F(RobustOddWalkTest, WalksFromOddPositionsEndWhereTheyStartedAndReachEveryEntry) {
  Random r(1013);
  int clean = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string fen = FenOf(WildPosition(r));
    // Each round starts with an empty book of the same capacity.
    s.writableBook().Reset(s.book().capacity());
    // Entries made the way double clicks make them, along random lines from the position.
    bool collisions = false;
    for (int line = 0; line < 8; ++line) {
      SetUpFen(fen);
      for (int n = r.Int(1, 6); n > 0 && s.moveList().moveCount > 0; --n) {
        // Checked before each move, so a collision in any position along the lines marks the
        // round.
        collisions = collisions || KeysCollide();
        s.PlayListMove(r.Int(0, s.moveList().moveCount - 1));
        s.GenerateMoves();
      }
    }
    // The walk starts from the FEN's own position with an empty game line.
    SetUpFen(fen);
    const Position start = s.position();
    const Hash8 hash = s.currentHash();
    const std::int32_t entries = s.book().entryCount();

    AnalysisRequest request;
    const std::string exportPath = (folder_ / "tree.bin").string();
    AnalysisResult removal;
    // The four operations run in this order. The export comes after the orphan removal, so the
    // file holds the book as pruned.
    for (AnalysisOperation op : {AnalysisOperation::kFindFlag, AnalysisOperation::kMiniMax,
                                 AnalysisOperation::kRemoveOrphans, AnalysisOperation::kExport}) {
      request.operation = op;
      request.exportPath = exportPath;
      const AnalysisResult result = ExecuteAnalysis(s, request);
      ASSERT_EQ(result.outcome, AnalysisOutcome::kFinished) << fen;
      // Only the removal's result is kept; its counts are checked after all four operations.
      if (op == AnalysisOperation::kRemoveOrphans) removal = result;
      // Every operation must leave the session at the position, hash and empty game line it
      // started from.
      EXPECT_EQ(s.position(), start) << fen << " operation " << static_cast<int>(op);
      EXPECT_EQ(s.currentHash(), hash);
      EXPECT_EQ(s.gameLine(), "");
      ASSERT_TRUE(BookIsSound(s.book()));
    }
    // The book shrinks by exactly the number of entries reported removed.
    EXPECT_EQ(s.book().entryCount(), entries - removal.orphansRemoved);
    // Without colliding keys every entry was reached, so nothing may be removed and the walk must
    // visit all of them.
    if (!collisions) {
      ++clean;
      EXPECT_EQ(removal.orphansRemoved, 0) << fen;
      EXPECT_EQ(removal.visitedEntries, entries) << fen;
    }

    // The export replayed at the same position into an empty book gives the entries walked.
    ScriptedFrontEnd otherFe;
    // A separate session with the same capacity, set up at the same position, so the import
    // rebuilds the same keys.
    Session other(otherFe, 20000);
    other.SetFenText(fen);
    other.ReadFen();
    EXPECT_EQ(ImportBinaryFile(other, exportPath), ImportOutcome::kDone) << fen;
    // The imported book must equal the one walked, entry for entry.
    EXPECT_EQ(Snapshot(other.book()), Snapshot(s.book())) << fen;
    fs::remove(exportPath);
  }
  // More than 25 of the 40 rounds must be free of collisions, so the strict checks run often.
  EXPECT_GT(clean, 25);
}

// ---- Hash text ----------------------------------------------------------------------------

TEST(RobustHashTextTest, OnlyTheEighteenCharacterFormIsReadAndNothingOutsideIsWritten) {
  Random r(1010);
  constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
  // Arrays filled with a known pattern on either side of the target in one struct; a byte changed
  // in either array shows a write outside the target.
  struct Guarded {
    std::array<std::uint8_t, 8> before;
    Hash8 target;
    std::array<std::uint8_t, 8> after;
  };
  int accepted = 0;
  for (int i = 0; i < 6000; ++i) {
    std::string text = "0x";
    // Index 0..21 covers all 22 hex characters, both cases.
    for (int k = 0; k < 16; ++k) text += kHex[static_cast<std::size_t>(r.Int(0, 21))];
    switch (r.Int(0, 3)) {
      case 0: break;
      case 1: text = r.Mutate(text, "0123456789abcdefABCDEFxXg "); break;
      // One character of the 18 is replaced by any byte; it may land in the "0x" prefix as well as
      // in a digit.
      case 2: text[static_cast<std::size_t>(r.Int(0, 17))] = r.AnyByte(); break;
      default: text = r.Text("0x123456789abcdefABCDEF", 24); break;
    }
    Guarded g;
    g.before.fill(0x5A);
    g.target.fill(0xA5);
    g.after.fill(0x5A);
    const bool ok = ParseHashText(text, g.target);

    // The accepted form: exactly 18 characters, "0x" and then 16 hex digits; firstBad stays 18
    // when all 16 are hex.
    const bool shapeOk = text.size() == 18 && text[0] == '0' && text[1] == 'x';
    std::size_t firstBad = 18;
    if (shapeOk) {
      for (std::size_t k = 2; k < 18 && firstBad == 18; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) firstBad = k;
      }
    }
    // Accepted exactly when the shape is right and every digit is hex.
    ASSERT_EQ(ok, shapeOk && firstBad == 18) << text;
    EXPECT_TRUE(std::all_of(g.before.begin(), g.before.end(), [](std::uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(g.after.begin(), g.after.end(), [](std::uint8_t b) { return b == 0x5A; }));
    if (ok) {
      ++accepted;
      // A read text written back comes out with upper-case digits and the same "0x" prefix.
      std::string upper = text.substr(2);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(HashToText(g.target), "0x" + upper);
      continue;
    }
    // Pairs before the fault are converted, pairs after it untouched; a wrong shape touches nothing.
    for (int pair = 0; pair < 8; ++pair) {
      // Pair k takes characters 2+2k and 3+2k.
      const std::size_t high = 2 + 2 * static_cast<std::size_t>(pair);
      // Both characters before the fault: converted. For "0x0A1Z…", firstBad is 5, pair 0 gives
      // 0x0A, pair 1 holds the fault and is not checked, and pairs 2..7 stay untouched.
      if (shapeOk && high + 1 < firstBad) {
        // The first pair goes into the last byte: pair 0 into target[7] and pair 7 into target[0].
        EXPECT_EQ(g.target[7 - pair], std::stoi(text.substr(high, 2), nullptr, 16)) << text;
      } else if (!shapeOk || high > firstBad) {
        EXPECT_EQ(g.target[7 - pair], 0xA5) << text << " pair " << pair;
      }
    }
  }
  EXPECT_GT(accepted, 1000);
}

// ---- Book files ---------------------------------------------------------------------------

class RobustFileTest : public ::testing::Test {
 protected:
  RobustFileTest() : folder_(MakeUniqueTempFolder("vbm_robust_")) {}
  ~RobustFileTest() override {
    // Clears the home folder override so later tests do not read settings from the removed folder.
    SetHomeFolderOverride("");
    std::error_code ec;
    // The error_code form of remove_all reports a failure instead of throwing from the destructor.
    fs::remove_all(folder_, ec);
  }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path folder_;
};

TEST_F(RobustFileTest, RandomBytesLoadAsWholeRecordsInKeyOrder) {
  Random r(1011);
  const std::string path = File("random.cob");
  Book book(200);
  for (int i = 0; i < 80; ++i) {
    // Lengths up to 12*200+11 give at most 200 whole records of 12 bytes plus up to 11 trailing
    // bytes, which the expected list leaves out.
    const int length = r.Chance(10) ? r.Int(0, 30) : r.Int(0, 12 * 200 + 11);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (char& c : bytes) c = r.AnyByte();
    // Now and then records share keys, or the file is already in order.
    if (r.Chance(30)) {
      for (std::size_t at = 12; at + 12 <= bytes.size(); at += 12) {
        // Copying the first 8 bytes of the previous record gives the two the same key.
        if (r.Chance(40)) std::memcpy(&bytes[at], &bytes[at - 12], 8);
      }
    }
    const std::size_t records = bytes.size() / 12;
    std::vector<RawEntry> expected(records);
    for (std::size_t k = 0; k < records; ++k) std::memcpy(expected[k].data(), &bytes[12 * k], 12);
    // In 20% of files the records are written back in key order, so the loader also gets files
    // already in order.
    if (r.Chance(20)) {
      std::sort(expected.begin(), expected.end(),
                [](const RawEntry& a, const RawEntry& b) { return KeyNumber(a.data()) < KeyNumber(b.data()); });
      for (std::size_t k = 0; k < records; ++k) std::memcpy(&bytes[12 * k], expected[k].data(), 12);
    }
    Write(path, bytes);

    // Of records sharing a key, the first in file order is kept.
    std::vector<RawEntry> firsts;
    std::set<std::uint64_t> seen;
    for (std::size_t k = 0; k < records; ++k) {
      // The set keeps only the first record of each key in file order, the one the loader must
      // keep.
      if (seen.insert(KeyNumber(reinterpret_cast<const std::uint8_t*>(&bytes[12 * k]))).second) {
        firsts.push_back(RawEntry{});
        std::memcpy(firsts.back().data(), &bytes[12 * k], 12);
      }
    }
    expected = firsts;

    std::string error;
    ASSERT_TRUE(LoadBookFile(path, book, {}, error)) << error;
    ASSERT_EQ(book.entryCount(), static_cast<std::int32_t>(expected.size()));
    EXPECT_TRUE(book.IsSorted());
    // Every dropped duplicate counts as an unsaved change: 10 records with 2 repeated keys give 8
    // entries and 2 changes.
    EXPECT_EQ(book.unsavedChanges, static_cast<std::int32_t>(records - expected.size()));
    EXPECT_EQ(book.currentEntry, -1);
    std::vector<RawEntry> loaded = Snapshot(book);
    // Sorted only to compare contents; the order in the book is checked by IsSorted above.
    std::sort(loaded.begin(), loaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded, expected) << length << " bytes";
    // Every loaded key is found.
    for (std::int32_t k = 0; k < book.entryCount(); ++k) EXPECT_GE(book.FindEntry(book[k].Key()), 0);
  }

  // One record more than the capacity: refused whole, the book left empty.
  Write(path, std::string(12 * 201, '\x7f'));
  std::string error;
  EXPECT_FALSE(LoadBookFile(path, book, {}, error));
  // The error message must name the file.
  EXPECT_NE(error.find(path), std::string::npos);
  // A refused file leaves the book empty, not partly loaded.
  EXPECT_EQ(book.entryCount(), 0);
  // Exactly the capacity (records of keys of their own) fits.
  std::string full(12 * 200 + 11, '\x01');
  // A distinct first byte 0..199 gives each record a key of its own; the 11 bytes left over are
  // not a record.
  for (std::size_t k = 0; k < 200; ++k) full[12 * k] = static_cast<char>(k);
  Write(path, full);
  EXPECT_TRUE(LoadBookFile(path, book, {}, error));
  EXPECT_EQ(book.entryCount(), 200);
}

// ---- settings.ini -------------------------------------------------------------------------

TEST_F(RobustFileTest, GarbageSettingsGiveShortValuesAndStillTakeAWrite) {
  // Settings are read from and written to the temporary folder.
  SetHomeFolderOverride(folder_.string());
  Random r(1012);
  const std::string path = SettingsPath();
  for (int i = 0; i < 150; ++i) {
    std::string garbage;
    for (int n = r.Int(0, 12); n > 0; --n) {
      switch (r.Int(0, 3)) {
        // Section headers, key=value lines of up to 300 characters, and loose characters, some
        // with a tab or carriage return.
        case 0: garbage += "[" + r.Text("VodirozBookManager ]", 22) + "]"; break;
        case 1: garbage += r.Text("RecentFileEnginePath= \t", 20) + "=" + r.Text("abc /\\ \t\r", 300); break;
        default: garbage += r.Text("[]=;# \t\rabcRecentFile", 40); break;
      }
      // Lines end with LF or CRLF, mixed within one file.
      garbage += r.Chance(80) ? "\n" : "\r\n";
    }
    Write(path, garbage);
    // The fallback itself ends in a space and a tab, so the trailing-character check below also
    // requires a returned fallback to be trimmed.
    const std::string value = ReadSetting("RecentFile", "fallback \t");
    EXPECT_LE(value.size(), 255u);
    if (!value.empty()) {
      EXPECT_TRUE(value.back() != ' ' && value.back() != '\t' && value.back() != '\r') << value;
    }

    // A value written into the garbage is the one read back.
    std::string written = "/books/" + r.Text("abcdefgh_-. 0123456789", 60);
    while (!written.empty() && written.back() == ' ') written.pop_back();
    // Carriage returns, line feeds and NULs are taken out so that the expected read-back below is
    // this text with only the cut and the trim applied.
    written.erase(
        std::remove_if(written.begin(), written.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
        written.end());
    WriteSetting("RecentFile", written);
    // The expected value keeps at most the first 255 characters, then drops trailing spaces and
    // tabs, the same limits the garbage read was checked against.
    const std::string expected = std::string(std::string_view(written).substr(0, 255));
    std::string_view trimmed = expected;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    EXPECT_EQ(ReadSetting("RecentFile", "fallback"), trimmed);
  }
}

TEST_F(RobustFileTest, SettingsThatAreNoPlainFileGiveTheFallbackWithoutBlocking) {
  SetHomeFolderOverride(folder_.string());
  const std::string path = SettingsPath();

  // A directory where the settings file should be.
  fs::create_directory(path);
  EXPECT_EQ(ReadSetting("RecentFile", "fallback"), "fallback");
  fs::remove(path);

  // A named pipe with no writer: opening it to read would wait for one for ever. A watcher plays
  // the writer when it sees a reader waiting, so a fault shows as a failure, not as a hang.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::atomic<bool> readerWaited{false};
  std::thread watcher([&] {
    while (!done) {
      // A non-blocking open of a FIFO for writing fails while no reader has it open, so success
      // means a reader is there.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        // Opening and closing at once as the writer lets a blocked reader see end of file and
        // return.
        readerWaited = true;
        ::close(fd);
      }
      // Polls every 5 ms until the read is over.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::string value = ReadSetting("RecentFile", "fallback");
  // Stops and joins the watcher before the checks, since it refers to path and the flags by
  // reference.
  done = true;
  watcher.join();
  EXPECT_EQ(value, "fallback");
  // The watcher must never have found the pipe open for reading.
  EXPECT_FALSE(readerWaited);
}

}  // namespace
}  // namespace vbm::test
