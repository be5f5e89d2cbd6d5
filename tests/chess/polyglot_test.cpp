// The Polyglot key against the worked examples published with the format, the move and entry
// codec, and the legality check that guards moves read from such books.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "chess/legality.h"
#include "chess/polyglot.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;
using test::PositionAfter;

struct KeyCase {
  const char* line;  // the moves from the start position that reach the FEN
  const char* fen;
  std::uint64_t key;
};

// The example positions of the format's description, with their keys.
const KeyCase kDocumentExamples[] = {
    {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
    {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
    {"e2e4 d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
    {"e2e4 d7d5 e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
    {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
     0x00fdd303c946bdd9ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
     0x3c8123ea7b067637ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     0x5c3f9b829b279560ULL},
};

TEST(PolyglotKeyTest, DocumentExamplesFromFenAndFromPlayedMoves) {
  for (const KeyCase& c : kDocumentExamples) {
    EXPECT_EQ(PolyglotKey(FromFen(c.fen)), c.key) << c.fen;
    // The same position reached by playing the moves: castling rights and en-passant squares as
    // the move code leaves them must give the same key.
    EXPECT_EQ(PolyglotKey(PositionAfter(c.line)), c.key) << c.line;
  }
}

TEST(PolyglotKeyTest, EnPassantCountsOnlyWithAPawnOfTheSideToMoveBeside) {
  // After e2e4 no black pawn stands on d4 or f4: the e3 square adds nothing.
  EXPECT_EQ(PolyglotKey(FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1")),
            PolyglotKey(FromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1")));
  // A white pawn beside the pushed black pawn counts; a black one does not.
  const Position with = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Position without = FromFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(PolyglotKey(with) ^ PolyglotKey(without), kPolyglotRandom[772 + 3]);
  EXPECT_EQ(PolyglotKey(FromFen("4k3/8/8/2ppp3/8/8/8/4K3 w - d6 0 1")),
            PolyglotKey(FromFen("4k3/8/8/2ppp3/8/8/8/4K3 w - - 0 1")));
  // A pawn on the h-file does not see one on the a-file across the board edge.
  EXPECT_EQ(PolyglotKey(FromFen("4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1")),
            PolyglotKey(FromFen("4k3/8/8/p6P/8/8/8/4K3 w - - 0 1")));
}

TEST(PolyglotMoveTest, EncodesSquaresPromotionsAndCastlingAsTheFormatDoes) {
  struct Case {
    Move move;
    std::uint16_t word;
  };
  const Case cases[] = {
      {{11, 27, 0}, 4 | 3 << 3 | 4 << 6 | 1 << 9},            // e2e4
      {{kE1, kH1, 0}, 7 | 4 << 6},                            // white short castling, king takes rook
      {{kE8, kA8, 0}, 0 | 7 << 3 | 4 << 6 | 7 << 9},          // black long castling
      {{51, 59, 1}, 4 | 7 << 3 | 4 << 6 | 6 << 9 | 4 << 12},  // e7e8q: queen is 4
      {{51, 59, 4}, 4 | 7 << 3 | 4 << 6 | 6 << 9 | 1 << 12},  // e7e8n: knight is 1
      {{8, 0, 2}, 7 | 0 << 3 | 7 << 6 | 1 << 9 | 3 << 12},    // h2h1r: rook is 3
      {{kA1, kH8, 0}, 7 | 7 << 3},                            // a1h8: corner to corner
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePolyglotMove(c.move), c.word) << MoveText(c.move);
    const std::optional<Move> back = DecodePolyglotMove(c.word);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.move) << MoveText(c.move);
  }
  for (std::uint16_t bad : {std::uint16_t(5 << 12), std::uint16_t(7 << 12 | 796), std::uint16_t(0x8000 | 796)}) {
    EXPECT_FALSE(DecodePolyglotMove(bad).has_value()) << bad;
  }
}

TEST(PolyglotEntryTest, SixteenBigEndianBytes) {
  const PolyglotEntry e{0x0123456789ABCDEFULL, 0x031C, 0xBEEF, 0xCAFEF00DU};
  std::array<std::uint8_t, kPolyglotEntryBytes> bytes{};
  EncodePolyglotEntry(e, bytes.data());
  const std::array<std::uint8_t, 16> expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                 0x03, 0x1C, 0xBE, 0xEF, 0xCA, 0xFE, 0xF0, 0x0D};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodePolyglotEntry(bytes.data()), e);
}

TEST(LegalityTest, PinsChecksCastlingAndEnPassant) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
    bool legal;
  };
  const Case cases[] = {
      {"a pinned knight may not move", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", false},
      {"the king may not step into check", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", false},
      {"the king may take an unprotected checker", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", true},
      {"a move that leaves the king in check", "4k3/4r3/8/8/8/8/8/R3K3 w Q - 0 1", "a1a2", false},
      {"castling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", true},
      {"castling out of check", "4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", "e1h1", false},
      {"castling through an attacked square", "4k3/5r2/8/8/8/8/8/4K2R w K - 0 1", "e1h1", false},
      {"castling onto an attacked square", "4k3/6r1/8/8/8/8/8/4K2R w K - 0 1", "e1h1", false},
      {"long castling past an attacked b1", "4k3/1r6/8/8/8/8/8/R3K3 w Q - 0 1", "e1a1", true},
      {"en passant that opens the rank to the king", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", false},
      {"en passant", "8/8/8/K2pP3/8/8/8/7k w - d6 0 1", "e5d6", true},
      {"not a move of the position", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e3", false},
      {"a black piece pinned against its king", "4k3/4n3/8/8/8/8/8/4RK2 b - - 0 1", "e7c6", false},
      {"a position without a king of the side to move", "4k3/8/8/8/8/8/8/R7 w - - 0 1", "a1a8", true},
  };
  for (const Case& c : cases) {
    const std::string text = c.move;
    const Move m{static_cast<Square>(SquareFromText(text.substr(0, 2))),
                 static_cast<Square>(SquareFromText(text.substr(2, 2))), 0};
    EXPECT_EQ(IsLegalMove(FromFen(c.fen), m), c.legal) << c.name;
  }
}

}  // namespace
}  // namespace vbm
