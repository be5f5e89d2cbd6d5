// A sum of doubles kept exactly, so that the same numbers give the same total in any order and
// however they are split and added up again: a buffer written out in several runs, or parts of a
// file read on other machines, must come to the sums one reading of everything gives.
//
// The total is a whole number of steps held in 96 bits, kStepsPerUnit steps to the unit. Each
// number added is first rounded to the nearest step (ties to even) and is exact from there on.
// value() gives the total in units, as the double nearest to it. Totals beyond the 96 bits stop
// at the largest of their sign.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vbm {

template <class Steps>
class ExactSum {
 public:
  static constexpr std::size_t kBytes = 12;

  ExactSum() = default;
  static ExactSum Of(double v) {
    ExactSum s;
    s.Add(v);
    return s;
  }

  void Add(double v) { Store(Load() + StepsOf(v)); }
  void Subtract(double v) { Store(Load() - StepsOf(v)); }
  void Add(const ExactSum& other) { Store(Load() + other.Load()); }
  void Subtract(const ExactSum& other) { Store(Load() - other.Load()); }

  // The total as the nearest double (ties to even).
  double value() const;
  bool isZero() const { return words_[0] == 0 && words_[1] == 0 && words_[2] == 0; }

  // The 12 bytes of the total, little-endian two's complement, as files hold it.
  void Write(std::uint8_t* out) const {
    for (int w = 0; w < 3; ++w) {
      for (int b = 0; b < 4; ++b) out[4 * w + b] = static_cast<std::uint8_t>(words_[w] >> (8 * b));
    }
  }
  static ExactSum Read(const std::uint8_t* in) {
    ExactSum s;
    for (int w = 0; w < 3; ++w) {
      for (int b = 0; b < 4; ++b) s.words_[w] |= static_cast<std::uint32_t>(in[4 * w + b]) << (8 * b);
    }
    return s;
  }

  friend bool operator==(const ExactSum&, const ExactSum&) = default;

 private:
  using Wide = __int128;
  using UWide = unsigned __int128;
  static constexpr Wide kLargest = (Wide{1} << 95) - 1;

  static Wide StepsOf(double v);
  Wide Load() const {
    const UWide low = words_[0] | (static_cast<UWide>(words_[1]) << 32);
    // Sign-extended from bit 95.
    const Wide high = static_cast<std::int32_t>(words_[2]);
    return static_cast<Wide>(low) + high * (Wide{1} << 64);
  }
  void Store(Wide v) {
    if (v > kLargest) v = kLargest;
    if (v < -kLargest - 1) v = -kLargest - 1;
    const auto u = static_cast<UWide>(v);
    words_[0] = static_cast<std::uint32_t>(u);
    words_[1] = static_cast<std::uint32_t>(u >> 32);
    words_[2] = static_cast<std::uint32_t>(u >> 64);
  }

  std::uint32_t words_[3] = {0, 0, 0};
};

template <class Steps>
typename ExactSum<Steps>::Wide ExactSum<Steps>::StepsOf(double v) {
  const double steps = std::nearbyint(v * Steps::kPerUnit);
  if (std::isnan(steps) || steps == 0) return 0;
  if (std::isinf(steps)) return steps > 0 ? kLargest : -kLargest - 1;
  // A whole number as a double is its 53-bit mantissa times a power of two.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(steps), &exponent);  // |steps| = fraction * 2^exponent
  if (exponent > 95) return steps > 0 ? kLargest : -kLargest - 1;
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const Wide magnitude =
      exponent >= 53 ? static_cast<Wide>(mantissa) << (exponent - 53) : static_cast<Wide>(mantissa >> (53 - exponent));
  return steps < 0 ? -magnitude : magnitude;
}

template <class Steps>
double ExactSum<Steps>::value() const {
  const Wide total = Load();
  const UWide magnitude = total < 0 ? static_cast<UWide>(-total) : static_cast<UWide>(total);
  double rounded;
  if (magnitude < (UWide{1} << 53)) {
    rounded = static_cast<double>(static_cast<std::uint64_t>(magnitude));
  } else {
    // Keep the top 53 bits and round by the rest, ties to even.
    int bits = 0;
    for (UWide m = magnitude; m != 0; m >>= 1) ++bits;
    const int drop = bits - 53;
    auto top = static_cast<std::uint64_t>(magnitude >> drop);
    const UWide rest = magnitude & ((UWide{1} << drop) - 1);
    const UWide half = UWide{1} << (drop - 1);
    if (rest > half || (rest == half && (top & 1) != 0)) ++top;
    rounded = std::ldexp(static_cast<double>(top), drop);
  }
  // One more rounding for a step that is not a power of two, and none below 2^53 steps.
  const double v = rounded / Steps::kPerUnit;
  return total < 0 ? -v : v;
}

// Evaluations in centipawns: steps of 2^-52 keep every evaluation of a centipawn or more whole
// (as the double the reader made of it), with room for 2^42 centipawns. Summing the doubles
// exactly and rounding once gives what adding them one by one gives, except where that rounded
// on the way.
struct CentipawnSteps {
  static constexpr double kPerUnit = 4503599627370496.0;  // 2^52
};
using ValueSum = ExactSum<CentipawnSteps>;

// Elo expectations, each between 0 and 1 and of no decimal form: steps of 2^-64 keep every one
// of them down to 2^-11 whole, with room for 2^31 games.
struct ExpectationSteps {
  static constexpr double kPerUnit = 18446744073709551616.0;  // 2^64
};
using ScoreSum = ExactSum<ExpectationSteps>;

}  // namespace vbm
