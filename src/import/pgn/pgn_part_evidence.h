// The 16 bytes at the end of every part record that carry a position's Elo and year statistics:
// the Elo sum (8), the number of Elos in it (4), the latest year (2) and 2 zero bytes, all
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/pgn/pgn_buffer.h"

namespace vbm {

inline constexpr std::size_t kPartEvidenceBytes = 16;

inline void EncodePartEvidence(const PgnStatistics& s, std::uint8_t* p) {
  const auto sum = static_cast<std::uint64_t>(s.eloSum);
  for (int b = 0; b < 8; ++b) p[b] = static_cast<std::uint8_t>(sum >> (8 * b));
  const auto count = static_cast<std::uint32_t>(s.eloCount);
  for (int b = 0; b < 4; ++b) p[8 + b] = static_cast<std::uint8_t>(count >> (8 * b));
  p[12] = static_cast<std::uint8_t>(s.latestYear);
  p[13] = static_cast<std::uint8_t>(s.latestYear >> 8);
  p[14] = p[15] = 0;
}

inline void DecodePartEvidence(const std::uint8_t* p, PgnStatistics& s) {
  std::uint64_t sum = 0;
  for (int b = 0; b < 8; ++b) sum |= static_cast<std::uint64_t>(p[b]) << (8 * b);
  std::uint32_t count = 0;
  for (int b = 0; b < 4; ++b) count |= static_cast<std::uint32_t>(p[8 + b]) << (8 * b);
  s.eloSum = static_cast<std::int64_t>(sum);
  s.eloCount = static_cast<std::int32_t>(count);
  s.latestYear = static_cast<std::uint16_t>(p[12] | (p[13] << 8));
}

}  // namespace vbm
