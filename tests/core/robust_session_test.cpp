// Random and malformed input where it enters the session: positions the rules would not allow through
// move generation and the book move list, the FEN box, the game-line box, typed numbers, pointer
// events and list lines.
// The sanitizer build catches out-of-bounds access and undefined behaviour; the checks here catch
// wrong results and changes a refusal must not make. Fixed seeds make every run the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "chess/legality.h"
#include "core/book_move_list.h"
#include "support/book_checks.h"
#include "support/random_input.h"
#include "support/session_fixture.h"

namespace vbm::test {
namespace {

// ---- Odd positions: generation, making and taking back, the book move list ---------------

// Every number before a "%" of a list line, which must be a share from 0 to 100.
std::vector<int> SharesOf(const std::string& line) {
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
    const bool soundOnly = i % 2 == 0;
    const Position before = soundOnly ? SoundPosition(r) : WildPosition(r);
    MoveList list;
    GenerateMoves(before, list);
    ASSERT_LE(list.moveCount, kMoveListSlots);
    for (int k = 0; k < list.moveCount; ++k) {
      const MoveListEntry e = list[k];
      ASSERT_TRUE(e.from < 64 && e.to < 64 && e.promotion <= 4) << FenOf(before);
      ASSERT_EQ(before.ColourAt(e.from), before.sideToMove) << FenOf(before) << " " << MoveText(e.move());
      if (e.promotion != 0) {
        ASSERT_EQ(before.TypeAt(e.from), kPawn);
      }

      Position pos = before;
      const MoveUndo undo = ApplyMove(pos, e.move());
      ASSERT_TRUE(IsValidPosition(pos)) << FenOf(before) << " " << MoveText(e.move());
      EXPECT_EQ(pos.sideToMove, 1 - before.sideToMove);
      UndoMove(pos, undo);
      ASSERT_TRUE(IsValidPosition(pos)) << FenOf(before) << " " << MoveText(e.move());
      EXPECT_EQ(pos.sideToMove, before.sideToMove);
      EXPECT_EQ(pos.castlingRights, before.castlingRights);
      EXPECT_EQ(pos.epSquare, before.epSquare);
      EXPECT_EQ(pos.fullmoveNumber, before.fullmoveNumber);
      // In a wild position the board itself may not come back (a castling without its rook, an
      // en-passant square with nothing behind it); the walk and the binary replay keep a copy.
      if (soundOnly) {
        EXPECT_EQ(pos, before) << FenOf(before) << " " << MoveText(e.move());
      }
    }
    sound += soundOnly && list.moveCount > 0;

    // The list lines over random book data: one separator, book moves above it, every share 0..100,
    // and the sort only reorders the moves.
    BookMoveList bookList;
    AssignMoves(bookList, list);
    for (int k = 0; k < bookList.moveCount; ++k) {
      BookMove& e = bookList[k];
      e.inBook = r.Chance(50);
      e.flags = static_cast<std::uint8_t>(r.Chance(50) ? r.Int(0, 255) : 0);
      e.weight = static_cast<std::int16_t>(r.Chance(70) ? r.Int(0, 255) : 1);
      e.value = static_cast<std::int16_t>(r.Chance(30) ? kNoValue : r.Int(-32768, 32767));
    }
    auto keyOf = [](const BookMove& e) { return std::make_tuple(e.word(), e.inBook, e.flags, e.weight, e.value); };
    std::vector<decltype(keyOf(bookList[0]))> entriesBefore, entriesAfter;
    for (int k = 0; k < bookList.moveCount; ++k) entriesBefore.push_back(keyOf(bookList[k]));
    const int inBook =
        static_cast<int>(std::count_if(bookList.entries.begin(), bookList.entries.begin() + bookList.moveCount,
                                       [](const BookMove& e) { return e.inBook; }));
    const std::vector<std::string> lines = BuildBookMoveLines(bookList, before.fullmoveNumber);
    for (int k = 0; k < bookList.moveCount; ++k) entriesAfter.push_back(keyOf(bookList[k]));
    std::sort(entriesBefore.begin(), entriesBefore.end());
    std::sort(entriesAfter.begin(), entriesAfter.end());
    EXPECT_EQ(entriesAfter, entriesBefore);
    if (list.moveCount == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(static_cast<int>(lines.size()), list.moveCount + 1);
    ASSERT_EQ(CountOf(lines, "---"), 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(inBook)], "---");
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

  int Messages(std::string_view text) const { return CountOf(fe.MessageTexts(), text); }
  void ExpectHashesMatchThePosition() {
    EXPECT_EQ(s.currentHash(), vbm::ComputePositionHash(s.position())) << FenOf(s.position());
  }
  // Plays a few random listed moves the way a double click does.
  void PlayRandomMoves(Random& r, int count) {
    for (int n = 0; n < count && s.moveList().moveCount > 0; ++n) {
      s.PlayListMove(r.Int(0, s.moveList().moveCount - 1));
      s.GenerateMoves();
    }
  }
};

TEST_F(RobustSessionTest, FenBoxSetsUpOrChangesNothingButTheGameLine) {
  Random r(1005);
  for (int i = 0; i < 400; ++i) {
    PlayRandomMoves(r, r.Int(0, 2));
    const Position source = WildPosition(r);
    std::string text = FenOf(source);
    const bool exact = r.Chance(40);
    if (!exact) text = r.Chance(50) ? r.Mutate(text, kFenAlphabet) : r.Text(kFenAlphabet, 70);
    const SessionState before(s);
    const int refusals = Messages("Wrong Fen!");
    SetUpFen(text);

    EXPECT_EQ(Snapshot(s.book()), before.book);
    if (Messages("Wrong Fen!") > refusals) {
      EXPECT_EQ(s.gameLine(), before.gameLine);
      EXPECT_FALSE(ParseFen(text).has_value());
      EXPECT_EQ(s.position(), before.position) << text;
      EXPECT_EQ(s.currentHash(), before.currentHash);
      EXPECT_EQ(s.previousHash(), before.previousHash);
      EXPECT_EQ(s.view().main.listLines, before.listLines);
      continue;
    }
    EXPECT_EQ(s.gameLine(), "");
    if (exact) {
      EXPECT_EQ(s.position(), source) << text;
    }
    ExpectHashesMatchThePosition();
    EXPECT_EQ(s.previousHash(), s.currentHash());
    EXPECT_EQ(s.view().board.shown, s.position().board);
    if (s.moveList().moveCount > 0) {
      // Every move but the illegal ones the book does not hold, and the separator.
      int offered = 0;
      for (int k = 0; k < s.moveList().moveCount; ++k) {
        const BookMove e = s.moveList()[k];
        const bool inBook = s.book().FindEntry(KeyOf(s.position(), e.from, e.to, e.promotion)) >= 0;
        if (inBook || IsLegalMove(s.position(), e.move())) ++offered;
      }
      EXPECT_EQ(static_cast<int>(s.view().main.listLines.size()), offered + 1);
    }
  }
}

// The standard position after the moves of a text, each played as ReplayGameLine plays it.
Position ReplayedPosition(const std::vector<std::string>& pieces) {
  Position pos = Start();
  for (const std::string& piece : pieces) {
    const int from = SquareFromText(piece.substr(0, 2));
    const int to = StoredCastlingTarget(pos, from, SquareFromText(piece.substr(2, 2)));
    ApplyMove(pos, Move(from, to, piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0));
  }
  return pos;
}

// Whether every piece, played from the standard position, is one of the generated moves of the
// position it is played in; castling may be written with the king's real target or its rook.
bool PlayableFromStart(const std::vector<std::string>& pieces) {
  Position pos = Start();
  MoveList list;
  for (const std::string& piece : pieces) {
    const int from = SquareFromText(piece.substr(0, 2));
    const int to = SquareFromText(piece.substr(2, 2));
    const int promotion = piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0;
    GenerateMoves(pos, list);
    bool listed = false;
    for (int i = 0; i < list.moveCount && !listed; ++i) {
      const MoveListEntry& e = list[i];
      Position after = pos;
      const int shown = ApplyMove(after, e).shownTarget;
      listed = e.from == from && e.promotion == promotion && (e.to == to || shown == to);
    }
    if (!listed) return false;
    ApplyMove(pos, Move(from, StoredCastlingTarget(pos, from, to), promotion));
  }
  return true;
}

// Whether every piece of a playable text is also legal where it is played.
bool LegalFromStart(const std::vector<std::string>& pieces) {
  Position pos = Start();
  for (const std::string& piece : pieces) {
    const int from = SquareFromText(piece.substr(0, 2));
    const Move m(from, StoredCastlingTarget(pos, from, SquareFromText(piece.substr(2, 2))),
                 piece.size() == 5 ? PromotionFromLetter(piece[4]) : 0);
    if (!IsLegalMove(pos, m)) return false;
    ApplyMove(pos, m);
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
    if (list.moveCount == 0) break;
    const MoveListEntry e = list[r.Int(0, list.moveCount - 1)];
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
      case 0: text = RandomGameText(r, r.Int(0, 12)); break;
      case 1: text = r.Mutate(RandomGameText(r, r.Int(1, 8)), kLineAlphabet); break;
      case 2: text = "  " + RandomGameText(r, r.Int(1, 5)) + "   " + r.SquareText() + r.SquareText() + "  "; break;
      default: text = r.Text(kLineAlphabet, 40); break;
    }
    const bool back = r.Chance(40);
    const SessionState before(s);
    const int refusals = Messages("Invalid Gameline!");
    const int illegal = Messages("Illegal Move!");
    if (back) {
      Back(text);
    } else {
      Apply(text);
    }

    ASSERT_TRUE(BookIsSound(s));
    ExpectHashesMatchThePosition();
    // The box shows the text trimmed, with runs of spaces folded.
    std::string expected;
    for (char c : TrimSpaces(text)) {
      if (!(c == ' ' && !expected.empty() && expected.back() == ' ')) expected += c;
    }
    const bool readable = ParseGameLine(expected).has_value();
    std::vector<std::string> pieces = expected.empty() ? std::vector<std::string>{} : SplitAtSpaces(expected);
    // Back replays the line less its last move; a line holding an impossible move is refused.
    std::vector<std::string> replayed = pieces;
    if (back && !replayed.empty()) replayed.pop_back();
    const bool refused = Messages("Invalid Gameline!") > refusals || Messages("Illegal Move!") > illegal;
    if (!readable && !refused) {
      // Read as SAN: the box holds the moves in coordinates now, replayed as a typed line is.
      const std::string shown = s.view().main.gameText;
      ASSERT_TRUE(ParseGameLine(shown).has_value()) << text << " -> " << shown;
      const std::vector<std::string> moves = shown.empty() ? std::vector<std::string>{} : SplitAtSpaces(shown);
      ASSERT_TRUE(PlayableFromStart(moves)) << text << " -> " << shown;
      EXPECT_EQ(s.position(), ReplayedPosition(moves)) << text;
      EXPECT_EQ(s.gameLine(), shown) << text;
      continue;
    }
    const bool unplayable = !readable || !PlayableFromStart(replayed);
    EXPECT_EQ(Messages("Invalid Gameline!") > refusals, unplayable) << text;
    // A playable line with a move that leaves its own king attacked is refused too.
    EXPECT_EQ(Messages("Illegal Move!") > illegal, !unplayable && !LegalFromStart(replayed)) << text;
    if (refused) {
      ++refusedCount;
      EXPECT_EQ(s.position(), before.position) << text;
      EXPECT_EQ(s.gameLine(), before.gameLine);
      EXPECT_EQ(s.currentHash(), before.currentHash);
      EXPECT_EQ(Snapshot(s.book()), before.book);
      continue;
    }
    if (back && pieces.empty()) {
      // Back on an empty box only empties the game line.
      EXPECT_EQ(s.position(), before.position);
      EXPECT_EQ(s.gameLine(), "");
      continue;
    }
    EXPECT_EQ(s.position(), ReplayedPosition(replayed)) << text;
    EXPECT_EQ(MoveCountOf(s.gameLine()), static_cast<int>(replayed.size())) << text;
    fullBook = Messages(kFullBookMessage);
  }
  EXPECT_GT(refusedCount, 30);
  EXPECT_GT(fullBook, 0);  // the small book filled up on the way
  EXPECT_EQ(s.book().entryCount(), s.book().capacity());
}

TEST_F(RobustSessionTest, TypedWeightsAndValuesAreTakenOnlyWhenInRange) {
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  ASSERT_EQ(s.currentEntry(), 0);
  const BookEntry& e = s.book()[0];

  struct Case {
    std::string text;
    int weight;  // -1: refused
    int value;   // what the user sees; 99999: refused
  };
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
    EXPECT_EQ(s.view().editor.weightErrorVisible, c.weight < 0) << c.text;
    EXPECT_EQ(e.weight, c.weight < 0 ? old.weight : c.weight) << c.text;
    s.SetValueText(c.text);
    EXPECT_EQ(s.view().editor.valueErrorVisible, c.value == 99999) << c.text;
    EXPECT_EQ(e.value, c.value == 99999 ? old.value : -c.value) << c.text;
  }

