/*
 * Converts a position's statistics to and from the 32-byte compact form. Compact checks that every
 * number fits and then writes each one out low byte first. Expanded reads the same bytes back into
 * full statistics, filling the expected score's high bytes with zero.
 */
#include "import/pgn/pgn_compact_record.h"

#include <cstring>

#include "import/pgn/pgn_buffer.h"

namespace vbm {

namespace {

constexpr std::int32_t kMostCount = 255;
constexpr std::int64_t kMostEloSum = (std::int64_t{1} << 24) - 1;

bool FitsByte(std::int32_t n) { return n >= 0 && n <= kMostCount; }

}  // namespace

bool Compact(const PgnStatistics& s, CompactStatistics& out) {
  // All checks come before anything is written, so `out` is untouched when this returns false.
  // Negative values fail because the bytes are unsigned. A record with a search depth stays full,
  // since its deep evaluations live only beside full records.
  if (s.searchDepth != 0 || !FitsByte(s.valueCount) || !FitsByte(s.eloCount) || s.eloSum < 0 ||
      s.eloSum > kMostEloSum) {
    return false;
  }
  for (const std::int32_t c : s.resultCounts) {
    if (!FitsByte(c)) return false;
  }
  std::uint8_t score[ScoreSum::kBytes];
  s.expectedScoreSum.Write(score);
  // The score sum is written whole, and then any non-zero byte past the nine kept ones means it
  // does not fit.
  for (std::size_t i = sizeof out.expectedScoreSum; i < sizeof score; ++i) {
    if (score[i] != 0) return false;
  }
  std::memcpy(out.expectedScoreSum, score, sizeof out.expectedScoreSum);
  s.valueSum.Write(out.valueSum);
  for (std::size_t i = 0; i < 4; ++i) out.resultCounts[i] = static_cast<std::uint8_t>(s.resultCounts[i]);
  out.valueCount = static_cast<std::uint8_t>(s.valueCount);
  out.eloCount = static_cast<std::uint8_t>(s.eloCount);
  out.latestYear[0] = static_cast<std::uint8_t>(s.latestYear);
  out.latestYear[1] = static_cast<std::uint8_t>(s.latestYear >> 8);
  for (int i = 0; i < 3; ++i) out.eloSum[i] = static_cast<std::uint8_t>(s.eloSum >> (8 * i));
  return true;
}

PgnStatistics Expanded(const CompactStatistics& c) {
  PgnStatistics s;
  // The bytes beyond the nine kept start at zero, which is what Compact required of them.
  std::uint8_t score[ScoreSum::kBytes] = {};
  std::memcpy(score, c.expectedScoreSum, sizeof c.expectedScoreSum);
  s.expectedScoreSum = ScoreSum::Read(score);
  s.valueSum = ValueSum::Read(c.valueSum);
  for (std::size_t i = 0; i < 4; ++i) s.resultCounts[i] = c.resultCounts[i];
  s.valueCount = c.valueCount;
  s.eloCount = c.eloCount;
  s.latestYear = static_cast<std::uint16_t>(c.latestYear[0] | (c.latestYear[1] << 8));
  // Rebuilds the 24-bit sum from the three bytes that Compact wrote, lowest first.
  s.eloSum = c.eloSum[0] | (c.eloSum[1] << 8) | (std::int64_t{c.eloSum[2]} << 16);
  return s;
}

}  // namespace vbm
