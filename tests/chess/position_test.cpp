// Squares, pieces, moves as words and FEN reading.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chess/position.h"
#include "chess/types.h"

namespace vbm {
namespace {

// Square of a file letter and rank digit, written out from the numbering rule
// 8 * (rank - 1) + (8 - file) rather than taken from SquareFromText.
int Sq(char file, int rank) { return 8 * (rank - 1) + (8 - (file - 'a' + 1)); }

// Squares count from h1 = 0 leftwards along each rank, then up a rank: a1 = 7, e1 = 8 * 0 + (8 -
// 5) = 3, e4 = 8 * 3 + 3 = 27, d6 = 8 * 5 + 4 = 44, a8 = 63.
TEST(SquareText, NamedSquaresHaveTheirNumbers) {
  struct Case {
    const char* text;
    int square;
  };
  const Case cases[] = {{"h1", 0},  {"a1", 7},  {"h8", 56}, {"a8", 63}, {"e1", 3}, {"e8", 59},
                        {"e4", 27}, {"e3", 19}, {"d6", 44}, {"g1", 1},  {"c8", 61}};
  for (const Case& c : cases) {
    EXPECT_EQ(SquareFromText(c.text), c.square) << c.text;
    EXPECT_EQ(SquareToText(c.square), c.text) << c.square;
  }
}

TEST(SquareText, EverySquareRoundTrips) {
  std::set<int> seen;
  for (char file = 'a'; file <= 'h'; ++file) {
    for (char rank = '1'; rank <= '8'; ++rank) {
      const std::string text{file, rank};
      const int s = SquareFromText(text);
      // rank holds a digit character, so rank - '0' turns '1'..'8' into 1..8 for Sq.
      EXPECT_EQ(s, Sq(file, rank - '0')) << text;
      EXPECT_EQ(SquareToText(s), text);
      EXPECT_TRUE(IsSquareText(text)) << text;
      seen.insert(s);
    }
  }
  // Sixty-four distinct numbers whose smallest is 0 and largest is 63 must be exactly 0..63, so
  // the sixty-four names map onto the board with no gaps or collisions.
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 63);
}

TEST(SquareText, IsSquareTextRefusesTextOutsideTheBoard) {
  // The cases cover text that is empty, one character long, off the board by file or rank,
  // upper-case, reversed, or preceded by a space.
  for (const char* text : {"", "e", "i1", "a9", "a0", "A1", "E4", "1a", " e4"}) {
    EXPECT_FALSE(IsSquareText(text)) << '"' << text << '"';
  }
}

// A move word is from + 64 * to + 4096 * promotion. The largest word, 63 + 64 * 63 + 4096 * 4 =
// 20479, is the last move with promotion code 4, and unpacking it must give back all three fields.
TEST(MoveWordTest, PacksAndUnpacks) {
  EXPECT_EQ(MoveWord(11, 27, 0), 11 + 64 * 27);
  EXPECT_EQ(MoveWord(63, 63, 4), 20479);
  EXPECT_EQ(MoveFromWord(20479), (Move{63, 63, 4}));
  EXPECT_EQ(MoveFromWord(MoveWord(51, 59, 2)), (Move{51, 59, 2}));
  EXPECT_EQ(MoveFromWord(MoveWord(3, 0, 0)), (Move{3, 0, 0}));
}

// Promotion codes 1..4 stand for q, r, b, n, and 0 means no promotion. Only lower-case letters map
// back, so 'Q' and 'k' both give 0. Castling is stored as the king moving onto its own rook: e1
// (3) to h1 (0), and e8 (59) to a8 (63).
TEST(MoveTextTest, PromotionLettersAndStoredCastling) {
  EXPECT_EQ(PromotionSuffix(0), "");
  EXPECT_EQ(PromotionSuffix(1), "q");
  EXPECT_EQ(PromotionSuffix(2), "r");
  EXPECT_EQ(PromotionSuffix(3), "b");
  EXPECT_EQ(PromotionSuffix(4), "n");
  EXPECT_EQ(PromotionFromLetter('q'), 1);
  EXPECT_EQ(PromotionFromLetter('r'), 2);
  EXPECT_EQ(PromotionFromLetter('b'), 3);
  EXPECT_EQ(PromotionFromLetter('n'), 4);
  EXPECT_EQ(PromotionFromLetter('Q'), 0);
  EXPECT_EQ(PromotionFromLetter('k'), 0);
  EXPECT_EQ(MoveText(Move{3, 0, 0}), "e1h1");
  EXPECT_EQ(MoveText(Move{59, 63, 0}), "e8a8");
  EXPECT_EQ(MoveText(Move{51, 59, 1}), "e7e8q");
  EXPECT_EQ(MoveText(Move{9, 0, 4}), "g2h1n");
}

TEST(PositionTest, StartPositionLayout) {
  Position pos;
  pos.SetStartPosition();
  // White piece codes run king 0, queen 1, rook 2, bishop 3, knight 4, pawn 5, and black adds 6.
  // The back rank listed from h1 towards a1 therefore has the king (0) at index 3, which is e1.
  // The black pieces are firstRank[i] + 6, and black pawns are 11.
  const PieceCode firstRank[8] = {2, 4, 3, 0, 1, 3, 4, 2};  // h1 .. a1
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pos.board[i], firstRank[i]) << i;
    EXPECT_EQ(pos.board[8 + i], 5) << i;
    EXPECT_EQ(pos.board[48 + i], 11) << i;
    EXPECT_EQ(pos.board[56 + i], firstRank[i] + 6) << i;
  }
  for (int s = 16; s < 48; ++s) EXPECT_EQ(pos.board[s], kEmpty) << s;
  EXPECT_EQ(pos.sideToMove, 0);
  // All four castling bits are set, and 255 in epSquare means there is no en-passant square.
  EXPECT_EQ(pos.castlingRights, 15);
  EXPECT_EQ(pos.epSquare, 255);
  EXPECT_EQ(pos.halfmoveClock, 0);
  EXPECT_EQ(pos.fullmoveNumber, 1);
  EXPECT_EQ(pos.TypeAt(3), kKing);
  EXPECT_EQ(pos.ColourAt(59), kBlack);
  // Square 30 is b4, which is empty in the start position, so it has neither a type nor a colour.
  EXPECT_EQ(pos.TypeAt(30), kNoType);
  EXPECT_EQ(pos.ColourAt(30), kNoColour);
}