  // Whole numbers with decorations: taken exactly when in range.
  Random r(1007);
  for (int i = 0; i < 2000; ++i) {
    const int n = r.Chance(50) ? r.Int(-300, 300) : r.Int(-70000, 70000);
    std::string text = std::to_string(n);
    if (n >= 0 && r.Chance(30)) text = "+" + text;
    if (r.Chance(30)) text += ".0";
    if (r.Chance(20)) text += "e0";
    if (r.Chance(30)) text = std::string(static_cast<std::size_t>(r.Int(1, 3)), ' ') + text + " ";
    const BookEntry old = e;
    s.SetWeightText(text);
    EXPECT_EQ(e.weight, n >= 0 && n <= 255 ? n : old.weight) << text;
    s.SetValueText(text);
    EXPECT_EQ(e.value, std::abs(n) <= 32767 ? -n : old.value) << text;
  }

  // Junk: a refused text changes nothing.
  for (int i = 0; i < 2000; ++i) {
    const std::string text = r.Text("0123456789+-.eE \t", 12);
    const BookEntry old = e;
    const std::int32_t changes = s.unsavedChanges();
    s.SetWeightText(text);
    if (s.view().editor.weightErrorVisible) {
      EXPECT_EQ(e.weight, old.weight) << text;
      EXPECT_EQ(s.unsavedChanges(), changes) << text;
    }
    s.SetValueText(text);
    if (s.view().editor.valueErrorVisible) {
      EXPECT_EQ(e.value, old.value) << text;
    }
  }

