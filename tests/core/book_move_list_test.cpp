// The lines of the book move list: shares, sort order and the exact column layout.
#include <gtest/gtest.h>
#include <optional>

#include <string>
#include <vector>

#include "core/book_move.h"
#include "core/book_move_list.h"
#include "chess/movegen.h"
#include "chess/position.h"

namespace vbm {
namespace {

using Lines = std::vector<std::string>;

constexpr int kNoValue = -32768;
constexpr int P = 1, TP = 2, N = 4, TN = 8, F = 16;
constexpr int Comment(int number) { return 32 * number; }

struct Item {
  const char* move;  // coordinate text, promotion letter included
  bool inBook = false;
  int weight = 1;
  int value = kNoValue;
  int flags = 0;
};

Item Book(const char* move, int weight, int value = kNoValue, int flags = 0) {
  return Item{move, true, weight, value, flags};
}
Item NotInBook(const char* move) { return Item{move}; }

BookMoveList MakeList(const std::vector<Item>& items) {
  BookMoveList list;
  for (const Item& item : items) {
    const std::string text = item.move;
    BookMove& e = list[list.moveCount++];
    e.from = static_cast<Square>(SquareFromText(text.substr(0, 2)));
    e.to = static_cast<Square>(SquareFromText(text.substr(2, 2)));
    e.promotion = static_cast<std::uint8_t>(text.size() > 4 ? PromotionFromLetter(text[4]) : 0);
    e.inBook = item.inBook;
    e.weight = static_cast<std::int16_t>(item.weight);
    e.value = static_cast<std::int16_t>(item.value);
    e.flags = static_cast<std::uint8_t>(item.flags);
  }
  return list;
}

Lines Order(const BookMoveList& list) {
  Lines texts;
  for (int i = 0; i < list.moveCount; ++i) texts.push_back(MoveText(list[i].move()));
  return texts;
}

// Each case: the list as generated, the move number, the lines shown and, where it matters, the
// list's order afterwards (moves outside the book first, in their old order, then the book moves
// from the lowest share up).
TEST(BookMoveListTest, SharesOrderAndColumns) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    int moveNumber;
    Lines lines;
    Lines order;  // empty: not checked
  };
  const Case cases[] = {
      {"weights without values",
       {NotInBook("g1f3"), Book("d2d4", 1), Book("e2e4", 3), NotInBook("b1c3")},
       1,
       {"1. e2e4 3 |  62%", "1. d2d4 1 |  37%", "---", "1. g1f3", "1. b1c3"},
       {"g1f3", "b1c3", "d2d4", "e2e4"}},
      {"equal book moves are listed in reverse order",
       {Book("e2e4", 1), Book("d2d4", 1)},
       1,
       {"1. d2d4 |  50%", "1. e2e4 |  50%", "---"},
       {"e2e4", "d2d4"}},
      {"values share the second half",
       {Book("e2e4", 1, 20), Book("d2d4", 1, -10)},
       1,
       {"1. e2e4  20 |  60%", "1. d2d4 -10 |  39%", "---"},
       {}},
      // maxValue 20: e2e4 has 50 value points, c2c4 30, d2d4 none (outside the window).
      // e2e4 12.5 + 31.25 and c2c4 25 + 18.75 tie at 43.75; the higher weight is listed first.
      {"a move without a value gets only its weight half",
       {Book("c2c4", 2, 0), Book("e2e4", 1, 20), Book("d2d4", 1)},
       1,
       {"1. c2c4 2  0 |  43%", "1. e2e4 1 20 |  43%", "1. d2d4 1    |  12%", "---"},
       {}},
      // d2d4 and c2c4 are more than 50 below e2e4: equal shares, the higher value listed first.
      {"the value breaks ties between moves outside the window",
       {Book("e2e4", 1, 100), Book("d2d4", 1, 10), Book("c2c4", 1, 0)},
       1,
       {"1. e2e4 100 |  66%", "1. d2d4  10 |  16%", "1. c2c4   0 |  16%", "---"},
       {"c2c4", "d2d4", "e2e4"}},
      {"priority moves share by weight alone",
       {Book("c2c4", 1), Book("d2d4", 1, kNoValue, P), Book("e2e4", 2, kNoValue, P)},
       1,
       {"1. e2e4 P 2 |  66%", "1. d2d4 P 1 |  33%", "1. c2c4   1 |   0%", "---"},
       {}},
      {"tournament priority widens the flags and shows a second share",
       {Book("c2c4", 1), Book("d2d4", 1, kNoValue, P), Book("e2e4", 2, kNoValue, P | TP)},
       1,
       {"1. e2e4 TP 2 |  66% | 100%", "1. d2d4 P  1 |  33% |   0%", "1. c2c4    1 |   0% |   0%", "---"},
       {}},
      {"weight zero has no share and sorts below",
       {Book("d2d4", 1), Book("e2e4", 0)},
       1,
       {"1. d2d4 1 |  75%", "1. e2e4 0", "---"},
       {}},
      // e2e4 keeps its normal share but has no tournament share, so it is listed last; the flag
      // column is wide (nN 0 differs from nTN 1) and no second share is shown.
      {"tournament never without never",
       {Book("d2d4", 1), Book("c2c4", 1), Book("e2e4", 1, kNoValue, TN)},
       1,
       {"1. c2c4    |  33%", "1. d2d4    |  33%", "1. e2e4 TN |  33%", "---"},
       {}},
      // N without TN: no flag column (no P, no TN) but a second share; the F column is present.
      // Equal shares: the smallest flags byte is listed first.
      {"never alone shows both shares, and the flags order equal shares",
       {Book("d2d4", 1), Book("c2c4", 1, kNoValue, F), Book("e2e4", 1, kNoValue, N)},
       1,
       {"1. d2d4   |  33% |  33%", "1. e2e4   |  33% |  33%", "1. c2c4 F |  33% |  33%", "---"},
       {}},
      // e2e4 (N and TN) is the only move at maxValue and takes no part; d2d4 lies exactly 50
      // below, so both value sums are 0.
      {"a zero value divisor counts as no value half",
       {Book("d2d4", 1, 0), Book("e2e4", 1, 50, N | TN)},
       1,
       {"1. d2d4    0 |  50%", "1. e2e4 N 50 |   0%", "---"},
       {}},
      {"castling is listed as the stored move",
       {Book("e1h1", 1), NotInBook("e1a1")},
       1,
       {"1. e1h1 | 100%", "---", "1. e1a1"},
       {}},
      {"a promotion with a comment and a weight",
       {Book("g1f3", 2), Book("b1c3", 1), Book("d2d4", 1), Book("e7e8q", 5, kNoValue, Comment(2)), NotInBook("e7e8r"),
        NotInBook("e7e8b"), NotInBook("e7e8n")},
       12,
       {"12. e7e8q!! 5 |  40%", "12. g1f3    2 |  23%", "12. d2d4    1 |  18%", "12. b1c3    1 |  18%", "---",
        "12. e7e8r", "12. e7e8b", "12. e7e8n"},
       {}},
      {"comment marks",
       {Book("a2a3", 1, kNoValue, Comment(0)), Book("b2b3", 1, kNoValue, Comment(1)),
        Book("c2c3", 1, kNoValue, Comment(2)), Book("d2d3", 1, kNoValue, Comment(3)),
        Book("e2e3", 1, kNoValue, Comment(4)), Book("f2f3", 1, kNoValue, Comment(5)),
        Book("g2g3", 1, kNoValue, Comment(6)), Book("h2h3", 1, kNoValue, Comment(7))},
       3,
       {"3. a2a3   |  12%", "3. b2b3!  |  12%", "3. c2c3!! |  12%", "3. d2d3?  |  12%", "3. e2e3?? |  12%",
        "3. f2f3!? |  12%", "3. g2g3?! |  12%", "3. h2h3*  |  12%", "---"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookMoveList list = MakeList(c.items);
    EXPECT_EQ(BuildBookMoveLines(list, c.moveNumber), c.lines);
    if (!c.order.empty()) {
      EXPECT_EQ(Order(list), c.order);
    }
  }
}

TEST(BookMoveListTest, OnlyTheQueenPromotionInTheBook) {
  const auto pos = ParseFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  ASSERT_TRUE(pos.has_value());
  MoveList generated;
  GenerateMoves(*pos, generated);
  BookMoveList list;
  AssignMoves(list, generated);
  ASSERT_EQ(Order(list), (Lines{"e1f1", "e1d1", "e1f2", "e1e2", "e1d2", "e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
  list[5].inBook = true;
  EXPECT_EQ(BuildBookMoveLines(list, 1), (Lines{"1. e7e8q | 100%", "---", "1. e1f1", "1. e1d1", "1. e1f2", "1. e1e2",
                                                "1. e1d2", "1. e7e8r", "1. e7e8b", "1. e7e8n"}));
  EXPECT_EQ(Order(list), (Lines{"e1f1", "e1d1", "e1f2", "e1e2", "e1d2", "e7e8r", "e7e8b", "e7e8n", "e7e8q"}));
  // Dragging the pawn to e8 now plays the rook promotion.
  const std::optional<int> found = FindMoveBySquares(*pos, list, 51, 59);
  ASSERT_TRUE(found.has_value());
  ASSERT_LT(*found, list.moveCount);
  EXPECT_EQ(list[*found].promotion, 2);
}

TEST(BookMoveListTest, NoBookMoveListsEveryMoveInGenerationOrder) {
  Position start;
  start.SetStartPosition();
  MoveList generated;
  GenerateMoves(start, generated);
  BookMoveList list;
  AssignMoves(list, generated);
  const Lines before = Order(list);
  Lines expected = {"---"};
  for (const std::string& move : before) expected.push_back("1. " + move);
  EXPECT_EQ(BuildBookMoveLines(list, 1), expected);
  EXPECT_EQ(expected[1], "1. g1h3");
  EXPECT_EQ(Order(list), before);
}

TEST(BookMoveListTest, EmptyListGivesNoLines) {
  BookMoveList list = MakeList({Book("e2e4", 3)});
  list.moveCount = 0;
  EXPECT_TRUE(BuildBookMoveLines(list, 1).empty());
  EXPECT_EQ(list.moveCount, 0);
}

}  // namespace
}  // namespace vbm
