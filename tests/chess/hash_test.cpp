// Position and move hashes, and their text form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::Start;

// Mirrors the byte order by swapping byte i with byte 7 - i for i from 0 to 3, which is how the
// side to move shows up in a position hash.
Hash8 Reversed(Hash8 h) {
  for (int i = 0; i < 4; ++i) std::swap(h[i], h[7 - i]);
  return h;
}

// Bytewise XOR. Keys combine by XOR, so XOR-ing two hashes that differ in one feature leaves
// exactly that feature's key bytes.
Hash8 Xor(const Hash8& a, const Hash8& b) {
  Hash8 r{};
  for (int i = 0; i < 8; ++i) r[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
  return r;
}

// One byte of kKeyTable as an int. The cast to size_t keeps the index unsigned.
int K(int n) { return kKeyTable[static_cast<std::size_t>(n)]; }

// Pins table bytes on both sides of the 32, 256 and 384 boundaries, so any change to the table
// shows up here before the hash tests fail in less direct ways.
TEST(KeyTableTest, SpotValues) {
  EXPECT_EQ(K(0), 0x54);
  EXPECT_EQ(K(31), 0x17);
  EXPECT_EQ(K(32), 0xA6);
  EXPECT_EQ(K(255), 0xA6);
  EXPECT_EQ(K(256), 0xE8);
  EXPECT_EQ(K(383), 0x76);
  EXPECT_EQ(K(384), 0x8E);
  EXPECT_EQ(K(391), 0x05);
}

TEST(PositionHashTest, StartPosition) {
  const Hash8 expected = {0x95, 0x51, 0x8E, 0xCE, 0xCE, 0x8E, 0x51, 0x95};
  EXPECT_EQ(ComputePositionHash(Start()), expected);
  // The start hash reads the same forwards and backwards, so this text does not show the byte
  // order. HashTextTest checks the order.
  EXPECT_EQ(HashToText(ComputePositionHash(Start())), "0x95518ECECE8E5195");
  // A palindrome: the same with black to move.
  Position black = Start();
  // Black to move reverses the bytes (see SideToMoveReversesTheBytes), and reversing a palindrome
  // gives it back unchanged.
  black.sideToMove = kBlack;
  EXPECT_EQ(ComputePositionHash(black), expected);
  // The counters are not hashed.
  Position counters = Start();
  counters.halfmoveClock = 40;
  counters.fullmoveNumber = 77;
  EXPECT_EQ(ComputePositionHash(counters), expected);
}

TEST(PositionHashTest, MirroredPositionsHashAlike) {
  const Hash8 expected = {0x0A, 0x2E, 0x49, 0xB6, 0x77, 0x58, 0x8B, 0xF6};
  Position afterE4 = Start();
  ApplyMove(afterE4, Move(11, 27, 0));
  EXPECT_EQ(ComputePositionHash(afterE4), expected);
  // These positions are e2e4, or e7e5 alone, with black to move, and their e3 or e6 square has no
  // enemy pawn beside it. So the en-passant square adds no key, and all four positions hash the
  // same as afterE4.
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
      "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 2",  // only black played e7e5
      "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2",
  };
  for (const char* fen : fens) EXPECT_EQ(ComputePositionHash(FromFen(fen)), expected) << fen;
}

TEST(PositionHashTest, SideToMoveReversesTheBytes) {
  const char* const boards[] = {
      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR KQkq",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R Kq",
      "8/8/8/3k4/8/8/5P2/4K3 -",
  };
  for (const char* board : boards) {
    std::string text = board;
    const auto space = text.find(' ');
    // Splits "placement castling" at the first space. Each variant then gets an en-passant field
    // of "-", so only the side to move differs between the two hashes.
    const std::string placement = text.substr(0, space), castling = text.substr(space + 1);
    const Hash8 white = ComputePositionHash(FromFen(placement + " w " + castling + " - 0 1"));
    const Hash8 black = ComputePositionHash(FromFen(placement + " b " + castling + " - 0 1"));
    EXPECT_EQ(white, Reversed(black)) << board;
    // Guards against a palindromic hash, which would make the reversal check prove nothing.
    EXPECT_NE(white, black) << board;
  }
}

