// Numbers as PGN files write them (evaluations, depths, Elo tags) and the rounding rules of the
// import: to nearest, ties to the even number, then clamped.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vbm {

// An optional "-" or "+", digits, and optionally "." and more digits.
bool IsPgnNumber(std::string_view text);
// The value of such a number; nothing for other text.
std::optional<double> ParsePgnNumber(std::string_view text);

// `v` rounded to nearest (ties to even) and clamped to lo..hi.
std::int64_t RoundClamped(double v, std::int64_t lo, std::int64_t hi);

// num / den (den > 0) rounded to nearest, ties to even, computed exactly.
std::int64_t DivideRounded(std::int64_t num, std::int64_t den);

}  // namespace vbm
