// The lines of the engine audit's report that name book lines: where the audit started, and one
// line per drop with the line in coordinates (as the game line writes it) and in SAN.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audit/audit_drops.h"
#include "chess/position.h"

namespace vbm {

class RunContext;

// The position the session's game line starts from and the moves of that line, as generated.
struct LineStart {
  Position setUp;
  std::vector<Move> moves;
};
LineStart LineStartOf(const RunContext& run);

// Writes drop lines:
//   "e2e4 e7e5 g1f3 b8c6 f1c4 | 1.e4 e5 2.Nf3 Nc6 3.Bc4 | value -120 | best 3.Bb5 30 | drop 150"
// the line from the start, the move's value, the best move of its position and its value, and the
// difference. Values are as stored (from the point of view of the side making the move). The SAN
// of each move is worked out once, however many reported lines pass through it.
class DropLines {
 public:
  DropLines(const AuditTree& tree, const LineStart& start);
  std::string Text(const AuditDrop& drop);

 private:
  // The SAN of tree move `move`, played in `before`.
  const std::string& San(std::int32_t move, const Position& before);
  // Appends "12." for White's move of ply `ply` (counted from the set-up), "12..." for Black's
  // when asked.
  void AppendNumber(std::string& out, int ply, bool blackToo) const;

  const AuditTree& tree_;
  Position atTree_;  // the position the tree starts from
  int treePly_ = 0;  // moves from the set-up to it
  int firstFullmove_ = 1;
  bool blackFirst_ = false;
  std::string prefixCoordinates_;
  std::string prefixSan_;
  std::vector<std::int32_t> sanOf_;  // per tree move: its place in sans_ + 1, 0 before it is needed
  std::vector<std::string> sans_;
  std::vector<std::int32_t> path_;  // scratch
};

}  // namespace vbm
