// The reading options that leave games out before they are replayed (--min-elo, --min-time,
// --from-date, --to-date, --skip-unknown-results): their names, help, reading and summary lines.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "import/pgn/pgn_read_options.h"

namespace vbm::cli {

std::vector<OptionSpec> FilterOptions();
extern const char* const kFilterOptionsHelp;

// Reads the filter options into `o`; false with `error` set when one is wrong.
bool ReadFilterOptions(const Arguments& args, PgnReadOptions& o, std::string& error);

// One summary line per filter asked for: the games it left out.
std::vector<std::string> FilterSummaryLines(const PgnReadOptions& o, const PgnReadReport& r);

}  // namespace vbm::cli