// ClearBoard empties every square and resets castling, the side to move and the en-passant square.
// It leaves both move counters as they were, so 7 and 9 survive the call.
TEST(PositionTest, ClearBoardKeepsTheCounters) {
  Position pos;
  pos.SetStartPosition();
  pos.sideToMove = kBlack;
  pos.epSquare = 19;
  pos.halfmoveClock = 7;
  pos.fullmoveNumber = 9;
  pos.ClearBoard();
  for (int s = 0; s < 64; ++s) EXPECT_EQ(pos.board[s], kEmpty);
  EXPECT_EQ(pos.castlingRights, 0);
  EXPECT_EQ(pos.sideToMove, 0);
  EXPECT_EQ(pos.epSquare, 255);
  EXPECT_EQ(pos.halfmoveClock, 7);
  EXPECT_EQ(pos.fullmoveNumber, 9);
}

// The comparison covers every field of Position, so the counters, rights and side read from the
// FEN must match SetStartPosition exactly.
TEST(FenTest, StandardFenGivesTheStartPosition) {
  const auto pos = ParseFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ASSERT_TRUE(pos.has_value());
  Position start;
  start.SetStartPosition();
  EXPECT_EQ(*pos, start);
}

// Each case breaks one rule: the exact single-space layout, exactly six fields, exactly eight rank
// parts, counters made only of digits and no greater than 255 (no sign, at most three digits), or
// an en-passant field that is "-" or a single square.
TEST(FenTest, MalformedTextIsRefused) {
  const char* const refused[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ",   // trailing space
      " rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // leading space
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w  KQkq - 0 1",   // double space
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",        // four fields
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 1",  // seven fields
      "",
      "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",      // seven ranks
      "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1",   // empty ninth rank
      // counters that are not whole numbers 0..255
      "8/8/8/8/8/8/8/8 w - - x 1",
      "8/8/8/8/8/8/8/8 w - - 0 x",
      "8/8/8/8/8/8/8/8 w - - 256 1",
      "8/8/8/8/8/8/8/8 w - - 0 256",
      "8/8/8/8/8/8/8/8 w - - -1 1",
      "8/8/8/8/8/8/8/8 w - - 0 -1",
      "8/8/8/8/8/8/8/8 w - - 1x 1",
      "8/8/8/8/8/8/8/8 w - - 0 1000",
      // en-passant fields that are neither "-" nor a square
      "8/8/8/8/8/8/8/8 w - z9 0 1",
      "8/8/8/8/8/8/8/8 w - e 0 1",
      "8/8/8/8/8/8/8/8 w - e9 0 1",
      "8/8/8/8/8/8/8/8 w - e33 0 1",
      "8/8/8/8/8/8/8/8 w - -- 0 1",
  };
  for (const char* fen : refused) EXPECT_FALSE(ParseFen(fen).has_value()) << '"' << fen << '"';
}