  // Without a current entry nothing is written at all.
  SetUpFen(kStartFen);
  ASSERT_EQ(s.currentEntry(), -1);
  const auto book = Snapshot(s.book());
  for (const Case& c : cases) {
    s.SetWeightText(c.text);
    s.SetValueText(c.text);
  }
  EXPECT_EQ(Snapshot(s.book()), book);
}

// ---- Pointer events ------------------------------------------------------------------------

TEST_F(RobustSessionTest, ReleaseOnAnInvalidSquareStillEndsTheDrag) {
  for (int bad : {-1, 64, 255, -1000}) {
    const Position before = s.position();
    s.PointerPressed(Sq("e2"), 240, 240);
    ASSERT_EQ(s.view().board.pickedSquare, Sq("e2"));
    s.PointerReleased(bad, 240, 240);
    EXPECT_EQ(s.view().board.pickedSquare, kNoSquare) << bad;
    EXPECT_FALSE(s.view().board.movingVisible) << bad;
    EXPECT_EQ(s.view().board.shown, s.position().board) << bad;
    EXPECT_EQ(s.position(), before);
    // The next drag works as usual.
    Drag(Sq("e2"), Sq("e4"));
    EXPECT_EQ(s.gameLine(), "e2e4");
    SetUpFen(kStartFen);
  }
}

