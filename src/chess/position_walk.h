// A depth-first walk over positions from the standard start position, without recursion: the
// positions still to visit wait on a stack on the heap, so a line of any length costs memory,
// not machine stack. What a position leads to is the caller's choice.
#pragma once

#include <vector>

#include "chess/moves.h"
#include "chess/position.h"

namespace vbm {

class PositionWalk {
 public:
  PositionWalk() {
    Position start;
    start.SetStartPosition();
    pending_.push_back(start);
  }

  // Takes the next position to visit; false when none is left.
  bool Next(Position& pos) {
    if (pending_.empty()) return false;
    pos = pending_.back();
    pending_.pop_back();
    return true;
  }

  // Adds the position that `move` leads to from `pos`.
  void PushAfter(const Position& pos, const Move& move) {
    pending_.push_back(pos);
    ApplyMove(pending_.back(), move);
  }

 private:
  std::vector<Position> pending_;
};

}  // namespace vbm
