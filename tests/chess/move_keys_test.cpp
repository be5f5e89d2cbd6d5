// Finding the moves behind book keys must give exactly what generating every move and keeping
// those whose key bytes are wanted gives: same moves, same order, duplicates of one key included.
#include "chess/move_keys.h"

#include <gtest/gtest.h>

#include <random>

#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

using test::FromFen;

std::vector<std::uint16_t> ByFullGeneration(const Position& pos, const std::vector<std::uint16_t>& keys) {
  MoveList list;
  GenerateMoves(pos, list);
  std::vector<std::uint16_t> out;
  for (int i = 0; i < list.moveCount; ++i) {
    const std::uint16_t w = list[i].word();
    if (std::find(keys.begin(), keys.end(), MoveKeyBytes(pos, w)) != keys.end()) out.push_back(w);
  }
  return out;
}

TEST(MoveKeyBytesTest, AreTheFirstTwoMoveHashBytes) {
  const Position start = FromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(MoveKeyBytes(start, MoveWord(11, 27, 0)), 0x63DA);  // e2e4, as its book key holds it
}

// Random games from ordinary and odd set-ups (promotions, castling, en passant, a queen frame whose
// list overflows, piece codes beyond the twelve); at every position the keys asked are those of
// some of its moves, a key no move has, and random keys.
TEST(MovesWithKeyBytesTest, AgreeWithFilteringTheFullGeneration) {
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/1P4P1/8/3pP3/8/8/1p4p1/4K3 w KQkq d6 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
      "QQQQQQQQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQQ w - - 0 1",
  };
  std::mt19937 rng(9);
  std::vector<std::uint16_t> got;
  int nonEmpty = 0;
  for (int round = 0; round < 40; ++round) {
    for (const char* fen : fens) {
      Position pos = FromFen(fen);
      if (round % 5 == 4) pos.board[20 + round % 7] = static_cast<PieceCode>(12 + round % 3);  // odd codes
      for (int ply = 0; ply < 60; ++ply) {
        MoveList list;
        GenerateMoves(pos, list);
        if (list.moveCount == 0) break;
        std::vector<std::uint16_t> keys;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) {
          keys.push_back(
              MoveKeyBytes(pos, list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].word()));
        }
        keys.push_back(static_cast<std::uint16_t>(rng()));
        const std::vector<std::uint16_t> expected = ByFullGeneration(pos, keys);
        MovesWithKeyBytes(pos, keys, got);
        ASSERT_EQ(got, expected) << fen << " round " << round << " ply " << ply;
        nonEmpty += !expected.empty();
        ApplyMove(pos, list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move());
      }
    }
  }
  EXPECT_GT(nonEmpty, 1000);
  MovesWithKeyBytes(FromFen(fens[0]), {}, got);
  EXPECT_TRUE(got.empty());
}

// Random boards of any pieces, rights and en-passant squares, asked for the keys of many of their
// moves at once (several moves of one piece among them) and for every key a board's moves have.
TEST(MovesWithKeyBytesTest, AgreeOnRandomBoardsWithManyKeys) {
  std::mt19937 rng(23);
  std::vector<std::uint16_t> got;
  for (int round = 0; round < 4000; ++round) {
    Position pos;
    const int pieces = 2 + static_cast<int>(rng() % 24);
    for (int i = 0; i < pieces; ++i) pos.board[rng() % 64] = static_cast<PieceCode>(rng() % 12);
    pos.sideToMove = rng() % 2 == 0 ? kWhite : kBlack;
    pos.castlingRights = static_cast<std::uint8_t>(rng() % 16);
    pos.epSquare = rng() % 3 == 0 ? static_cast<Square>(rng() % 64) : kNoSquare;
    MoveList list;
    GenerateMoves(pos, list);
    if (list.moveCount == 0) continue;
    std::vector<std::uint16_t> keys;
    const int wanted = round % 10 == 0 ? list.moveCount : 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < wanted; ++k) {
      const int i = round % 10 == 0 ? k : static_cast<int>(rng() % static_cast<unsigned>(list.moveCount));
      keys.push_back(MoveKeyBytes(pos, list[i].word()));
    }
    MovesWithKeyBytes(pos, keys, got);
    ASSERT_EQ(got, ByFullGeneration(pos, keys)) << ToFen(pos);
  }
}

}  // namespace
}  // namespace vbm
