// Playing moves through the session: storing in the book, the window state a move leaves, the
// game line's Apply and Back, Read Fen and the Stats text.
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace vbm::test {
namespace {

using MakeMoveTest = SessionFixture;

TEST_F(MakeMoveTest, StoringANewMoveCreatesTheEntryAndShowsIt) {
  std::vector<std::string> engine;
  s.SetEngineInput([&](const std::string& line) { engine.push_back(line); });
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);

  ASSERT_EQ(s.book().entryCount(), 1);
  const BookEntry& e = s.book()[0];
  EXPECT_EQ(e.weight, 1);
  EXPECT_EQ(e.value, -32768);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(s.currentEntry(), 0);
  EXPECT_EQ(s.unsavedChanges(), 1);

  const EditorViewState& ed = s.view().editor;
  EXPECT_TRUE(ed.enabled);
  EXPECT_EQ(ed.weightText, "1");
  EXPECT_EQ(ed.valueText, "");
  EXPECT_EQ(ed.moveHashText, "0xDA638ECECE8E5195");
  EXPECT_EQ(ed.boxes, (std::array<bool, 5>{}));
  EXPECT_EQ(ed.comment, 0);

  const MainViewState& v = s.view().main;
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(v.gameText, "e2e4");
  EXPECT_EQ(v.lastMoveText, "Last Move: e2e4");
  EXPECT_EQ(v.sideText, "Side: black");
  EXPECT_EQ(v.hashText, "0xF68B5877B6492E0A");
  EXPECT_EQ(HashToText(s.previousHash()), kStartHashText);

  const BoardViewState& b = s.view().board;
  EXPECT_EQ(b.shown[Sq("e4")], 5);
  EXPECT_EQ(b.shown[Sq("e2")], kEmpty);
  EXPECT_TRUE(b.lastMoveVisible);
  EXPECT_EQ(b.lineFrom, Sq("e2"));
  EXPECT_EQ(b.lineTo, Sq("e4"));

  EXPECT_EQ(engine, (std::vector<std::string>{"stop", "position startpos moves e2e4", "go infinite"}));
}

TEST_F(MakeMoveTest, AutoPriorityGivesANewEntryPriority) {
  s.SetAutoPriority(true);
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  ASSERT_EQ(s.book().entryCount(), 1);
  EXPECT_EQ(s.book()[0].flags, 1);
  EXPECT_TRUE(s.view().editor.boxes[kBoxPriority]);
}

TEST_F(MakeMoveTest, StoringAnExistingPairChangesNoFieldButCounts) {
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);
  s.MakeMove(Move(Sq("e7"), Sq("e5"), 0), true);
  ASSERT_EQ(s.book().entryCount(), 2);
  const std::int32_t idx = s.book().FindEntry(KeyOf(PositionAfter(""), Sq("e2"), Sq("e4")));
  ASSERT_GE(idx, 0);
  s.run().writableBook()[idx].weight = 7;
  s.run().writableBook()[idx].value = 20;
  s.run().writableBook()[idx].flags = 3 + 64;
  const auto before = Snapshot(s.book());

  s.SetAutoPriority(true);  // applies only to new entries
  s.ReadFenClicked();
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0), true);

  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.currentEntry(), idx);
  EXPECT_EQ(s.unsavedChanges(), 3);
  EXPECT_EQ(s.view().editor.weightText, "7");
  EXPECT_EQ(s.view().editor.valueText, "-20");
  EXPECT_EQ(s.view().editor.comment, 2);
  EXPECT_EQ(s.view().editor.boxes, (std::array<bool, 5>{true, true, false, false, false}));
}

TEST_F(MakeMoveTest, WithoutStoringTheBookIsUntouched) {
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0));
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.unsavedChanges(), 0);
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_EQ(s.gameLine(), "e2e4");
}

