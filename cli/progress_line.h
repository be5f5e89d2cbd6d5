// The texts of booktool's progress line: a bar for a run that counts units, the figures of a PGN
// reading, and what any line adds at its end (memory in use, time left).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/front_end.h"

namespace vbm::cli {

// `what` and a bar with the percentage of `done` of `total`; `what` and the count when the total
// is not known (0).
std::string ProgressLineText(const std::string& what, std::int64_t done, std::int64_t total);

// "Reading NAME  12.3 of 45.6 MB (27%)  15234 games/s  1234567 positions  buffer 80.5 of 256.0 MB
// 2 runs", after `seconds` of it. NAME is the file name without its folders; the runs are left out
// while none was written.
std::string ReadingLineText(const ReadingProgress& p, double seconds);

// "  234 MB in use", and "  1:05 left" when the time left is known.
std::string RunFiguresText(std::int64_t memoryBytes, std::optional<double> secondsLeft);

// The time left when `done` of `total` units took `seconds` (from `done0` on): nothing until a
// second has passed and something has been done.
std::optional<double> SecondsLeft(double seconds, std::int64_t done0, std::int64_t done, std::int64_t total);

}  // namespace vbm::cli
