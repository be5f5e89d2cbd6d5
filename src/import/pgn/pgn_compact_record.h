// The statistics of a position reached by a few games, in 32 bytes instead of PgnStatistics' 64.
//
// In a file that repeats its positions nearly every position is reached by several games, and
// most of those by fewer than 256: their counts fit a byte each and their Elo expectation sum
// (below 1 a game) the low 9 of its 12 bytes. Sums stay exact: the bytes are those of the full
// sums, and a record whose numbers do not fit stays a full PgnStatistics instead.
#pragma once

#include <cstdint>

#include "import/pgn/exact_sum.h"

namespace vbm {

struct PgnStatistics;

struct CompactStatistics {
  std::uint8_t valueSum[ValueSum::kBytes];  // the whole sum, as ValueSum::Write gives it
  std::uint8_t expectedScoreSum[9];         // the low bytes; the others are 0
  std::uint8_t resultCounts[4];
  std::uint8_t valueCount;
  std::uint8_t eloCount;
  std::uint8_t latestYear[2];
  std::uint8_t eloSum[3];
};
static_assert(sizeof(CompactStatistics) == 32);

// `s` in compact form, or false when a number does not fit it (or `s` keeps a search depth,
// whose deep evaluations only full records keep).
bool Compact(const PgnStatistics& s, CompactStatistics& out);
PgnStatistics Expanded(const CompactStatistics& c);

}  // namespace vbm
