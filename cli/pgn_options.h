// The options of the PGN commands (import-pgn, pgn-stats, merge-parts) and their help texts.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_reader.h"

namespace vbm::cli {

// What the PGN commands say of their FILE arguments (compressed files, "-").
extern const char* const kFilesHelp;
extern const char* const kReadingOptionsHelp;
extern const char* const kMergeOptionsHelp;
// The reading options' help with the filters' and the progress line's.
std::string ReadingOptionsHelp();

// The reading options, the game filters and the progress options.
std::vector<OptionSpec> ReadingOptions();
// The reading options and the merge options.
std::vector<OptionSpec> ImportOptions();

// Reads a numeric option into `target`; returns false (with `error`) when it is not a whole
// number from `lo` to `hi`.
bool NumberOption(const Arguments& args, const char* name, int lo, int hi, int& target, std::string& error);
bool ReadReadingOptions(const Arguments& args, PgnReadOptions& o, std::string& error);
// --memory MB: the buffer's memory limit in bytes (0 when the option is absent).
bool ReadMemoryLimit(const Arguments& args, std::size_t& bytes, std::string& error);
bool ReadMergeOptions(const Arguments& args, PgnMergeOptions& o, std::string& error);

// Writes "booktool COMMAND: ERROR" and the usage to stderr; returns the usage exit code.
int UsageFailure(const char* command, const std::string& error, const std::string& usage);

}  // namespace vbm::cli
