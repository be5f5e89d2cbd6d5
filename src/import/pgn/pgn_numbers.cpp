#include "import/pgn/pgn_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vbm {

namespace {

// The form of a PGN number (an optional sign, digits, optionally "." and more digits), with its
// digits gathered on the way; the whole number is only used while it has few enough to be exact.
struct NumberScan {
  bool valid = false;
  std::uint64_t digits = 0;  // all digits as one whole number
  int count = 0;             // digits in all
  int fraction = 0;          // digits after the point
};

NumberScan ScanNumber(std::string_view text) {
  NumberScan n;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const auto digitRun = [&] {
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++n.count) {
      n.digits = n.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return static_cast<int>(i - start);
  };
  if (digitRun() == 0) return n;
  if (i < text.size() && text[i] == '.') {
    ++i;
    n.fraction = digitRun();
    if (n.fraction == 0) return n;
  }
  n.valid = i == text.size();
  return n;
}

}  // namespace

bool IsPgnNumber(std::string_view text) { return ScanNumber(text).valid; }

std::optional<double> ParsePgnNumber(std::string_view text) {
  const NumberScan n = ScanNumber(text);
  if (!n.valid) return std::nullopt;
  // Up to 15 digits, the form of every evaluation and depth: the digits as a whole number and the
  // power of ten are both exact doubles, and one correctly rounded division gives the nearest
  // double to the decimal, which is what from_chars gives too.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (n.count <= 15) {
    const double v = static_cast<double>(n.digits) / kPowersOfTen[n.fraction];
    return text[0] == '-' ? -v : v;
  }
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
  return static_cast<std::int64_t>(std::nearbyint(v));
}

std::int64_t DivideRounded(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  std::int64_t r = num % den;
  if (r < 0) {
    r += den;
    q -= 1;
  }
  // num = q * den + r with 0 <= r < den
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) q += 1;
  return q;
}

}  // namespace vbm
