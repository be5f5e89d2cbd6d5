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

// IsPgnNumber and ParsePgnNumber in one pass over the text, for the numbers of every movetext:
// `valid` gets IsPgnNumber(text), the result is ParsePgnNumber(text).
inline std::optional<double> ReadPgnNumber(std::string_view text, bool& valid) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  std::uint64_t digits = 0;
  const std::size_t firstDigit = i;
  for (; i < n && static_cast<unsigned char>(text[i] - '0') <= 9; ++i) {
    digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  std::size_t count = i - firstDigit;
  std::size_t fraction = 0;
  valid = false;
  if (count == 0) return std::nullopt;
  if (i < n && text[i] == '.') {
    const std::size_t point = ++i;
    for (; i < n && static_cast<unsigned char>(text[i] - '0') <= 9; ++i) {
      digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    fraction = i - point;
    if (fraction == 0) return std::nullopt;
    count += fraction;
  }
  if (i != n) return std::nullopt;
  valid = true;
  // The same arithmetic as ParsePgnNumber's, which takes over beyond 15 digits.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (count > 15) return ParsePgnNumber(text);
  const double v = static_cast<double>(digits) / kPowersOfTen[fraction];
  return text[0] == '-' ? -v : v;
}

// `v` rounded to nearest (ties to even) and clamped to lo..hi.
std::int64_t RoundClamped(double v, std::int64_t lo, std::int64_t hi);

// num / den (den > 0) rounded to nearest, ties to even, computed exactly.
std::int64_t DivideRounded(std::int64_t num, std::int64_t den);

}  // namespace vbm