TEST_F(MakeMoveTest, MoveFromAnEmptySquareReportsAndCopiesTheGameLine) {
  const MadeMove first = s.MakeMoveChecked(Move(Sq("e2"), Sq("e4"), 0), true);
  EXPECT_TRUE(first.pieceMoved);
  EXPECT_EQ(first.storedEntry, std::optional<std::int32_t>(0));
  const MadeMove faulty = s.MakeMoveChecked(Move(Sq("d5"), Sq("d4"), 0), true);
  EXPECT_FALSE(faulty.pieceMoved);
  EXPECT_TRUE(faulty.storedEntry);

  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Error: Gameline copied to clipboard!"}));
  EXPECT_EQ(fe.clipboard, "e2e4");  // the line before the faulty move
  // The move is still made and stored with the all-zero move hash.
  EXPECT_EQ(s.gameLine(), "e2e4 d5d4");
  EXPECT_EQ(s.position().board[Sq("d4")], kEmpty);
  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_EQ(s.view().editor.moveHashText.substr(0, 6), "0x0000");
}

TEST_F(SmallBookFixture, FullBookRefusesANewPairAndKeepsTheCurrentEntry) {
  Apply("e2e4 e7e5 g1f3");
  ASSERT_EQ(s.book().entryCount(), 3);
  const std::int32_t current = s.currentEntry();
  const std::string shownKey = s.view().editor.moveHashText;
  const auto before = Snapshot(s.book());

  const MadeMove made = s.MakeMoveChecked(Move(Sq("b8"), Sq("c6"), 0), true);

  EXPECT_TRUE(made.pieceMoved);
  EXPECT_FALSE(made.storedEntry);  // the refusal is returned, the current entry is left alone
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{kFullBookMessage}));
  EXPECT_EQ(Snapshot(s.book()), before);
  EXPECT_EQ(s.currentEntry(), current);
  EXPECT_EQ(s.unsavedChanges(), 3);
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 g1f3 b8c6");  // the move itself is played
  EXPECT_FALSE(s.suppressEditorEvents());

  // The editor still reacts, on the entry it shows.
  EXPECT_EQ(s.view().editor.moveHashText, shownKey);
  s.SetWeightText("9");
  EXPECT_EQ(s.book()[current].weight, 9);
  EXPECT_EQ(s.unsavedChanges(), 4);
}

// StoreEntry returns the index of the pair's entry, new or old, and nothing when a full book
// refuses a new pair.
TEST_F(SmallBookFixture, StoreEntryReturnsTheEntryOrNothingWhenFull) {
  const Hash8 start = s.currentHash();
  auto moveHash = [this](const char* from, const char* to) {
    return vbm::ComputeMoveHash(s.position(), MoveWord(Sq(from), Sq(to), 0));
  };
  const std::optional<std::int32_t> e4 = s.StoreEntry(start, moveHash("e2", "e4"));
  ASSERT_TRUE(e4);
  EXPECT_EQ(s.currentEntry(), *e4);
  ASSERT_TRUE(s.StoreEntry(start, moveHash("d2", "d4")));
  ASSERT_TRUE(s.StoreEntry(start, moveHash("g1", "f3")));
  const std::int32_t f3 = s.currentEntry();
  EXPECT_EQ(s.StoreEntry(start, moveHash("e2", "e4")), s.book().FindEntry(start, moveHash("e2", "e4")));
  EXPECT_TRUE(fe.messages.empty());
  s.run().SetCurrentEntry(f3);
  EXPECT_FALSE(s.StoreEntry(start, moveHash("c2", "c4")));
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{kFullBookMessage}));
  EXPECT_EQ(s.currentEntry(), f3);
}

// Apply reports whether the whole line was replayed and stored.
TEST_F(SmallBookFixture, ApplyReturnsWhetherEveryMoveWasStored) {
  const struct {
    const char* line;
    bool stored;
  } cases[] = {{"", true},
               {"e2e4 e7e5", true},
               {"e2e4 x", false},
               {"d1d8", false},
               {"e2e4 e7e5 g1f3 b8c6", false},
               {"e2e4 e7e5 g1f3", true}};
  for (const auto& c : cases) {
    s.SetGameText(c.line);
    EXPECT_EQ(s.ApplyGameLineText(), c.stored) << c.line;
  }
  EXPECT_EQ(s.book().entryCount(), 3);
}