// One piece on an empty board with all rights and black to move: the hash is exactly the piece's
// window, read backwards for a white piece and forwards on the mirrored square for a black one.
TEST(PositionHashTest, PieceWindows) {
  for (int code = 0; code < 12; ++code) {
    for (int s = 0; s < 64; ++s) {
      Position pos;
      pos.castlingRights = 15;
      pos.sideToMove = kBlack;
      pos.board[s] = static_cast<PieceCode>(code);
      // Codes below 6 take the white branch, and t is the piece type shared by both colours.
      // Example: code 0 on square 0 gives byte i = K(7 - i), and code 6 on square 56 (56 ^ 56 = 0)
      // gives K(i). These are the same bytes in reverse order.
      const int t = code % 6;
      Hash8 expected{};
      for (int i = 0; i < 8; ++i) {
        expected[i] = static_cast<std::uint8_t>(code < 6 ? K(64 * t + s + 7 - i) : K(64 * t + (s ^ 56) + i));
      }
      ASSERT_EQ(ComputePositionHash(pos), expected) << "code " << code << " square " << s;
    }
  }
}

TEST(PositionHashTest, CastlingRightKeys) {
  Position all;
  all.castlingRights = 15;
  all.sideToMove = kBlack;
  // Codes 0 and 6 on the mirrored squares 3 and 59 (59 = 3 ^ 56). With every right present no
  // castling key is added, so XOR with full isolates the keys of the rights that were cleared.
  all.board[3] = 0;
  all.board[59] = 6;
  const Hash8 full = ComputePositionHash(all);
  for (int rights = 0; rights < 16; ++rights) {
    Position pos = all;
    pos.castlingRights = static_cast<std::uint8_t>(rights);
    Hash8 keys{};
    for (int i = 0; i < 8; ++i) {
      int k = 0;
      // Each cleared bit XORs in its own stride-4 run of the table. Example: rights 14 clears bit
      // 1 only, so keys[0] = K(28) and keys[7] = K(0).
      if (!(rights & 1)) k ^= K(28 - 4 * i);
      if (!(rights & 2)) k ^= K(32 - 4 * i);
      if (!(rights & 4)) k ^= K(4 * i);
      if (!(rights & 8)) k ^= K(4 * i + 4);
      keys[i] = static_cast<std::uint8_t>(k);
    }
    EXPECT_EQ(Xor(ComputePositionHash(pos), full), keys) << "rights " << rights;
    // Checks that no combination of cleared rights cancels out to zero.
    if (rights != 15) {
      EXPECT_NE(ComputePositionHash(pos), full) << "rights " << rights;
    }
  }
  // With white to move the same keys appear byte-reversed.
  Position white = all;
  white.sideToMove = kWhite;
  Position none = white;
  none.castlingRights = 0;
  // full was computed before this line, so all now means black to move with no rights. The
  // right-hand side is the black-side castling difference, reversed.
  all.castlingRights = 0;
  EXPECT_EQ(Xor(ComputePositionHash(none), ComputePositionHash(white)), Reversed(Xor(ComputePositionHash(all), full)));
}

// A key is added only when the side to move has a pawn on the same rank, on a file next to the
// pawn that double-stepped. A pawn on the far edge does not count, as the wrap cases show.
TEST(PositionHashTest, EnPassantCountsOnlyWithAPawnReadyToTake) {
  struct Case {
    const char* name;
    const char* fen;
    bool keyed;
  };
  const Case cases[] = {
      {"white pawn e5 beside d6", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},
      {"white pawn c5 beside d6", "4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", true},
      {"white pawn g5 beside h6", "4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", true},
      {"no pawn beside d6", "4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", false},
      {"white pawn below d6", "4k3/8/8/3P4/8/8/8/4K3 w - d6 0 1", false},
      {"black pawn beside d6 with white to move", "4k3/8/8/3pp3/8/8/8/4K3 w - d6 0 1", false},
      {"white pawn round the edge of a6", "4k3/8/7P/p7/8/8/8/4K3 w - a6 0 1", false},
      {"white pawn round the edge of h6", "4k3/8/8/7p/P7/8/8/4K3 w - h6 0 1", false},
      {"black pawn d4 beside e3", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", true},
      {"black pawn f4 beside e3", "4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", true},
      {"white pawn beside e3 with black to move", "4k3/8/8/8/3PP3/8/8/4K3 b - e3 0 1", false},
      {"black pawn round the edge of h3", "4k3/8/8/8/7P/p7/8/4K3 b - h3 0 1", false},
      {"black pawn round the edge of a3", "4k3/8/8/7p/P7/8/8/4K3 b - a3 0 1", false},
  };
  for (const Case& c : cases) {
    const Position with = FromFen(c.fen);
    Position without = with;
    // An epSquare of 255 is how this test writes "no en-passant square". XOR-ing the two hashes
    // then leaves only the en-passant key.
    without.epSquare = 255;
    const Hash8 diff = Xor(ComputePositionHash(with), ComputePositionHash(without));
    Hash8 key{};
    if (c.keyed) {
      // White XORs K[2(f+i)] and then reverses; black XORs K[2(f+7-i)]: the same final bytes.
      const int f = with.epSquare % 8;
      for (int j = 0; j < 8; ++j) key[j] = static_cast<std::uint8_t>(K(2 * (f + 7 - j)));
    }
    EXPECT_EQ(diff, key) << c.name;
  }
}

// The hasher works from the position it hashed last. Along random games from unusual set-ups
// (rights without rooks, en-passant squares, promotions, castling), taken back again, and across
// jumps to unrelated positions, it must give exactly the full computation.
TEST(PositionHashTest, HasherFollowingPositionsAgreesWithTheFullComputation) {
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/1P4P1/8/3pP3/8/8/1p4p1/4K3 w KQkq d6 0 1",
      "8/8/8/8/3pP3/8/8/8 b - e3 0 1",
      "8/8/8/8/8/8/8/8 w - - 0 1",
  };
  // The fixed seed plays the same games on every run.
  std::mt19937 rng(5);
  PositionHasher hasher;
  for (int round = 0; round < 20; ++round) {
    for (const char* fen : fens) {
      Position pos = FromFen(fen);
      // The first call after a jump to an unrelated FEN must not be led astray by the previous
      // position the hasher saw.
      ASSERT_EQ(hasher(pos), ComputePositionHash(pos)) << fen;
      std::vector<MoveUndo> played;
      for (int ply = 0; ply < 40; ++ply) {
        MoveList list;
        GenerateMoves(pos, list);
        if (list.moveCount == 0) break;
        // Plays a random legal move and keeps its undo record. If there are no legal moves, the
        // game stops early.
        played.push_back(ApplyMove(pos, list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move()));
        ASSERT_EQ(hasher(pos), ComputePositionHash(pos)) << fen << " ply " << ply;
      }
      // Takes the moves back newest first and checks the hash after each one, so backward steps
      // are covered as well.
      while (!played.empty()) {
        UndoMove(pos, played.back());
        played.pop_back();
        ASSERT_EQ(hasher(pos), ComputePositionHash(pos)) << fen;
      }
    }
  }
}

