// The lines of the engine audit's report that name book lines: where the audit started, and one
// line per drop with the line in coordinates (as the game line writes it) and in SAN.
#pragma once

#include <string>
#include <vector>

#include "analysis/audit_drops.h"
#include "chess/position.h"

namespace vbm {

class Session;

// The position the session's game line starts from and the moves of that line, as generated.
struct LineStart {
  Position setUp;
  std::vector<Move> moves;
};
LineStart LineStartOf(const Session& session);

// "e2e4 e7e5 g1f3 b8c6 f1c4 | 1.e4 e5 2.Nf3 Nc6 3.Bc4 | value -120 | best 3.Bb5 30 | drop 150":
// the line from the start, the move's value, the best move of its position and its value, and the
// difference. Values are as stored (from the point of view of the side making the move).
std::string DropLineText(const AuditTree& tree, const AuditDrop& drop, const LineStart& start);

}  // namespace vbm
