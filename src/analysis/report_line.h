// A line of the analysis window played on the board: double-clicking a reported line (an audit's
// drop, a Find Comment hit, a MiniMax jump) sets up the line it names.
#pragma once

#include <string>
#include <string_view>

namespace vbm {

class Session;

// The leading words of a report line that read as coordinate moves, as a game line: "e2e4 e7e5 |
// 1.e4 e5 | value -40" gives "e2e4 e7e5". Empty when the line starts with no move.
std::string ReportedGameLine(std::string_view reportLine);

// Plays the moves the report line starts with from the position the game line starts from (the
// initial position, or the position last set up from a FEN), as Apply plays a typed line: every
// move is stored. False when the line names no move, or (after "Invalid Gameline!") when the moves
// cannot be played there.
bool PlayReportedLine(Session& session, std::string_view reportLine);

}  // namespace vbm