// No king is required, so an empty board is a legal parse, and its counters come straight from the
// FEN.
TEST(FenTest, EmptyBoardIsAccepted) {
  const auto pos = ParseFen("8/8/8/8/8/8/8/8 w - - 0 1");
  ASSERT_TRUE(pos.has_value());
  for (int s = 0; s < 64; ++s) EXPECT_EQ(pos->board[s], kEmpty) << s;
  EXPECT_EQ(pos->castlingRights, 0);
  EXPECT_EQ(pos->epSquare, 255);
  EXPECT_EQ(pos->sideToMove, 0);
  EXPECT_EQ(pos->halfmoveClock, 0);
  EXPECT_EQ(pos->fullmoveNumber, 1);
}

// Rank 8 holds "KQRBNPkq" from a8 to h8 and rank 7 holds "rbnp" from a7. The FEN letters in the
// order K Q R B N P k q r b n p therefore map to piece codes 0..11.
TEST(FenTest, EveryLetterGivesItsPieceCode) {
  const auto pos = ParseFen("KQRBNPkq/rbnp4/8/8/8/8/8/8 w - - 0 1");
  ASSERT_TRUE(pos.has_value());
  const char files[] = "abcdefgh";
  for (int code = 0; code < 8; ++code) EXPECT_EQ(pos->board[Sq(files[code], 8)], code) << code;
  for (int code = 8; code < 12; ++code) EXPECT_EQ(pos->board[Sq(files[code - 8], 7)], code) << code;
}

// One rank part placed on rank 5; the files that must hold the black pawns.
TEST(FenTest, RankPartsFillTheirSquares) {
  // Rank parts are read leniently. Digits 1..8 skip that many squares; any other character,
  // including '9' and '0', takes one empty square. Letters past the eighth square are dropped, and
  // a short part leaves the rest of the rank empty.
  struct Case {
    const char* part;
    const char* pawnFiles;
  };
  const Case cases[] = {
      {"3p4", "d"},
      {"p7", "a"},
      {"7p", "h"},
      {"ppppppppp", "abcdefgh"},  // nine letters: the ninth is ignored
      {"pppppppppppp", "abcdefgh"},
      {"4", ""},  // short part: rest of the rank empty
      {"p", "a"},
      {"", ""},
      {"2p2p2", "cf"},
      {"1p6", "b"},  // "1" is one empty square
      {"xp6", "b"},  // unknown character: one empty square
      {"9p6", "b"},  // "9" is not a skip count
      {"0p6", "b"},
      {"8p", ""},  // the pawn would be a ninth square
  };
  for (const Case& c : cases) {
    const std::string fen = std::string("8/8/8/") + c.part + "/8/8/8/8 w - - 0 1";
    const auto pos = ParseFen(fen);
    ASSERT_TRUE(pos.has_value()) << fen;
    const std::string files = c.pawnFiles;
    for (int s = 0; s < 64; ++s) {
      // s % 8 counts files from h, so 'a' + 7 - s % 8 gives the file letter; rank 5 is s / 8 == 4,
      // and a black pawn there is 11.
      const char file = static_cast<char>('a' + 7 - s % 8);
      const bool pawn = s / 8 == 4 && files.find(file) != std::string::npos;
      EXPECT_EQ(pos->board[s], pawn ? 11 : kEmpty) << c.part << " square " << s;
    }
  }
}