TEST(MoveHashTest, E2E4AndItsBookKey) {
  const Position start = Start();
  const Hash8 move = ComputeMoveHash(start, MoveWord(11, 27, 0));
  EXPECT_EQ(move, (Hash8{0x63, 0xDA, 0xD6, 0xB9, 0x78, 0xC7, 0x7F, 0x9F}));
  const Hash8 pos = ComputePositionHash(start);
  // The book key is bytes 0 to 5 of the position hash, followed by bytes 0 and 1 of the move hash.
  // The text form prints it from the last byte down, which is why DA63 comes first.
  const Hash8 key = {pos[0], pos[1], pos[2], pos[3], pos[4], pos[5], move[0], move[1]};
  EXPECT_EQ(key, (Hash8{0x95, 0x51, 0x8E, 0xCE, 0xCE, 0x8E, 0x63, 0xDA}));
  EXPECT_EQ(HashToText(key), "0xDA638ECECE8E5195");
}

TEST(MoveHashTest, MirroredMovesHashAlike) {
  // e7e5 for black in the start position is e2e4 mirrored.
  Position black = Start();
  black.sideToMove = kBlack;
  const Hash8 e2e4 = ComputeMoveHash(Start(), MoveWord(11, 27, 0));
  EXPECT_EQ(ComputeMoveHash(black, MoveWord(51, 35, 0)), e2e4);
  // The side to move picks the mirror, not the colour of the piece.
  EXPECT_EQ(ComputeMoveHash(Start(), MoveWord(51, 35, 0)), ComputeMoveHash(black, MoveWord(11, 27, 0)));
  EXPECT_NE(ComputeMoveHash(Start(), MoveWord(51, 35, 0)), e2e4);
  // Castling onto the rook's square, both colours.
  const Position whiteCastle = FromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const Position blackCastle = FromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  Hash8 castle{};
  // Castling is written as the king moving onto the rook's square. The move window uses table
  // offsets 64t + square + i, running forwards, for the king type t = 0 on both squares.
  for (int i = 0; i < 8; ++i) castle[i] = static_cast<std::uint8_t>(K(3 + i) ^ K(0 + i));
  EXPECT_EQ(ComputeMoveHash(whiteCastle, MoveWord(3, 0, 0)), castle);
  // 59 ^ 56 = 3 and 56 ^ 56 = 0, so black's castling is white's castling mirrored.
  EXPECT_EQ(ComputeMoveHash(blackCastle, MoveWord(59, 56, 0)), castle);
  EXPECT_EQ(ComputeMoveHash(blackCastle, MoveWord(59, 63, 0)), ComputeMoveHash(whiteCastle, MoveWord(3, 7, 0)));
}