// ---- Apply, Back and the replay -------------------------------------------------------

using GameLineTest = SessionFixture;

TEST_F(GameLineTest, ApplyStoresEveryMoveAndShowsTheLastEntry) {
  std::vector<std::string> engine;
  s.SetEngineInput([&](const std::string& line) { engine.push_back(line); });
  Apply("e2e4 e7e5 g1f3");

  // Only the last move of the replay updates the window (and so tells the engine).
  EXPECT_EQ(engine, (std::vector<std::string>{"stop", "position startpos moves e2e4 e7e5 g1f3", "go infinite"}));

  EXPECT_EQ(s.book().entryCount(), 3);
  EXPECT_EQ(s.unsavedChanges(), 3);
  EXPECT_EQ(s.position(), PositionAfter("e2e4 e7e5 g1f3"));
  const EntryKey g1f3 = KeyOf(PositionAfter("e2e4 e7e5"), Sq("g1"), Sq("f3"));
  ASSERT_GE(s.currentEntry(), 0);
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), g1f3);
  EXPECT_EQ(s.view().editor.moveHashText, KeyText(g1f3));
  EXPECT_TRUE(s.view().editor.enabled);
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 g1f3");
  EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5 g1f3");
  EXPECT_EQ(s.view().main.lastMoveText, "Last Move: g1f3");
  EXPECT_EQ(s.view().main.sideText, "Side: black");
  EXPECT_EQ(s.view().main.hashText, HashToText(vbm::ComputePositionHash(PositionAfter("e2e4 e7e5 g1f3"))));
  EXPECT_EQ(s.view().board.shown[Sq("f3")], 4);
  EXPECT_EQ(s.view().board.shown[Sq("g1")], kEmpty);
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_TRUE(fe.messages.empty());
  // The list is the one of the position after g1f3: black's moves.
  EXPECT_GE(LineOfMove(s, "b8c6"), 0);
  EXPECT_LT(LineOfMove(s, "g1h3"), 0);
}

TEST_F(GameLineTest, ApplyPlaysE1G1AsCastlingWhenTheKingStandsOnE1) {
  Apply("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");

  EXPECT_EQ(s.position().board[Sq("g1")], 0);
  EXPECT_EQ(s.position().board[Sq("f1")], 2);
  EXPECT_EQ(s.position().board[Sq("h1")], kEmpty);
  EXPECT_EQ(s.position().board[Sq("e1")], kEmpty);
  EXPECT_EQ(s.position().castlingRights, kBlackKingSide | kBlackQueenSide);
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
  const EntryKey castling = KeyOf(PositionAfter("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6"), Sq("e1"), Sq("h1"));
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), castling);
}

TEST_F(GameLineTest, ApplyPlaysE1F1AsWritten) {
  Apply("e2e4 e7e5 f1e2 g8f6 e1f1");
  EXPECT_EQ(s.position().board[Sq("f1")], 0);
  EXPECT_EQ(s.position().board[Sq("h1")], 2);
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 f1e2 g8f6 e1f1");
}

TEST_F(GameLineTest, ApplyFoldsRunsOfSpaces) {
  Apply("  e2e4   e7e5 ");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5");
  EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5");
  EXPECT_EQ(s.position(), PositionAfter("e2e4 e7e5"));
}

TEST_F(GameLineTest, ApplyOfAnEmptyLineSetsUpTheStartPosition) {
  Apply("e2e4");
  Apply("   ");
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  EXPECT_EQ(s.view().main.hashText, kStartHashText);
}

