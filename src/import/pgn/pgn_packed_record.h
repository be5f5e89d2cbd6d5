// The 64 bits that stand beside a position's key in the PGN buffer's table.
//
// Most positions of a large collection are reached by a single game, so such a position keeps
// its whole record in these bits: the game's result, the Elo difference its expectation comes
// from, the deepest search seen and at most one evaluation, held as the decimal it was read as.
// A position seen again (or with a second evaluation, or one these bits cannot hold) moves to a
// record of its own, and the bits then name that record: a compact one while its numbers fit
// (pgn_compact_record.h), else a full one.
//
//   bit 0       in use
//   bit 1       a record of its own: bits 32-63 are its index
//   bit 2       (with bit 1) the record is compact
//   bits 2-3    result (GameResult)
//   bits 4-20   Elo difference (opponent - mover) + 65535
//   bits 21-28  deepest search depth
//   bit 29      an evaluation is held
//   bit 30      the evaluation is negative
//   bits 31-32  its decimal places (0-3)
//   bits 33-63  its digits without the point
//
// Without an evaluation, bits 33-63 hold what the game adds to the statistics kept beside the
// book instead (an evaluation for such a record moves it to a full record):
//   bits 33-45  the mover's Elo, 0 when no tag gave it
//   bits 46-57  the game's year, 0 when unknown
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace vbm::packed {

inline constexpr std::uint64_t kInUse = 1;
inline constexpr std::uint64_t kFull = 2;
inline constexpr std::uint64_t kCompact = 4;
inline constexpr int kMaxEloDifference = 65535;

inline constexpr double kPowersOfTen[4] = {1, 10, 100, 1000};

inline bool IsFull(std::uint64_t p) { return (p & kFull) != 0; }
inline std::uint32_t FullIndex(std::uint64_t p) { return static_cast<std::uint32_t>(p >> 32); }
inline std::uint64_t Full(std::uint32_t index) { return kInUse | kFull | (static_cast<std::uint64_t>(index) << 32); }
inline bool IsCompact(std::uint64_t p) { return (p & (kFull | kCompact)) == (kFull | kCompact); }
inline bool IsWide(std::uint64_t p) { return (p & (kFull | kCompact)) == kFull; }
inline std::uint64_t Compact(std::uint32_t index) { return Full(index) | kCompact; }

// One game with `result` whose mover stood `eloDifference` (-65535..65535) below the opponent.
inline std::uint64_t Single(int result, int eloDifference) {
  return kInUse | (static_cast<std::uint64_t>(result & 3) << 2) |
         (static_cast<std::uint64_t>(eloDifference + kMaxEloDifference) << 4);
}
inline int Result(std::uint64_t p) { return static_cast<int>((p >> 2) & 3); }
inline int EloDifference(std::uint64_t p) { return static_cast<int>((p >> 4) & 0x1FFFF) - kMaxEloDifference; }

inline std::uint8_t Depth(std::uint64_t p) { return static_cast<std::uint8_t>(p >> 21); }
inline std::uint64_t WithDepth(std::uint64_t p, std::uint8_t depth) {
  return (p & ~(std::uint64_t{0xFF} << 21)) | (static_cast<std::uint64_t>(depth) << 21);
}

inline bool HasEvaluation(std::uint64_t p) { return ((p >> 29) & 1) != 0; }
inline double Evaluation(std::uint64_t p) {
  const double v = static_cast<double>(p >> 33) / kPowersOfTen[(p >> 31) & 3];
  return ((p >> 30) & 1) != 0 ? -v : v;
}
inline std::uint64_t WithoutEvaluation(std::uint64_t p) { return p & ((std::uint64_t{1} << 29) - 1); }

// `p` holding the evaluation `pawns`, or nothing when no decimal of up to 3 places and 31 bits of
// digits gives back exactly this double (as the PGN reader makes it: digits / 10^places).
inline std::optional<std::uint64_t> WithEvaluation(std::uint64_t p, double pawns) {
  const double magnitude = std::fabs(pawns);
  if (!(magnitude < 2147483648.0)) return std::nullopt;
  for (std::uint64_t places = 0; places < 4; ++places) {
    const double digits = std::nearbyint(magnitude * kPowersOfTen[places]);
    if (digits >= 2147483648.0 || digits / kPowersOfTen[places] != magnitude) continue;
    const std::uint64_t negative = std::signbit(pawns) && magnitude != 0 ? 1 : 0;
    return WithoutEvaluation(p) | (std::uint64_t{1} << 29) | (negative << 30) | (places << 31) |
           (static_cast<std::uint64_t>(digits) << 33);
  }
  return std::nullopt;
}

// The game's evidence beside a record without an evaluation; `moverElo` and `year` are 0 when
// unknown. Nothing when they do not fit the bits.
inline constexpr int kMostPackedElo = (1 << 13) - 1;
inline constexpr int kMostPackedYear = (1 << 12) - 1;
inline std::optional<std::uint64_t> WithEvidence(std::uint64_t p, int moverElo, int year) {
  if (moverElo < 0 || moverElo > kMostPackedElo || year < 0 || year > kMostPackedYear) return std::nullopt;
  return p | (static_cast<std::uint64_t>(moverElo) << 33) | (static_cast<std::uint64_t>(year) << 46);
}
inline bool HasEvidence(std::uint64_t p) { return !HasEvaluation(p) && (p >> 33) != 0; }
inline int MoverElo(std::uint64_t p) { return HasEvaluation(p) ? 0 : static_cast<int>((p >> 33) & kMostPackedElo); }
inline int Year(std::uint64_t p) { return HasEvaluation(p) ? 0 : static_cast<int>((p >> 46) & kMostPackedYear); }

}  // namespace vbm::packed