TEST(MoveHashTest, PromotionsUseThePromotedPieceOnTheTarget) {
  const Position white = FromFen("8/4P3/8/8/8/8/8/8 w - - 0 1");
  const Position black = FromFen("8/8/8/8/8/8/4p3/8 b - - 0 1");
  Hash8 hashes[5];
  for (int promotion = 0; promotion <= 4; ++promotion) {
    hashes[promotion] = ComputeMoveHash(white, MoveWord(51, 59, promotion));
    Hash8 expected{};
    // A promotion of 0 keeps the moving piece's own type (5) on the target. Values 1 to 4 put the
    // promoted type there. Example: promotion 0 gives byte i = K(371 + i) ^ K(379 + i).
    const int t2 = promotion == 0 ? 5 : promotion;
    for (int i = 0; i < 8; ++i) expected[i] = static_cast<std::uint8_t>(K(64 * 5 + 51 + i) ^ K(64 * t2 + 59 + i));
    EXPECT_EQ(hashes[promotion], expected) << promotion;
    // e2e1 for black in the mirrored position.
    EXPECT_EQ(ComputeMoveHash(black, MoveWord(11, 3, promotion)), expected) << promotion;
    // Each of the five promotions must give a different hash.
    for (int other = 0; other < promotion; ++other) EXPECT_NE(hashes[promotion], hashes[other]) << promotion;
  }
}

TEST(MoveHashTest, EmptySourceSquareGivesZeros) {
  EXPECT_EQ(ComputeMoveHash(Start(), MoveWord(27, 35, 0)), Hash8{});
  EXPECT_EQ(ComputeMoveHash(Position{}, MoveWord(3, 0, 0)), Hash8{});
}

// The text is "0x" followed by bytes 7 down to 0, each as two uppercase hex digits, so byte 0 (FF
// in the last case) comes last.
TEST(HashTextTest, HashToText) {
  EXPECT_EQ(HashToText(Hash8{}), "0x0000000000000000");
  EXPECT_EQ(HashToText(Hash8{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), "0xEFCDAB8967452301");
  EXPECT_EQ(HashToText(Hash8{0xFF, 0, 0, 0, 0, 0, 0, 0x0A}), "0x0A000000000000FF");
}

TEST(HashTextTest, ParseAcceptsBothCasesOfHexDigits) {
  const Hash8 expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // Parsing undoes the text order, so "EF" goes into h[7] and "01" into h[0].
  for (const char* text : {"0xEFCDAB8967452301", "0xefcdab8967452301", "0xEfCdAb8967452301"}) {
    Hash8 h{};
    EXPECT_TRUE(ParseHashText(text, h)) << text;
    EXPECT_EQ(h, expected) << text;
  }
  const Hash8 start = ComputePositionHash(Start());
  Hash8 back{};
  ASSERT_TRUE(ParseHashText(HashToText(start), back));
  EXPECT_EQ(back, start);
}

TEST(HashTextTest, ParseRefusesMalformedText) {
  const Hash8 untouched = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  // Each text here is refused with h left unchanged, even the lengths 17 and 19 whose digits are
  // all valid. So the prefix and length checks must happen before any byte is written.
  const char* const refused[] = {
      "0XEFCDAB8967452301",   // capital X
      "0xEFCDAB896745230",    // 17 characters
      "0xEFCDAB89674523010",  // 19 characters
      "",
      "0x",
      "1xEFCDAB8967452301",
      "00EFCDAB8967452301",
      " 0xEFCDAB896745230",
  };
  for (const char* text : refused) {
    Hash8 h = untouched;
    EXPECT_FALSE(ParseHashText(text, h)) << '"' << text << '"';
    EXPECT_EQ(h, untouched) << '"' << text << '"';
  }
}

// Bytes converted before the fault keep their new values; a high digit is stored before the low
// digit is read.
TEST(HashTextTest, ParseKeepsBytesConvertedBeforeTheFault) {
  struct Case {
    const char* text;
    Hash8 after;
  };
  // Digits fill h[7] downwards. In "0x12345Z", h[5] gets 0x50 because the 5 is stored as the high
  // nibble before Z fails. A space as the first digit stops parsing before anything is stored.
  const Case cases[] = {
      {"0x1234ZZ0000000000", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x34, 0x12}},
      {"0x12345Z0000000000", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x50, 0x34, 0x12}},
      {"0x123456789ABCDEFg", {0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {"0x 123456789ABCDEF", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"0x0G00000000000000", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x00}},
  };
  for (const Case& c : cases) {
    Hash8 h = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_FALSE(ParseHashText(c.text, h)) << c.text;
    EXPECT_EQ(h, c.after) << c.text;
  }
}

}  // namespace
}  // namespace vbm
