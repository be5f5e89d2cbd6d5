// The book move list's handlers: from a line to its move, the pop-up's check marks and playing a
// line by double-click.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

class ListTest : public SessionFixture {
 protected:
  // Presses a book move whose entry carries every flag and weight 0, so that all six check marks
  // of the pop-up are set.
  void PressAFullyMarkedBookMove() {
    const std::int32_t idx = AddBookMove(Sq("a2"), Sq("a3"));
    ASSERT_GE(idx, 0);
    s.run().writableBook()[idx].flags = 31;
    s.run().writableBook()[idx].weight = 0;
    s.ReadFenClicked();
    ASSERT_TRUE(Select("a2a3"));
    ASSERT_TRUE(s.ListPointerPressed());
    ASSERT_EQ(s.view().main.editMoveChecks.checked, (std::array<bool, 6>{true, true, true, true, true, true}));
  }
};

constexpr const char* kPromotionFen = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";

// Every move line leads back to the move written on it.
TEST_F(ListTest, EveryLineMapsToItsMove) {
  const std::string fens[] = {std::string(kStartFen), kPromotionFen, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"};
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    SetUpFen(fen);
    // Some book moves too, so that lines above the separator are covered.
    if (s.moveList().moveCount > 0) AddBookMove(s.moveList()[0].from, s.moveList()[0].to, s.moveList()[0].promotion);
    const auto& lines = s.view().main.listLines;
    ASSERT_EQ(static_cast<int>(lines.size()), s.moveList().moveCount + 1);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      if (lines[i] == "---") continue;
      SCOPED_TRACE(lines[i]);
      const std::optional<int> k = s.MoveIndexOfListLine(i);
      ASSERT_TRUE(k);
      ASSERT_GE(*k, 0);
      ASSERT_LT(*k, s.moveList().moveCount);
      const std::string text = MoveText(s.moveList()[*k].move());
      EXPECT_EQ(MoveWordOf(lines[i]).substr(0, text.size()), text);
    }
  }
}

TEST_F(ListTest, CastlingLineMapsToTheKingOntoItsRook) {
  SetUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  AddBookMove(Sq("e1"), Sq("h1"));
  const int line = LineOfMove(s, "e1h1");
  ASSERT_GE(line, 0);
  ASSERT_LT(line, SeparatorLine(s));
  const std::optional<int> k = s.MoveIndexOfListLine(line);
  ASSERT_TRUE(k);
  EXPECT_EQ(s.moveList()[*k].from, Sq("e1"));
  EXPECT_EQ(s.moveList()[*k].to, Sq("h1"));
  EXPECT_EQ(s.moveList()[*k].promotion, 0);
}

TEST_F(ListTest, EachPromotionLineMapsToItsOwnPromotion) {
  SetUpFen(kPromotionFen);
  const char* const words[] = {"e7e8q", "e7e8r", "e7e8b", "e7e8n"};
  for (int code = 1; code <= 4; ++code) {
    const std::optional<int> k = s.MoveIndexOfListLine(LineOfMove(s, words[code - 1]));
    ASSERT_TRUE(k);
    EXPECT_EQ(s.moveList()[*k].promotion, code);
  }
}

// A list of rows shown as they are, for rows the position's own list would not build.
void ShowRows(Session& s, std::vector<ListRow> rows) {
  ListTable table;
  table.rows = std::move(rows);
  s.ShowList(std::move(table));
}

ListRow OtherMoveRow(std::string_view text) {
  return ListRow::OtherMove(Move(SquareFromText(text.substr(0, 2)), SquareFromText(text.substr(2, 2)),
                                 text.size() > 4 ? PromotionFromLetter(text[4]) : 0));
}

TEST_F(ListTest, FourCharacterWordOfAPromotionMatchesNoMove) {
  SetUpFen(kPromotionFen);
  // A move without promotion means promotion 0, which no move to the last rank has.
  ShowRows(s, {OtherMoveRow("e7e8"), ListRow::Separator()});
  EXPECT_FALSE(s.MoveIndexOfListLine(0));
}

