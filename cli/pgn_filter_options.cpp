/*
 * Parses the filter options that leave games out into PgnReadOptions, and after a read turns the
 * report's counts into one summary line per filter that was asked for. WholeOption and DateOption
 * leave their target untouched when the option is absent, so the values already in PgnReadOptions
 * stand. FilterSummaryLines treats a zero minElo, minSeconds, fromDate or toDate as a filter that
 * is off.
 */
#include "pgn_filter_options.h"

#include <charconv>
#include <optional>

#include "import/pgn/pgn_game_filter.h"

namespace vbm::cli {

namespace {

// Upper bound of --min-time: one billion seconds, well inside the int range.
constexpr int kMostSeconds = 1'000'000'000;

// The whole text must parse: "1500x" fails because end stops at 'x', and "-5" parses but is
// rejected by v < 0; the range 0..hi includes both ends.
bool WholeOption(const Arguments& args, const char* name, int hi, int& target, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  int v = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size() || v < 0 || v > hi) {
    error = "--" + std::string(name) + " must be a whole number from 0 to " + std::to_string(hi);
    return false;
  }
  target = v;
  return true;
}

bool DateOption(const Arguments& args, const char* name, int& target, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  // The parsed int is stored as it is; the only comparison made with it here is fromDate > toDate.
  const std::optional<int> date = ParseDateOption(*text);
  if (!date) {
    error = "--" + std::string(name) + " must be a date written YYYY.MM.DD";
    return false;
  }
  target = *date;
  return true;
}

}  // namespace

const char* const kFilterOptionsHelp =
    "  --min-elo N         read only games whose players both have at least N Elo\n"
    "                      (a missing Elo counts as --default-elo)\n"
    "  --min-time SECONDS  read only games whose TimeControl tag gives at least\n"
    "                      SECONDS (base + 40 x increment); games without one pass\n"
    "  --from-date DATE    read only games of DATE (YYYY.MM.DD) or later, by their\n"
    "                      Date or UTCDate tag; parts written ?? pass\n"
    "  --to-date DATE      read only games of DATE or earlier\n"
    "  --skip-unknown-results  leave out games whose result is unknown\n";

std::vector<OptionSpec> FilterOptions() {
  return {
      {"min-elo", true}, {"min-time", true}, {"from-date", true}, {"to-date", true}, {"skip-unknown-results", false}};
}

bool ReadFilterOptions(const Arguments& args, PgnReadOptions& o, std::string& error) {
  o.skipUnknownResults = args.Has("skip-unknown-results");
  // The checks stop at the first failing option; its message is left in error, and later options
  // are not read, so their fields keep their earlier values.
  if (!WholeOption(args, "min-elo", 32767, o.minElo, error) ||
      !WholeOption(args, "min-time", kMostSeconds, o.minSeconds, error) ||
      !DateOption(args, "from-date", o.fromDate, error) || !DateOption(args, "to-date", o.toDate, error)) {
    return false;
  }
  // A date of 0 counts as not given, so the order is checked only when both dates are set.
  if (o.fromDate != 0 && o.toDate != 0 && o.fromDate > o.toDate) {
    error = "--from-date is later than --to-date";
    return false;
  }
  return true;
}

// The lines come in a fixed order (result, Elo, time, dates), each with the count the report kept
// for that filter.
std::vector<std::string> FilterSummaryLines(const PgnReadOptions& o, const PgnReadReport& r) {
  std::vector<std::string> lines;
  if (o.skipUnknownResults)
    lines.push_back("Games with an unknown result skipped: " + std::to_string(r.filteredResult));
  if (o.minElo != 0) lines.push_back("Games below --min-elo skipped: " + std::to_string(r.filteredElo));
  if (o.minSeconds != 0) lines.push_back("Games below --min-time skipped: " + std::to_string(r.filteredTime));
  if (o.fromDate != 0 || o.toDate != 0) {
    lines.push_back("Games outside the dates skipped: " + std::to_string(r.filteredDate));
  }
  return lines;
}

}  // namespace vbm::cli
