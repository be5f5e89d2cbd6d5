/*
 * Decides from a game's tags whether the game is read, and parses the tag values the filters
 * compare. Dates are split into parts, with unknown parts as 0. Date options become a YYYYMMDD
 * number, and time controls become an estimated duration. FilterGame checks the filters in a fixed
 * order and reports the first one that fails.
 */
#include "import/pgn/pgn_game_filter.h"

#include <cstdlib>
#include <string>

#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_buffer.h"

namespace vbm {

namespace {

// A part of a date: digits only, else unknown (0).
int DatePart(std::string_view text) {
  // At most four digits, so the value stays below 10000.
  if (text.empty() || text.size() > 4) return 0;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Compares the known parts of `date` with the whole date `bound` (YYYYMMDD), from the year down:
// -1 before it, 1 after it, 0 equal as far as `date` is known.
int CompareKnown(const PgnDate& date, int bound) {
  const int parts[3][2] = {{date.year, bound / 10000}, {date.month, bound / 100 % 100}, {date.day, bound % 100}};
  for (const auto& [known, wanted] : parts) {
    if (known == 0) return 0;
    if (known != wanted) return known < wanted ? -1 : 1;
  }
  return 0;
}

// A non-negative decimal number and nothing else.
std::optional<double> Seconds(std::string_view text) {
  // A leading sign is refused before parsing, so "-" and negative values give nothing.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  return ParsePgnNumber(text);
}

}  // namespace

GameFilter FilterGame(const PgnReadOptions& options, const GameTags& tags) {
  if (options.skipUnknownResults && tags.result == kUnknownResult) return GameFilter::kUnknownResult;
  // A missing Elo stays 0, which is below any non-zero minimum, so such games are filtered out.
  if (options.minElo != 0 && (tags.whiteElo < options.minElo || tags.blackElo < options.minElo)) {
    return GameFilter::kElo;
  }
  // A game without a usable TimeControl passes the time filter.
  if (options.minSeconds > 0 && tags.seconds && *tags.seconds < options.minSeconds) return GameFilter::kTime;
  if ((options.fromDate != 0 && CompareKnown(tags.date, options.fromDate) < 0) ||
      (options.toDate != 0 && CompareKnown(tags.date, options.toDate) > 0)) {
    return GameFilter::kDate;
  }
  return GameFilter::kNone;
}

std::optional<double> EstimatedSeconds(std::string_view timeControl) {
  // Only the first period, up to ':', counts. Example: "40/7200:3600" becomes "40/7200"; "40" must
  // be a number, and the 7200 after the slash is the base.
  std::string_view period = timeControl.substr(0, timeControl.find(':'));
  // "40/7200": moves per period, then the period's seconds; "*60": a sand-glass of 60 seconds.
  if (const std::size_t slash = period.find('/'); slash != std::string_view::npos) {
    if (!Seconds(period.substr(0, slash))) return std::nullopt;
    period.remove_prefix(slash + 1);
  } else if (!period.empty() && period.front() == '*') {
    period.remove_prefix(1);
  }
  const std::size_t plus = period.find('+');
  const std::optional<double> base = Seconds(period.substr(0, plus));
  if (!base) return std::nullopt;
  if (plus == std::string_view::npos) return *base;
  const std::optional<double> increment = Seconds(period.substr(plus + 1));
  if (!increment) return std::nullopt;
  // Example: "300+2" gives a base of 300 and an increment of 2, so 300 + 40 × 2 = 380 seconds.
  return *base + 40 * *increment;
}

PgnDate ParsePgnDate(std::string_view text) {
  PgnDate d;
  const std::size_t first = text.find('.');
  // Without two dots nothing is known, and all three parts stay 0.
  if (first == std::string_view::npos) return d;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return d;
  d.year = DatePart(text.substr(0, first));
  d.month = DatePart(text.substr(first + 1, second - first - 1));
  d.day = DatePart(text.substr(second + 1));
  return d;
}

std::optional<int> ParseDateOption(std::string_view text) {
  // Only the exact shape is accepted, with ten characters and dots at 4 and 7; "2023.6.15" is
  // refused, and "2023.06.15" becomes 20230615.
  if (text.size() != 10 || text[4] != '.' || text[7] != '.') return std::nullopt;
  const PgnDate d = ParsePgnDate(text);
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d.year * 10000 + d.month * 100 + d.day;
}

}  // namespace vbm
