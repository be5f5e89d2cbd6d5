// Moves as people give them: SAN in the game-line box (shown back in coordinates) and the piece
// asked for when a pawn is dropped on its last rank.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using SessionInputTest = SessionFixture;

// Each case replaces the line left by the one before. Move numbers such as "1." and "2." are
// dropped with or without a following space, O-O becomes e1g1, and SAN may follow coordinates, as
// exd5 does.
TEST_F(SessionInputTest, TheGameBoxTakesSanAndShowsCoordinates) {
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"e4 c5 Nf3 d6", "e2e4 c7c5 g1f3 d7d6"},
      {"1. e4 c5 2. Nf3", "e2e4 c7c5 g1f3"},
      {"1.e4 e5 2.Nf3 Nc6 3.Bc4 Nf6 4.O-O", "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1"},
      {"e2e4 d5 exd5", "e2e4 d7d5 e4d5"},
  };
  for (const Case& c : cases) {
    Apply(c.typed);
    EXPECT_EQ(s.gameLine(), c.line) << c.typed;
    EXPECT_EQ(s.view().main.gameText, c.line) << c.typed;
  }
  EXPECT_TRUE(fe.messages.empty());

  // Back on a SAN line drops its last move.
  Back("1. e4 c5 2. Nf3");
  // The SAN text is read first, and then its last move is dropped.
  EXPECT_EQ(s.gameLine(), "e2e4 c7c5");
  EXPECT_EQ(s.view().main.gameText, "e2e4 c7c5");
}

// In each text one token is no move at its point. The whole line is refused with a single message,
// and the line applied before stays.
TEST_F(SessionInputTest, AGameBoxTokenThatIsNoMoveIsRefusedAsBefore) {
  Apply("e2e4");
  for (const char* typed : {"e4 e5 Ke3", "1. e4 Nf6 Nf3 Qh5", "e4 hello"}) {
    fe.messages.clear();
    Apply(typed);
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Invalid Gameline!"}) << typed;
    EXPECT_EQ(s.gameLine(), "e2e4") << typed;
  }
}

// A white pawn stands on e7, one step from promotion.
class PromotionChoiceTest : public SessionFixture {
 protected:
  PromotionChoiceTest() { SetUpFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1"); }
};

TEST_F(PromotionChoiceTest, TheDropPlaysThePieceChosen) {
  struct Case {
    int answer;
    const char* line;
  };
  const Case cases[] = {{1, "e7e8q"}, {2, "e7e8r"}, {3, "e7e8b"}, {4, "e7e8n"}};
  // Each case sets up the position again, so every drag promotes from the same place. The scripted
  // answer 1 to 4 picks queen, rook, bishop or knight, matching the line's letter.
  for (const Case& c : cases) {
    SetUpFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    fe.promotionAnswers = {c.answer};
    Drag(Sq("e7"), Sq("e8"));
    EXPECT_EQ(s.gameLine(), c.line);
    EXPECT_EQ(s.position().board[Sq("e8")], c.answer) << "white piece code = promotion code";
  }
  // Each of the four drags asked once for white and stored one entry.
  EXPECT_EQ(fe.promotionAsked, std::vector<int>(4, kWhite));
  EXPECT_EQ(s.book().entryCount(), 4);
}

TEST_F(PromotionChoiceTest, ACancelledChoicePutsThePawnBack) {
  fe.promotionAnswers = {FrontEnd::kPromotionChoiceCancelled};
  Drag(Sq("e7"), Sq("e8"));
  EXPECT_TRUE(s.gameLine().empty());
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.view().board.shown[Sq("e7")], s.position().board[Sq("e7")]);
  EXPECT_FALSE(s.view().board.movingVisible);
  // Other drops ask nothing.
  Drag(Sq("e1"), Sq("d2"));
  // Only the cancelled drag asked: a king move to d2 raises no promotion question.
  EXPECT_EQ(fe.promotionAsked.size(), 1u);
  EXPECT_EQ(s.gameLine(), "e1d2");
}

}  // namespace
}  // namespace vbm::test