TEST_F(ListTest, UnknownMoveGivesNoIndex) {
  ShowRows(s, {OtherMoveRow("a3a4"), ListRow::Separator(), OtherMoveRow("e2e4")});
  EXPECT_FALSE(s.MoveIndexOfListLine(0));
  // The failed scan regenerated the list, which now holds the real lines.
  EXPECT_EQ(s.view().main.listLines.size(), 21u);
  EXPECT_FALSE(s.MoveIndexOfListLine(21));  // no such line
  EXPECT_FALSE(s.MoveIndexOfListLine(-1));
}

// A line is found by its row: text that reads like a move, or reads like another line, does not
// make a row a move.
TEST_F(ListTest, ALineMapsToItsRowNotToItsText) {
  ShowRows(s, {ListRow::Note("1. e2e4"), ListRow::Note("1. g1f3"), ListRow::Separator(), OtherMoveRow("g1f3")});
  ASSERT_EQ(s.view().main.listLines, (std::vector<std::string>{"1. e2e4", "1. g1f3", "---", "1. g1f3"}));
  EXPECT_FALSE(s.MoveIndexOfListLine(0));
  EXPECT_FALSE(s.MoveIndexOfListLine(1));
  const std::optional<int> k = s.MoveIndexOfListLine(3);
  ASSERT_TRUE(k);
  EXPECT_EQ(s.moveList()[*k].move(), Move(Sq("g1"), Sq("f3")));

  for (int line : {0, 1}) {
    s.SelectListLine(line);
    EXPECT_FALSE(s.ListPointerPressed()) << line;
    s.ListDoubleClicked();
    EXPECT_EQ(s.gameLine(), "") << line;
    s.EditMoveCommand(EditMoveAction::kPriority);
    EXPECT_EQ(s.book().entryCount(), 0) << line;
  }
  s.SelectListLine(3);
  s.ListDoubleClicked();
  EXPECT_EQ(s.gameLine(), "g1f3");
}

// Rows in an order of their own (as left by an earlier list) still lead to their own moves.
TEST_F(ListTest, RowsOutOfTheMoveListOrderMapToTheirMoves) {
  SetUpFen(kPromotionFen);
  ShowRows(s, {OtherMoveRow("e7e8n"), OtherMoveRow("e1d1"), OtherMoveRow("e7e8q"), OtherMoveRow("e7e8b")});
  for (int line = 0; line < 4; ++line) {
    const Move want = s.view().main.listTable.rows[static_cast<std::size_t>(line)].move;
    const std::optional<int> k = s.MoveIndexOfListLine(line);
    ASSERT_TRUE(k) << line;
    EXPECT_EQ(s.moveList()[*k].move(), want) << line;
  }
}

TEST_F(ListTest, PressOpensTheMenuWithTheMoveFlagsChecked) {
  const std::int32_t idx = AddBookMove(Sq("e2"), Sq("e4"));
  ASSERT_GE(idx, 0);
  AddBookMove(Sq("d2"), Sq("d4"));
  s.run().writableBook()[s.book().FindEntry(KeyOf(PositionAfter(""), Sq("e2"), Sq("e4")))].flags = 19;
  s.run().writableBook()[s.book().FindEntry(KeyOf(PositionAfter(""), Sq("e2"), Sq("e4")))].weight = 0;
  s.ReadFenClicked();

  ASSERT_TRUE(Select("e2e4"));
  EXPECT_TRUE(s.ListPointerPressed());
  // Priority, Tournament Priority, Never, Tournament Never, Flag, Disable.
  EXPECT_EQ(s.view().main.editMoveChecks.checked, (std::array<bool, 6>{true, true, false, false, true, true}));

  ASSERT_TRUE(Select("d2d4"));
  EXPECT_TRUE(s.ListPointerPressed());
  EXPECT_EQ(s.view().main.editMoveChecks.checked, (std::array<bool, 6>{}));
}

