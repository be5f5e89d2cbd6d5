// How pieces step on the board: the king's, the knight's and the pawn's steps, the sliding
// pieces' directions, whether a step stays on the board, and how far each ray runs from each
// square. Move generation, legality, reading SAN and the move-key tables all work from these.
//
// A step adds a delta to the square number: +8 is one rank up, +1 one file towards the a-file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chess/types.h"

namespace vbm {

// The king's steps in the order moves are generated; they are the queen's directions too, and a
// direction is named by its index here.
inline constexpr std::array<int, 8> kKingSteps = {-9, -8, -7, -1, 1, 7, 8, 9};
inline constexpr std::array<int, 8> kKnightSteps = {-17, -15, -10, -6, 6, 10, 15, 17};
// The rook's (-8, -1, +1, +8) and the bishop's (-9, -7, +7, +9) directions in generation order.
inline constexpr std::array<int, 4> kRookDirections = {1, 3, 4, 6};
inline constexpr std::array<int, 4> kBishopDirections = {0, 2, 5, 7};
// The directions a pawn of each colour takes in, in generation order: White +7, +9; Black -7,
// -9. Seen from the square taken, a pawn of one colour stands in the other colour's directions.
inline constexpr std::array<std::array<int, 2>, 2> kPawnCaptureDirections = {{{5, 7}, {2, 0}}};

namespace detail {
constexpr bool CanStepByArithmetic(int s, int d) {
  const int r = RowOf(s);
  const int c = ColumnOf(s);
  switch (d) {
    case -17: return c >= 1 && r >= 2;
    case -16: return r >= 2;
    case -15: return c <= 6 && r >= 2;
    case -10: return c >= 2 && r >= 1;
    case -9: return c >= 1 && r >= 1;
    case -8: return r >= 1;
    case -7: return c <= 6 && r >= 1;
    case -6: return c <= 5 && r >= 1;
    case -1: return c >= 1;
    case 1: return c <= 6;
    case 6: return c >= 2 && r <= 6;
    case 7: return c >= 1 && r <= 6;
    case 8: return r <= 6;
    case 9: return c <= 6 && r <= 6;
    case 10: return c <= 5 && r <= 6;
    case 15: return c >= 1 && r <= 5;
    case 16: return r <= 5;
    case 17: return c <= 6 && r <= 5;
    default: return true;
  }
}

// CanStep for every square and every step from -17 to 17, looked up on every move of a game.
inline constexpr auto kCanStep = [] {
  std::array<std::array<bool, 35>, 64> t{};
  for (int s = 0; s < 64; ++s) {
    for (int d = -17; d <= 17; ++d)
      t[static_cast<std::size_t>(s)][static_cast<std::size_t>(d + 17)] = CanStepByArithmetic(s, d);
  }
  return t;
}();
}  // namespace detail

// Whether the step from s by d stays on the board without wrapping round an edge.
inline bool CanStep(int s, int d) {
  if (s < 0 || s > 63 || d < -17 || d > 17) return detail::CanStepByArithmetic(s, d);
  return detail::kCanStep[static_cast<std::size_t>(s)][static_cast<std::size_t>(d + 17)];
}

// From each square: how many steps along each direction (a kKingSteps index) stay on the board,
// and which knight steps do (bit k for kKnightSteps[k]), so that generation walks a ray by
// counting down instead of testing every step; and the same as square sets (bit s for square s),
// so that a test of attacks finds the first piece on a line with one bit scan.
struct StepTables {
  std::array<std::array<std::uint8_t, 8>, 64> rayLength{};
  std::array<std::uint8_t, 64> knightSteps{};
  std::array<std::array<std::uint64_t, 8>, 64> ray{};  // the square itself not included
  std::array<std::uint64_t, 64> knightTargets{};
};

inline constexpr StepTables kSteps = [] {
  StepTables t;
  for (std::size_t s = 0; s < 64; ++s) {
    for (std::size_t k = 0; k < 8; ++k) {
      int length = 0;
      for (int c = static_cast<int>(s); detail::CanStepByArithmetic(c, kKingSteps[k]);) {
        c += kKingSteps[k];
        t.ray[s][k] |= std::uint64_t{1} << c;
        ++length;
      }
      t.rayLength[s][k] = static_cast<std::uint8_t>(length);
      if (detail::CanStepByArithmetic(static_cast<int>(s), kKnightSteps[k])) {
        t.knightSteps[s] = static_cast<std::uint8_t>(t.knightSteps[s] | 1u << k);
        t.knightTargets[s] |= std::uint64_t{1} << (static_cast<int>(s) + kKnightSteps[k]);
      }
    }
  }
  return t;
}();

// How many steps from s along direction k stay on the board.
inline int RayLength(int s, int k) { return kSteps.rayLength[s][k]; }
// Whether the step from s in direction k stays on the board: a king's step, a pawn's capture.
inline bool HasStep(int s, int k) { return RayLength(s, k) > 0; }
inline bool HasKnightStep(int s, int k) { return (kSteps.knightSteps[s] >> k & 1u) != 0; }

}  // namespace vbm