TEST(FenTest, SideCastlingEnPassantAndCounters) {
  struct Case {
    const char* side;
    const char* castling;
    const char* ep;
    const char* half;
    const char* full;
    int sideToMove;
    int rights;
    int epSquare;
    int halfmove;
    int fullmove;
  };
  // Only exactly "b" gives black; any other side text is white. Castling letters set bits and
  // unknown letters are ignored. Repeated letters set one bit, so "KKK" gives 1 like "K", and "qK"
  // = 9 puts q on 8. An en-passant square is taken on any rank (a8 = 63), and a full-move number
  // of 0 is accepted.
  const Case cases[] = {
      {"w", "-", "-", "0", "1", 0, 0, 255, 0, 1},     {"b", "-", "-", "0", "1", 1, 0, 255, 0, 1},
      {"B", "-", "-", "0", "1", 0, 0, 255, 0, 1},  // only exactly "b" is black
      {"W", "-", "-", "0", "1", 0, 0, 255, 0, 1},     {"x", "-", "-", "0", "1", 0, 0, 255, 0, 1},
      {"w", "KQkq", "-", "0", "1", 0, 15, 255, 0, 1}, {"w", "qK", "-", "0", "1", 0, 9, 255, 0, 1},
      {"w", "kQ", "-", "0", "1", 0, 6, 255, 0, 1},    {"w", "xKx", "-", "0", "1", 0, 1, 255, 0, 1},
      {"w", "KKK", "-", "0", "1", 0, 1, 255, 0, 1},   {"w", "-", "e3", "0", "1", 0, 0, 19, 0, 1},
      {"b", "-", "d6", "0", "1", 1, 0, 44, 0, 1},     {"w", "-", "a8", "0", "1", 0, 0, 63, 0, 1},
      {"w", "-", "-", "17", "42", 0, 0, 255, 17, 42}, {"w", "-", "-", "255", "255", 0, 0, 255, 255, 255},
      {"w", "-", "-", "0", "0", 0, 0, 255, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string fen =
        std::string("8/8/8/8/8/8/8/8 ") + c.side + " " + c.castling + " " + c.ep + " " + c.half + " " + c.full;
    const auto pos = ParseFen(fen);
    ASSERT_TRUE(pos.has_value()) << fen;
    EXPECT_EQ(pos->sideToMove, c.sideToMove) << fen;
    EXPECT_EQ(pos->castlingRights, c.rights) << fen;
    EXPECT_EQ(pos->epSquare, c.epSquare) << fen;
    EXPECT_EQ(pos->halfmoveClock, c.halfmove) << fen;
    EXPECT_EQ(pos->fullmoveNumber, c.fullmove) << fen;
  }
}

TEST(FenTest, PositionIsNotValidated) {
  // Three kings, pawns on the back ranks, rights without rooks: all taken as they stand.
  const auto pos = ParseFen("P3k3/8/8/8/8/8/8/K2Kp3 w KQkq - 0 1");
  ASSERT_TRUE(pos.has_value());
  // Pieces land where the FEN puts them with no checks: a white pawn (5) on a8, a black king (6)
  // on e8, white kings (0) on a1 and d1, and a black pawn (11) on e1.
  EXPECT_EQ(pos->board[63], 5);
  EXPECT_EQ(pos->board[59], 6);
  EXPECT_EQ(pos->board[7], 0);
  EXPECT_EQ(pos->board[4], 0);
  EXPECT_EQ(pos->board[3], 11);
  EXPECT_EQ(pos->castlingRights, 15);
}

}  // namespace
}  // namespace vbm
