/*
 * Checks and parses the signed decimal numbers found in PGN movetext, and rounds doubles and
 * integer quotients to nearest with ties to even, clamped where asked.
 */
#include "import/pgn_numbers.h"

#include <charconv>
#include <cmath>

namespace vbm {

// Accepts an optional sign, at least one digit, then optionally a dot followed by at least one
// digit; "1." and ".5" are refused.
bool IsPgnNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digitsStart) return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fractionStart) return false;
  }
  return i == text.size();
}

std::optional<double> ParsePgnNumber(std::string_view text) {
  if (!IsPgnNumber(text)) return std::nullopt;
  // std::from_chars takes a leading minus but not a plus, so the plus is cut off first.
  const std::string_view body = text[0] == '+' ? text.substr(1) : text;
  double v = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::int64_t RoundClamped(double v, std::int64_t lo, std::int64_t hi) {
  if (std::isnan(v)) return lo;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  // Under the default rounding mode nearbyint sends halves to the even neighbour: 2.5 gives 2.
  return static_cast<std::int64_t>(std::nearbyint(v));
}

std::int64_t DivideRounded(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  // Division truncates toward zero, so a negative remainder is moved up to floor division: -7/2
  // gives q=-3, r=-1, then r=1, q=-4, and the tie keeps the even -4.
  if (r < 0) {
    r += den;
    q -= 1;
  }
  // num = q * den + r with 0 <= r < den
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  return q;
}

}  // namespace vbm