TEST_F(RobustSessionTest, RandomDragsPlayOnlyListedMovesAndAlwaysEnd) {
  Random r(1008);
  int played = 0;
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
        return horizontal ? SquareCentreX(t) - SquareLeft(s) : SquareCentreY(t) - SquareTop(s);
      }
      default: return static_cast<float>(r.Int(-5000, 5000)) + 0.25f * static_cast<float>(r.Int(0, 3));
    }
  };
  for (int i = 0; i < 3000; ++i) {
    if (r.Chance(2)) SetUpFen(r.Chance(50) ? std::string(kStartFen) : FenOf(WildPosition(r)));
    int square = r.Chance(90) ? r.Int(0, 63) : r.Int(-3, 70);
    float x = coordinate(square < 0 || square > 63 ? 0 : square, true);
    float y = coordinate(square < 0 || square > 63 ? 0 : square, false);
    // Often a real drag: a piece of the side to move, dropped on the target of one of its moves.
    const int picked = s.view().board.pickedSquare;
    if (picked != kNoSquare && r.Chance(40)) {
      square = picked;
      for (int k = 0; k < s.moveList().moveCount; ++k) {
        if (s.moveList()[k].from == picked && r.Chance(50)) {
          x = SquareCentreX(s.moveList()[k].to) - SquareLeft(picked);
          y = SquareCentreY(s.moveList()[k].to) - SquareTop(picked);
        }
      }
    } else if (picked == kNoSquare && s.moveList().moveCount > 0 && r.Chance(40)) {
      square = s.moveList()[r.Int(0, s.moveList().moveCount - 1)].from;
    }
    switch (r.Int(0, 2)) {
      case 0: s.PointerPressed(square, x, y); break;
      case 1: s.PointerMoved(square, x, y); break;
      default: {
        const Position before = s.position();
        const BookMoveList listBefore = s.moveList();
        const int movesBefore = MoveCountOf(s.gameLine());
        s.PointerReleased(square, x, y);
        EXPECT_EQ(s.view().board.pickedSquare, kNoSquare);
        EXPECT_FALSE(s.view().board.movingVisible);
        EXPECT_EQ(s.view().board.shown, s.position().board);
        if (s.position() == before) break;
        // A drop plays one move of the list, no more.
        ++played;
        EXPECT_EQ(MoveCountOf(s.gameLine()), movesBefore + 1);
        bool listed = false;
        for (int k = 0; k < listBefore.moveCount && !listed; ++k) {
          Position pos = before;
          ApplyMove(pos, Move(listBefore[k].from, listBefore[k].to, listBefore[k].promotion));
          listed = pos == s.position();
        }
        EXPECT_TRUE(listed) << FenOf(before) << " -> " << FenOf(s.position());
        // And a legal one: the book keeps only those.
        const std::string line = s.gameLine();
        const std::string last = line.substr(line.rfind(' ') == std::string::npos ? 0 : line.rfind(' ') + 1);
        const int lastFrom = SquareFromText(last.substr(0, 2));
        EXPECT_TRUE(IsLegalMove(
            before, Move(lastFrom, StoredCastlingTarget(before, lastFrom, SquareFromText(last.substr(2, 2))),
                         last.size() == 5 ? PromotionFromLetter(last[4]) : 0)))
            << FenOf(before) << " " << last;
        break;
      }
    }
    ASSERT_TRUE(BookIsSound(s));
    ExpectHashesMatchThePosition();
    ASSERT_TRUE(IsValidPosition(s.position()));
  }
  // Wild positions leave many a move illegal: fewer drops play than there are listed moves.
  EXPECT_GT(played, 30);
}