TEST_F(GameLineTest, BackDropsTheLastMove) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"e2e4", ""},
      {"e2e4 e7e5", "e2e4"},
      {"e2e4 e7e5 e7e8q", "e2e4 e7e5"},
      {" e2e4  e7e5 g1f3 ", "e2e4 e7e5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Back(c.text);
    EXPECT_TRUE(fe.messages.empty());
    EXPECT_EQ(s.gameLine(), c.line);
    EXPECT_EQ(s.view().main.gameText, c.line);
    EXPECT_EQ(s.position(), PositionAfter(c.line));
  }
}

TEST_F(GameLineTest, BackToTheStartLeavesAnEmptyDisabledEditor) {
  Apply("e2e4");
  ASSERT_TRUE(s.view().editor.enabled);
  Back("e2e4");
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.currentEntry(), -1);
  EXPECT_FALSE(s.view().editor.enabled);
  EXPECT_EQ(s.view().editor.boxes, (std::array<bool, 5>{}));
  EXPECT_EQ(s.view().main.lastMoveText, "Last Move: ");
  EXPECT_FALSE(s.view().board.lastMoveVisible);
  EXPECT_EQ(s.view().board.shown[Sq("e2")], 5);
  EXPECT_EQ(s.view().board.shown[Sq("e4")], kEmpty);
}

TEST_F(GameLineTest, BackShowsTheEntryOfTheNewLastMove) {
  Back("e2e4 e7e5 g1f3");
  const EntryKey e7e5 = KeyOf(PositionAfter("e2e4"), Sq("e7"), Sq("e5"));
  ASSERT_GE(s.currentEntry(), 0);
  EXPECT_EQ(s.book()[s.currentEntry()].Key(), e7e5);
  EXPECT_EQ(s.view().editor.moveHashText, KeyText(e7e5));
  EXPECT_EQ(s.book().entryCount(), 2);  // g1f3 was not replayed
}

TEST_F(GameLineTest, BackOnAnEmptyLineDoesNothing) {
  Apply("e2e4");
  const Position before = s.position();
  Back("  ");
  EXPECT_EQ(s.position(), before);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "");
}

// Apply or Back on a text that must be refused: "Invalid Gameline!" and nothing changed, the box
// keeping the text so it can be mended.
class GameLineRefusalTest : public SessionFixture {
 protected:
  void ExpectRefused(const std::string& text, bool back) {
    SCOPED_TRACE(std::string(back ? "Back " : "Apply ") + text);
    Apply("e2e4");
    fe.messages.clear();
    const Position position = s.position();
    const auto book = Snapshot(s.book());
    const int unsaved = s.unsavedChanges();
    const std::int32_t current = s.currentEntry();

    if (back) {
      Back(text);
    } else {
      Apply(text);
    }

    EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Invalid Gameline!"}));
    EXPECT_EQ(s.position(), position);
    EXPECT_EQ(s.gameLine(), "e2e4");
    EXPECT_EQ(Snapshot(s.book()), book);
    EXPECT_EQ(s.unsavedChanges(), unsaved);
    EXPECT_EQ(s.currentEntry(), current);
    EXPECT_TRUE(s.view().editor.enabled);
    EXPECT_EQ(s.view().main.gameText, text);
  }
};

TEST_F(GameLineRefusalTest, UnreadableTextIsRefusedAndChangesNothing) {
  const char* const texts[] = {"e",         "e2",   "e2e",    "e2e4 e7", "e2e4 e7e5qq",
                               "e2e4 i7i5", "e9e4", "e2e4 x", "abcd",    "e2e4 e7e5 0-0"};
  for (const char* text : texts) {
    for (bool back : {false, true}) ExpectRefused(text, back);
  }
}

