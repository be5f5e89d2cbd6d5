// The one formatter of the book move list: every column the list can show, alone and together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/book_move_rows.h"

namespace vbm {
namespace {

// Each flag is its own bit below 32, and Comment puts a comment code in the bits above them, so
// codes 0 to 7 fit the byte. For example, Comment(6) is 192, and ORing it with F or P keeps every
// part apart.
constexpr std::uint8_t P = 1, TP = 2, N = 4, TN = 8, F = 16;
constexpr std::uint8_t Comment(int code) { return static_cast<std::uint8_t>(32 * code); }

// A weight of 0 makes the formatter leave out every share column, as the "disabled" cases show.
// kNoValue leaves the value field blank. The tournament share defaults to 0 for the cases that
// don't show it.
ListRow BookRow(Move move, std::uint8_t flags, int weight, int value, double normal, double tournament = 0) {
  ListRow row = ListRow::OfKind(ListRowKind::kBookMove);
  row.move = move;
  row.flags = flags;
  row.weight = static_cast<std::int16_t>(weight);
  row.value = static_cast<std::int16_t>(value);
  row.normalShare = normal;
  row.tournamentShare = tournament;
  return row;
}

const Move e2e4(Move(11, 27));  // h1 = 0: e2 is 11, e4 is 27
// With h1 as 0, e7 is 51 and e8 is 59; promotion 1 is written as the letter q.
const Move e7e8q(51, 59, 1);

struct FormatCase {
  // Names the case in the failure message, since the cases run in one loop.
  const char* what;
  ListColumns columns;
  ListRow row;
  std::string line;
};

// Starts from a default ListColumns and applies one setter. The lambdas must capture nothing so
// that they convert to this function pointer.
ListColumns Columns(void (*set)(ListColumns&)) {
  ListColumns c;
  set(c);
  return c;
}

// Shares are cut, not rounded, and right-aligned three wide after "| ": 62.9 shows as " 62%" and
// 99.99 as " 99%". Weight and value widths count the space before the number: weightWidth 4 with
// weight 17 gives "  17", and valueWidth 4 with -25 gives " -25".
TEST(BookMoveRowsTest, EachColumnAloneAndTogether) {
  const FormatCase cases[] = {
      {"share only", {}, BookRow(e2e4, 0, 1, kNoValue, 62.9), "1. e2e4 |  62%"},
      {"move number", Columns([](ListColumns& c) { c.moveNumber = 117; }), BookRow(e2e4, 0, 1, kNoValue, 100),
       "117. e2e4 | 100%"},
      {"disabled: no share", {}, BookRow(e2e4, 0, 0, kNoValue, 40), "1. e2e4"},
      {"promotion pad, plain move", Columns([](ListColumns& c) { c.promotionPad = true; }),
       BookRow(e2e4, 0, 1, kNoValue, 5), "1. e2e4  |   5%"},
      {"promotion pad, promotion", Columns([](ListColumns& c) { c.promotionPad = true; }),
       BookRow(e7e8q, 0, 1, kNoValue, 5), "1. e7e8q |   5%"},
      {"comment, two wide", Columns([](ListColumns& c) { c.comment = true; }),
       BookRow(e2e4, Comment(1), 1, kNoValue, 0), "1. e2e4!  |   0%"},
      {"comment, none", Columns([](ListColumns& c) { c.comment = true; }), BookRow(e2e4, 0, 1, kNoValue, 0),
       "1. e2e4   |   0%"},
      {"comment ?!", Columns([](ListColumns& c) { c.comment = true; }), BookRow(e2e4, Comment(6), 1, kNoValue, 0),
       "1. e2e4?! |   0%"},
      {"priority wide, TP", Columns([](ListColumns& c) { c.priority = true; }), BookRow(e2e4, TP | P, 1, kNoValue, 0),
       "1. e2e4 TP |   0%"},
      {"priority wide, P", Columns([](ListColumns& c) { c.priority = true; }), BookRow(e2e4, P, 1, kNoValue, 0),
       "1. e2e4 P  |   0%"},
      {"priority wide, N before TN", Columns([](ListColumns& c) { c.priority = true; }),
       BookRow(e2e4, N | TN, 1, kNoValue, 0), "1. e2e4 N  |   0%"},
      {"priority wide, TN", Columns([](ListColumns& c) { c.priority = true; }), BookRow(e2e4, TN, 1, kNoValue, 0),
       "1. e2e4 TN |   0%"},
      {"priority wide, none", Columns([](ListColumns& c) { c.priority = true; }), BookRow(e2e4, 0, 1, kNoValue, 0),
       "1. e2e4    |   0%"},
      {"priority narrow, P", Columns([](ListColumns& c) { c.priority = c.narrowPriority = true; }),
       BookRow(e2e4, P, 1, kNoValue, 0), "1. e2e4 P |   0%"},
      {"priority narrow, none", Columns([](ListColumns& c) { c.priority = c.narrowPriority = true; }),
       BookRow(e2e4, 0, 1, kNoValue, 0), "1. e2e4   |   0%"},
      {"flag set", Columns([](ListColumns& c) { c.flag = true; }), BookRow(e2e4, F, 1, kNoValue, 0),
       "1. e2e4 F |   0%"},
      {"flag clear", Columns([](ListColumns& c) { c.flag = true; }), BookRow(e2e4, 0, 1, kNoValue, 0),
       "1. e2e4   |   0%"},
      {"weight", Columns([](ListColumns& c) { c.weightWidth = 4; }), BookRow(e2e4, 0, 17, kNoValue, 0),
       "1. e2e4  17 |   0%"},
      {"value", Columns([](ListColumns& c) { c.valueWidth = 4; }), BookRow(e2e4, 0, 1, -25, 0), "1. e2e4 -25 |   0%"},
      {"no value, blank", Columns([](ListColumns& c) { c.valueWidth = 4; }), BookRow(e2e4, 0, 1, kNoValue, 0),
       "1. e2e4     |   0%"},
      {"tournament share", Columns([](ListColumns& c) { c.tournamentShare = true; }),
       BookRow(e2e4, 0, 1, kNoValue, 33.4, 99.99), "1. e2e4 |  33% |  99%"},
      {"disabled with tournament share", Columns([](ListColumns& c) { c.tournamentShare = true; }),
       BookRow(e2e4, 0, 0, kNoValue, 10, 10), "1. e2e4"},
      {"every column", Columns([](ListColumns& c) {
         // Column order in a line: number, move, promotion pad, comment, priority, flag, weight,
         // value, normal share, tournament share.
         c.moveNumber = 3;
         c.promotionPad = c.comment = c.priority = c.flag = c.tournamentShare = true;
         // Width 3 with weight 12 gives " 12"; width 5 with value 310 gives "  310".
         c.weightWidth = 3;
         c.valueWidth = 5;
       }),
       BookRow(e2e4, Comment(2) | F | TP | P, 12, 310, 66.6, 100), "3. e2e4 !! TP F 12  310 |  66% | 100%"},
  };
  for (const FormatCase& c : cases) {
    // EXPECT_EQ rather than ASSERT, so every case still runs after one fails.
    EXPECT_EQ(FormatListRow(c.columns, c.row), c.line) << c.what;
  }
}

// Every book column is switched on here to show that separator, other-move and note rows take none
// of them. Only other-move rows take the move number.
TEST(BookMoveRowsTest, OtherRowsIgnoreTheBookColumns) {
  ListTable table;
  table.columns.moveNumber = 12;
  table.columns.promotionPad = table.columns.comment = table.columns.priority = table.columns.flag = true;
  table.columns.weightWidth = table.columns.valueWidth = 4;
  table.columns.tournamentShare = true;
  // An empty note comes out as an empty line, not as a dropped one.
  table.rows = {ListRow::Separator(), ListRow::OtherMove(e2e4), ListRow::OtherMove(e7e8q), ListRow::Note("4000"),
                ListRow::Note("")};
  EXPECT_EQ(FormatListLines(table), (std::vector<std::string>{"---", "12. e2e4", "12. e7e8q", "4000", ""}));
}

}  // namespace
}  // namespace vbm
