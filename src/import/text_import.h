// Book > Import > Algebraic: lines of coordinate moves from a text file into the book.
//
// Each line is one line of play from the standard initial position ("e2e4 e7e5 g1f3"); a ";"
// starts a comment line. A "-" after a move marks its entry Never and Tournament Never and also
// separates it from a following move ("a7a6-b5b4"). Castling may be written with the king's real
// target (e1g1). Pieces that cannot be read as a move (shorter than four characters, or squares
// outside a1..h8) are skipped; the rest of the line is played on. A move that is not one of its
// position's moves (an empty source square, a piece that cannot move so, a pawn reaching the last
// rank without a promotion letter) is not played, nor is the rest of its line; the import counts
// them and names the count in one message at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/binary_import.h"

namespace vbm {

class RunContext;
class Session;

// The menu command: asks for the path, imports the file, ends at the standard start position and
// reports its summary.
void ImportAlgebraic(Session& session);

// The same for a given path, without the prompt (kDone, kNoFile or kInterrupted).
ImportOutcome ImportAlgebraicFile(RunContext& context, const std::string& path, ImportCounts* counts = nullptr);
// The same on the session's run context.
ImportOutcome ImportAlgebraicFile(Session& session, const std::string& path, ImportCounts* counts = nullptr);

// Plays and stores one move line from the standard initial position; returns the number of its
// moves that could not be played. New moves that a full book cannot take are played without
// storing and counted in `unstored`.
// With counts, also counts the moves stored and the pieces that name no move.
int ImportAlgebraicLine(RunContext& run, std::string_view line, std::int64_t& unstored, ImportCounts* counts = nullptr);

}  // namespace vbm