// Every move of the line is stored in the book, so a line holding a move that is not in its
// position's move list is refused whole: the queen jumping its own pawn, a king two squares away,
// a piece of the side not to move, the same pawn twice, a pawn reaching the last rank without a
// promotion letter. Back replays the line less its last move, which must be playable itself.
TEST_F(GameLineRefusalTest, ALineWithAnImpossibleMoveIsRefusedAndChangesNothing) {
  const char* const texts[] = {"d1d8",
                               "e2e4 e7e5 e1e3",
                               "e7e5",
                               "d2d4 d2d4",
                               "a2a4 b7b5 a4b5 b8c6 b5b6 c6d4 b6b7 d4e2 b7a8",
                               "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5 e1g1"};
  for (const char* text : texts) {
    ExpectRefused(text, false);
    ExpectRefused(std::string(text) + " a2a3", true);
  }
  // With the bad move last, Back plays the rest.
  fe.messages.clear();
  Back("e2e4 e7e5 e1e3");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5");
}

// A line with a move that leaves its own king attacked, or castles out of or across check, is
// refused whole with "Illegal Move!": every move of it would be stored.
TEST_F(GameLineTest, ALineWithAnIllegalMoveIsRefusedAndChangesNothing) {
  struct Case {
    const char* setUp;  // empty: the standard start
    const char* line;
  };
  const Case cases[] = {
      {"", "e2e4 e7e5 d1h5 f7f6"},
      {"", "e2e4 f7f6 d1h5 e8f7 a2a3"},
      {"4k3/8/8/8/4r3/8/8/4K2R w K - 0 1", "e1g1"},
      {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1h1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUpFen(*c.setUp != '\0' ? std::string_view(c.setUp) : std::string_view(kStartFen));
    fe.messages.clear();
    const Position before = s.position();
    const int entries = s.book().entryCount();
    Apply(c.line);
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Illegal Move!"});
    EXPECT_EQ(s.position(), before);
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_EQ(s.book().entryCount(), entries);
  }
}

// After Read Fen the game line starts at the position set up: Back and Apply replay from there,
// and the FEN box keeps the text that was read. Bc4 cannot be played from the standard start.
TEST_F(GameLineTest, AfterReadFenTheLineReplaysFromTheSetUpPosition) {
  const std::string fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
  SetUpFen(fen);
  const Position setUp = s.position();
  s.MakeMove(Move(Sq("f1"), Sq("c4"), 0), true);
  const Position afterBc4 = s.position();
  s.MakeMove(Move(Sq("g8"), Sq("f6"), 0), true);
  const Position afterNf6 = s.position();
  ASSERT_EQ(s.gameLine(), "f1c4 g8f6");

  s.TakeBackMove();
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "f1c4");
  EXPECT_EQ(s.position(), afterBc4);
  EXPECT_EQ(s.view().main.fenText, fen);

  s.TakeBackMove();
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.position(), setUp);
  EXPECT_EQ(s.view().main.fenText, fen);

  Apply("f1c4 g8f6");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.position(), afterNf6);
  EXPECT_EQ(s.view().board.shown[Sq("e2")], kEmpty);
  EXPECT_EQ(s.view().main.fenText, fen);
}

TEST_F(GameLineTest, ReplayReadsALineWithATrailingSpace) {
  // Taking back a promotion with UnmakeMove leaves the line with a trailing space.
  s.MakeMove(Move(Sq("e2"), Sq("e4"), 0));
  s.UnmakeMove(s.MakeMove(Move(Sq("e7"), Sq("e8"), 1)));
  ASSERT_EQ(s.gameLine(), "e2e4 ");
  s.ReplayGameLine();
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.position(), PositionAfter("e2e4"));
  EXPECT_EQ(s.gameLine(), "e2e4");
  EXPECT_EQ(s.view().board.shown[Sq("e4")], 5);
}

// ---- Read Fen -----------------------------------------------------------------------------

using ReadFenTest = SessionFixture;

