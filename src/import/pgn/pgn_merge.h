// PGN merge, the second step of a PGN import: a walk over the book from the start position that
// updates the value, flags and weight of every move whose resulting position has statistics in
// the PgnBuffer, then scales each position's new weights against its old ones.
#pragma once

#include <cstdint>
#include <string>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_read_options.h"

namespace vbm {

class RunContext;
class Session;

// How a merged move's raw weight is worked out (the items of the window's list, in order).
enum class PgnWeightMode {
  kWinsAndDraws,   // the games won by the side that moved, and the draws
  kEloPerformance  // the average result against the Elo expectation
};

// Whose new moves get weight 0 (the items of the window's list, in order).
enum class PgnDisableColour { kNone, kBlack, kWhite };

// The moves the chosen flags are set on (the items of the window's list, in order).
enum class PgnFlagScope { kNewMoves, kAllMoves };

struct PgnMergeOptions {
  bool useWeights = false;  // off: new moves get weight 1, old weights stay
  PgnWeightMode weightMode = PgnWeightMode::kWinsAndDraws;
  bool useValues = false;
  int valueRelevance = 0;   // 0..100: share of the old value in the blend
  int weightRelevance = 0;  // 0..100: share of the old weight in the blend
  int minOccurrence = 1;    // 1..1000 games through the position before anything is merged
  PgnDisableColour disableColour = PgnDisableColour::kNone;
  bool setFlags = false;
  PgnFlagScope flagScope = PgnFlagScope::kNewMoves;
  std::uint8_t chosenFlags = 0;  // flags-byte bits 1, 2, 4, 8, 16
  bool editManual = false;       // off: entries carrying P, TP, N, TN or F are left as they are
};

struct PgnMergeReport {
  bool ran = false;
  bool cancelled = false;      // stopped by the user during the walk
  std::int64_t processed = 0;  // book moves met whose position has a record (transpositions count again)
  std::int64_t positions = 0;  // positions of the buffer, those of its runs included
  std::string error;           // a run of the buffer could not be read: nothing was merged (shown too)
};

// Sets up the start position and runs the merge as a visitor of the book walk. A buffer with runs
// has what it holds in memory written out too; a first walk then notes the positions the merge
// needs, so that only theirs are read back. Progress is step 2.
PgnMergeReport MergePgnBuffer(RunContext& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                              const PgnProgress& progress = {});
// The same on the session's run context (import_commands.cpp).
PgnMergeReport MergePgnBuffer(Session& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                              const PgnProgress& progress = {});

}  // namespace vbm