// ---- The book move list with odd selections and edited rows ------------------------------

TEST_F(RobustSessionTest, ListCommandsSurviveAnySelectionAndAnyRows) {
  Random r(1009);
  int played = 0;
  int found = 0;
  auto randomMove = [&r]() { return Move(r.Int(0, 63), r.Int(0, 63), r.Chance(30) ? r.Int(1, 4) : 0); };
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
        if (rows.empty()) return ListRow::Note("x");
        ListRow row = rows[static_cast<std::size_t>(r.Int(0, static_cast<int>(rows.size()) - 1))];
        switch (r.Int(0, 3)) {
          case 0: row.move.from = static_cast<Square>(r.Int(0, 63)); break;
          case 1: row.move.to = static_cast<Square>(r.Int(0, 63)); break;
          case 2: row.move.promotion = static_cast<std::uint8_t>(r.Int(0, 4)); break;
          default: row.kind = static_cast<ListRowKind>(r.Int(0, 3)); break;
        }
        return row;
      }
      default: return ListRow::Note(r.Text("abcdefgh12345678 .!?*|%-qrbn", 30));
    }
  };
  for (int i = 0; i < 2500; ++i) {
    ListTable table = s.view().main.listTable;
    auto& rows = table.rows;
    const int size = static_cast<int>(rows.size());
    const Position before = s.position();
    const int entriesBefore = s.book().entryCount();
    switch (r.Int(0, 9)) {
      case 0:
      case 1:
        s.SelectListLine(r.Int(-3, size + 2));
        s.ListDoubleClicked();
        if (s.position() != before) {
          ++played;
          EXPECT_LE(s.book().entryCount(), entriesBefore + 1);
        }
        break;
      case 2:
      case 3:
        s.SelectListLine(r.Int(-3, size + 2));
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
    ASSERT_EQ(s.view().main.listLines, FormatListLines(s.view().main.listTable));
    ASSERT_TRUE(BookIsSound(s));
    ExpectHashesMatchThePosition();
  }
  EXPECT_GT(played, 20);
  EXPECT_GT(found, 50);
  EXPECT_EQ(s.book().entryCount(), s.book().capacity());  // the full-book paths were taken too
}

}  // namespace
}  // namespace vbm::test
