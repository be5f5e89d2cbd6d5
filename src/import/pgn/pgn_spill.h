// Writing a PGN buffer out when it reaches its memory limit, and reading its runs back.
#pragma once

#include <string>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_new_move_insert.h"
#include "import/pgn/pgn_new_moves.h"

namespace vbm {

// Writes the buffer's records in memory (unless `withRecords` is false) and the gathered `moves`
// (when given) as one more run of the buffer, leaving them empty. With `prune` > 0 the records
// and moves of fewer games are left out. When the runs grow too many they are merged into one.
// False with `error` when a file cannot be written (what was to be written is lost then).
bool SpillBuffer(PgnBuffer& buffer, PgnNewMoves* moves, const std::string& optionsText, int prune, std::string& error,
                 bool withRecords = true);

// Writes out what the buffer still holds in memory when it has runs, so that all its records are
// in its runs. False with `error` when a file cannot be written.
bool SpillRest(PgnBuffer& buffer, std::string& error);

// Hands out every record of the buffer, those in memory and those in its runs, in key order (the
// records of equal keys in several runs added); the buffer holds none in memory afterwards. False
// with `error` when a run cannot be written or read.
bool DrainAll(PgnBuffer& buffer, const std::function<void(const PgnPositionRecord&)>& f, std::string& error);

// The new moves of the buffer's runs of one reading, merged, as a stream; a part found damaged
// while read sets `error`.
NewMoveStream RunMoves(const PgnBuffer& buffer, int reading, std::string& error);

}  // namespace vbm
