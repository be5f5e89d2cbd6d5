// Legal move counts (perft): the legal move list (the pseudo-legal generation filtered by the
// legality code), made and taken back, must reach exactly the move tree of the rules of chess. Any fault in the step
// tables, castling, en passant, promotions, pins or taking a move back changes a count.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "support/position_helpers.h"

namespace vbm {
namespace {

// The leaves of the legal move tree `depth` plies below `pos`, made and taken back in place.
std::uint64_t Perft(Position& pos, int depth) {
  MoveList list;
  GenerateLegalMoves(pos, list);
  if (depth == 1) return static_cast<std::uint64_t>(list.moveCount);
  std::uint64_t leaves = 0;
  for (int i = 0; i < list.moveCount; ++i) {
    const Move move = list[i].move();
    const MoveUndo undo = ApplyMove(pos, move);
    leaves += Perft(pos, depth - 1);
    UndoMove(pos, undo);
  }
  return leaves;
}

// The count below each legal first move ("e1h1: 1234" lines, castling as stored), to find the
// move whose subtree went wrong.
std::string Divide(Position pos, int depth) {
  std::ostringstream out;
  MoveList list;
  GenerateLegalMoves(pos, list);
  for (int i = 0; i < list.moveCount; ++i) {
    const MoveUndo undo = ApplyMove(pos, list[i].move());
    out << MoveText(list[i].move()) << ": " << (depth > 1 ? Perft(pos, depth - 1) : 1) << "\n";
    UndoMove(pos, undo);
  }
  return out.str();
}

TEST(PerftTest, LegalMoveCountsOfTheStandardPositions) {
  struct Case {
    const char* what;
    const char* fen;
    int depth;
    std::uint64_t leaves;
  };
  // The counts were taken once from Debian's Stockfish 15.1 (/usr/games/stockfish), which prints
  // them after the UCI commands "position fen FEN" and "go perft DEPTH".
  const Case cases[] = {
      {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
      {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
      {"rook and pawns, en-passant pins", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
      {"promotions, castling out of reach", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4,
       422333},
      {"the same, colours swapped", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
      {"promotion with capture, knight on f2", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
      {"middle game", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
      {"castling through attacked d1 and f1", "3rkr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", 3, 9069},
      {"castling queen side past an attacked b1", "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 3, 9198},
      {"no castling out of check", "4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", 4, 21253},
      {"castling under two queens", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 3, 50509},
      {"en passant pinned along the rank", "7k/8/8/K2pP2r/8/8/8/8 w - d6 0 1", 5, 55125},
      {"en passant pinned along the diagonal", "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", 5, 62297},
      {"en passant after a double push, king on the rank", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 4, 10138},
      {"en passant that gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4, 13931},
      {"promotions on both sides, captures onto the last rank", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 9483},
      {"promotion out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 4, 19174},
      {"under-promotion", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 5, 38983},
      {"stalemate traps", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 5, 382},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    const Position start = test::FromFen(c.fen);
    Position pos = start;
    const std::uint64_t leaves = Perft(pos, c.depth);
    EXPECT_EQ(leaves, c.leaves) << "depth " << c.depth << ", below each first move:\n" << Divide(start, c.depth);
    EXPECT_EQ(pos, start) << "every move taken back";
  }
}

}  // namespace
}  // namespace vbm
