// The position on the board and what must always agree with it: its hash, the hash of the
// position before the last move, the game line since the last set-up and the FEN that line starts
// from. Only the operations below change them, so a move made or taken back cannot leave one of
// them behind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chess/hash.h"
#include "chess/moves.h"
#include "chess/position.h"

namespace vbm {

// What taking a move back needs: the state before it, whole. Positions are not validated, and in
// some (a castling right without its rook, an en-passant square with no pawn behind it) a move
// overwrites squares that undoing it could not rebuild.
struct BoardMove {
  MoveUndo undo;  // undo.shownTarget: the target square the game line shows (e1g1 for e1h1)
  Position before;
  Hash8 hashBefore{};
  Hash8 previousHashBefore{};
};

class BoardState {
 public:
  BoardState();  // the standard start position

  const Position& position() const { return position_; }
  const Hash8& hash() const { return hash_; }
  // The hash of the position before the last move; after a set-up, the position's own.
  const Hash8& previousHash() const { return previousHash_; }
  // Coordinate moves since the last set-up, castling as e1g1.
  const std::string& gameLine() const {
    if (!waiting_.empty()) WriteWaitingTexts();
    return line_;
  }
  // The length gameLine() has, without writing the texts that wait.
  std::size_t gameLineLength() const { return line_.size() + waitingLength_; }
  // The FEN of the position the game line starts from, when that is not the standard start
  // position (empty then): the engine must be told that position.
  const std::string& setUpFen() const { return setUpFen_; }

  // A new position: hashed, with an empty game line starting from `setUpFen`.
  void SetUp(const Position& position, std::string setUpFen);
  // Plays the move as given, without any check, and appends its text to the game line; `made`
  // receives what taking it back needs.
  void Make(Move move, BoardMove& made);
  BoardMove Make(Move move) {
    BoardMove made;
    Make(move, made);
    return made;
  }
  // Takes back `move`, the last move made and not taken back.
  void TakeBack(const BoardMove& move);

  // Back with an empty game box: the line is emptied and the position stays.
  void ForgetGameLine();
  // A refused FEN text still names where the engine is told the game line starts.
  void SetSetUpFen(std::string fen) { setUpFen_ = std::move(fen); }

 private:
  // A four-letter move text on a line without outer spaces waits here until something reads the
  // line: a walk makes and takes back millions of moves and reads the line at few of them, and
  // taking a move back drops its waiting text unwritten, exactly as dropping its five characters
  // from the line would. Promotions and lines with outer spaces are written at once, so the line
  // read is always what writing every move at once gives.
  struct WaitingText {
    std::array<char, 4> text{};
    std::uint8_t added = 0;  // characters it adds to the line: 4, or 5 with its space
  };
  void WriteWaitingTexts() const;

  Position position_;
  Hash8 hash_{};
  Hash8 previousHash_{};
  std::string setUpFen_;
  mutable std::string line_;
  mutable std::vector<WaitingText> waiting_;
  mutable std::size_t waitingLength_ = 0;
  // Hashes each position from the one hashed before (the walks hash every position they enter).
  PositionHasher hasher_;
};

}  // namespace vbm