TEST_F(ReadFenTest, WrongFenLeavesPositionHashesBoardListLineAndEditor) {
  const char* const fens[] = {
      "",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    Apply("e2e4 e7e5");
    s.SetWeightText("abc");
    ASSERT_TRUE(s.view().editor.weightErrorVisible);
    fe.messages.clear();
    const Position position = s.position();
    const Hash8 current = s.currentHash();
    const Hash8 previous = s.previousHash();
    const BoardViewState board = s.view().board;
    const auto lines = s.view().main.listLines;
    const std::string hashText = s.view().main.hashText;
    const std::int32_t entry = s.currentEntry();
    ASSERT_GE(entry, 0);

    SetUpFen(fen);

    EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Wrong Fen!"}));
    EXPECT_EQ(s.position(), position);
    EXPECT_EQ(s.currentHash(), current);
    EXPECT_EQ(s.previousHash(), previous);
    EXPECT_EQ(s.view().board.shown, board.shown);
    EXPECT_EQ(s.view().board.lastMoveVisible, board.lastMoveVisible);
    EXPECT_EQ(s.view().main.listLines, lines);
    EXPECT_EQ(s.view().main.hashText, hashText);
    // The text is checked before anything is reset: the line and the editor stay as they were.
    EXPECT_EQ(s.gameLine(), "e2e4 e7e5");
    EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5");
    EXPECT_EQ(s.view().main.lastMoveText, "Last Move: e7e5");
    EXPECT_EQ(s.currentEntry(), entry);
    EXPECT_TRUE(s.view().editor.enabled);
    EXPECT_TRUE(s.view().editor.weightErrorVisible);
  }
}

// A refused FEN leaves where the game line starts as it was: the engine is told the position on
// the board, whether the line started at the standard start or at a FEN read before.
TEST_F(ReadFenTest, WrongFenKeepsTheStartOfTheLineTheEngineIsSent) {
  const std::string fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
  struct Case {
    const char* setUp;  // read before the line; empty: the standard start
    const char* first;
    const char* second;
    std::string command;
  };
  const Case cases[] = {
      {"", "e2e4", "e7e5", "position startpos moves e2e4 e7e5"},
      {fen.c_str(), "f1c4", "g8f6", "position fen " + fen + " moves f1c4 g8f6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SetUpFen(*c.setUp != '\0' ? c.setUp : kStartFen);
    Apply(c.first);
    SetUpFen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP w KQkq - 0 2");
    EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"Wrong Fen!"}));
    fe.messages.clear();
    std::vector<std::string> engine;
    s.SetEngineInput([&](const std::string& line) { engine.push_back(line); });
    const std::string second = c.second;
    s.MakeMove(Move(Sq(second.substr(0, 2)), Sq(second.substr(2, 2)), 0), true);
    EXPECT_EQ(engine, (std::vector<std::string>{"stop", c.command, "go infinite"}));
    s.SetEngineInput(nullptr);
    // Back replays from the same start.
    s.TakeBackMove();
    EXPECT_TRUE(fe.messages.empty());
    EXPECT_EQ(s.gameLine(), c.first);
  }
}

TEST_F(ReadFenTest, GoodFenSetsUpAndRedraws) {
  Apply("e2e4");
  SetUpFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_EQ(s.view().main.sideText, "Side: black");
  EXPECT_FALSE(s.view().board.lastMoveVisible);
  EXPECT_EQ(s.view().board.shown[Sq("e4")], kEmpty);
  EXPECT_EQ(s.view().board.shown[Sq("e8")], 6);
  EXPECT_EQ(s.currentHash(), s.previousHash());
  EXPECT_EQ(s.view().main.hashText, HashToText(s.currentHash()));
  EXPECT_GE(LineOfMove(s, "e8d8"), 0);
}

// ---- Stats ----------------------------------------------------------------------------------

TEST_F(SessionFixture, StatsTextCountsEntriesAndUnsavedState) {
  EXPECT_EQ(s.StatsText(), "Entries: 0\r\nUnsaved: false");
  Apply("e2e4 e7e5");
  EXPECT_EQ(s.StatsText(), "Entries: 2\r\nUnsaved: true");
  s.run().SetUnsavedChanges(0);
  EXPECT_EQ(s.StatsText(), "Entries: 2\r\nUnsaved: false");
}

}  // namespace
}  // namespace vbm::test
