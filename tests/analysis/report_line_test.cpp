// Report lines played on the board: which words make the line, from the initial position and from
// a set-up one, and a line that cannot be played.
#include "analysis/report_line.h"

#include <gtest/gtest.h>

#include "support/walk_test_support.h"

namespace vbm::walktest {
namespace {

TEST(ReportLine, TheLeadingCoordinateMovesMakeTheLine) {
  struct Case {
    const char* reportLine;
    const char* gameLine;
  };
  const Case cases[] = {
      {"e2e4 e7e5 f1c4 | 1.e4 e5 2.Bc4 | value -30 | best 2.Nf3 40 | drop 70", "e2e4 e7e5 f1c4"},
      {" e2e4 e1h1", "e2e4 e1h1"},  // a walk's report line at the first position starts with a space
      {"e7e8q\td2d1n rest", "e7e8q d2d1n"},
      {"Leaves: 3, evaluated: 3", ""},
      {"Analysis finished!", ""},
      {"LeafNodeCount: 5", ""},
      {"Engine Audit, depth 18, 2 engines, from e2e4", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportedGameLine(c.reportLine), c.gameLine) << c.reportLine;
}

class ReportLineTest : public WalkFixture {};

TEST_F(ReportLineTest, ALineIsPlayedFromWhereTheGameLineStarts) {
  AddLine("e2e4 e7e5 f1c4");
  ASSERT_TRUE(PlayReportedLine(s, "e2e4 e7e5 f1c4 | 1.e4 e5 2.Bc4 | value -30 | best 2.Nf3 40 | drop 70"));
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 f1c4");
  EXPECT_EQ(s.position(), PositionAfter("e2e4 e7e5 f1c4"));
  EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5 f1c4");

  const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  s.SetFenText(fen);
  s.ReadFenClicked();
  ASSERT_TRUE(PlayReportedLine(s, "e2e4 e8d7 | 1.e4 Kd7"));
  EXPECT_EQ(s.gameLine(), "e2e4 e8d7");
  Position expected = test::FromFen(fen);
  ApplyMove(expected, Move(SquareFromText("e2"), SquareFromText("e4")));
  ApplyMove(expected, Move(SquareFromText("e8"), SquareFromText("d7")));
  EXPECT_EQ(s.position(), expected);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(ReportLineTest, ALineThatCannotBePlayedLeavesTheBoard) {
  GoTo("d2d4");
  const Position before = s.position();
  EXPECT_FALSE(PlayReportedLine(s, "Leaves: 2"));
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_FALSE(PlayReportedLine(s, "e2e5 e7e5 | nonsense"));
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Invalid Gameline!"});
  EXPECT_EQ(s.position(), before);
  EXPECT_EQ(s.gameLine(), "d2d4");
}

}  // namespace
}  // namespace vbm::walktest