TEST_F(ListTest, MoveBelowTheSeparatorHasNoCheckMarks) {
  PressAFullyMarkedBookMove();
  ASSERT_TRUE(Select("g1f3"));
  ASSERT_GT(s.view().main.listSelected, SeparatorLine(s));
  EXPECT_TRUE(s.ListPointerPressed());
  EXPECT_EQ(s.view().main.editMoveChecks.checked, (std::array<bool, 6>{}));
}

TEST_F(ListTest, PressOrDoubleClickOnTheSeparatorOrWithoutSelectionDoesNothing) {
  PressAFullyMarkedBookMove();
  const auto checks = s.view().main.editMoveChecks.checked;
  const std::int32_t entries = s.book().entryCount();
  const int unsaved = s.unsavedChanges();
  for (int selected : {-1, SeparatorLine(s), 99}) {
    SCOPED_TRACE(selected);
    s.SelectListLine(selected);
    EXPECT_FALSE(s.ListPointerPressed());
    EXPECT_EQ(s.view().main.editMoveChecks.checked, checks);
    s.ListDoubleClicked();
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_EQ(s.position(), PositionAfter(""));
    EXPECT_EQ(s.book().entryCount(), entries);
    EXPECT_EQ(s.unsavedChanges(), unsaved);
  }
}

TEST_F(ListTest, DoubleClickOnTheKnightPromotionPlaysIt) {
  SetUpFen(kPromotionFen);
  const Position before = s.position();
  ASSERT_TRUE(Select("e7e8n"));
  s.ListDoubleClicked();
  EXPECT_EQ(s.gameLine(), "e7e8n");
  EXPECT_EQ(s.position().board[Sq("e8")], 4);
  EXPECT_EQ(s.view().board.shown[Sq("e8")], 4);
  ASSERT_GE(s.currentEntry(), 0);
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), KeyOf(before, Sq("e7"), Sq("e8"), 4));
}

TEST_F(ListTest, DoubleClickOnANonBookMoveAddsItAndCountsOneChange) {
  AddBookMove(Sq("e2"), Sq("e4"));
  const int unsaved = s.unsavedChanges();
  ASSERT_TRUE(Select("g1f3"));
  ASSERT_GT(s.view().main.listSelected, SeparatorLine(s));
  s.ListDoubleClicked();

  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(s.unsavedChanges(), unsaved + 1);
  EXPECT_EQ(s.gameLine(), "g1f3");
  const BookEntry& e = s.book()[s.currentEntry()];
  EXPECT_EQ(e.Key(), KeyOf(PositionAfter(""), Sq("g1"), Sq("f3")));
  EXPECT_EQ(e.weight, 1);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(s.view().editor.weightText, "1");
  EXPECT_TRUE(s.view().editor.enabled);
  // The list is rebuilt for the new position, with no line selected.
  EXPECT_EQ(s.view().main.listSelected, -1);
  EXPECT_GE(LineOfMove(s, "g8f6"), 0);
}

TEST_F(ListTest, DoubleClickOnABookMovePlaysItWithoutANewEntry) {
  AddBookMove(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(Select("e2e4"));
  s.ListDoubleClicked();
  EXPECT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(s.currentEntry(), 0);
  EXPECT_EQ(s.gameLine(), "e2e4");
}

// An illegal move a book already holds (from an older program) stays in the list's book part, so
// that it can be edited or deleted, but playing it is refused.
TEST_F(ListTest, DoubleClickOnAnIllegalBookMoveIsRefused) {
  SetUpFen("7k/8/8/8/8/8/8/K6R b - - 0 1");
  ASSERT_GE(AddBookMove(Sq("h8"), Sq("h7")), 0);
  const Position before = s.position();
  const int unsaved = s.unsavedChanges();
  ASSERT_TRUE(Select("h8h7"));
  ASSERT_LT(s.view().main.listSelected, SeparatorLine(s));
  s.ListDoubleClicked();
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Illegal Move!"});
  EXPECT_EQ(s.position(), before);
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(s.unsavedChanges(), unsaved);
}

}  // namespace
}  // namespace vbm::test
