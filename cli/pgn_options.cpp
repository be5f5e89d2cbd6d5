/*
 * Reads the command-line options shared by the PGN commands into PgnReadOptions and
 * PgnMergeOptions, and builds their option lists and help texts. Each reader follows one contract:
 * an absent option leaves its target as it was and returns true, and a bad one sets error and
 * returns false. ReadingOptions combines its own options with FilterOptions and the progress
 * options, and ImportOptions adds the merge options to that. As a result, a command registered
 * with ImportOptions accepts every name that ReadReadingOptions and ReadMergeOptions look up.
 */
#include "pgn_options.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "book/book_entry.h"
#include "command_support.h"
#include "pgn_filter_options.h"

namespace vbm::cli {

namespace {

// The whole text must be one integer within lo..hi, ends included; "12 " and "12k" fail because
// end stops short of the text's end.
std::optional<int> WholeNumber(const std::string& text, int lo, int hi) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// The match is exact and case-sensitive ("White" is refused for --disable-new); on an unknown
// word, target is not changed.
template <typename Choice>
bool ChoiceOption(const Arguments& args, const char* name,
                  std::initializer_list<std::pair<const char*, Choice>> choices, Choice& target, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  for (const auto& [word, value] : choices) {
    if (*text == word) {
      target = value;
      return true;
    }
  }
  error = "--" + std::string(name) + ": unknown value " + *text;
  return false;
}

// Splits the text at commas and ORs in one flag bit per item; "P,TN" gives kFlagPriority |
// kFlagTournamentNever. A repeated item does no harm, but an empty item, as in "", "P," or "P,,F",
// matches no name and fails the whole list.
std::optional<std::uint8_t> FlagList(const std::string& text) {
  std::uint8_t bits = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For the last item, comma is npos, so substr takes the rest of the text.
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == "P") bits |= kFlagPriority;
    else if (item == "TP") bits |= kFlagTournamentPriority;
    else if (item == "N") bits |= kFlagNever;
    else if (item == "TN") bits |= kFlagTournamentNever;
    else if (item == "F") bits |= kFlagFlag;
    else return std::nullopt;
    if (comma == std::string::npos) return bits;
    start = comma + 1;
  }
}

}  // namespace

const char* const kFilesHelp =
    "\n"
    "A FILE may be compressed with gzip, bzip2, xz or zstd (told by its first bytes,\n"
    "whatever its name); \"-\" reads standard input.\n";

const char* const kReadingOptionsHelp =
    "  --max-plies N       plies of each game to use, 0 (all) .. 100; default 0\n"
    "  --only-existing     record a move only when the book already has it\n"
    "  --deepest           of the evaluations written with a depth (+0.31/9), keep\n"
    "                      only those of the deepest search seen for the position,\n"
    "                      read before or after them; those without one ([%eval])\n"
    "                      always count\n"
    "  --default-elo N     Elo of a player whose tag gives none; default 2000\n"
    "  --memory MB         memory for the statistics before they are written to\n"
    "                      temporary files and merged at the end (the same\n"
    "                      results); default half of the machine's memory, at\n"
    "                      least 256\n"
    "  --prune N           each time the statistics are written out, drop the\n"
    "                      positions seen in fewer than N games so far: saves disk\n"
    "                      and time but changes the results; default off\n";

std::string ReadingOptionsHelp() {
  // The help follows the order of ReadingOptions' list: reading options, filters, then progress
  // options.
  return std::string(kReadingOptionsHelp) + kFilterOptionsHelp + kProgressOptionsHelp;
}

std::vector<OptionSpec> ReadingOptions() {
  std::vector<OptionSpec> options = {{"max-plies", true},   {"only-existing", false}, {"deepest", false},
                                     {"default-elo", true}, {"memory", true},         {"prune", true}};
  for (OptionSpec& o : FilterOptions()) options.push_back(std::move(o));
  return WithProgressOptions(options);
}

std::vector<OptionSpec> ImportOptions() {
  std::vector<OptionSpec> options = ReadingOptions();
  // These merge options all take a value; values and edit-manual, added next, are plain switches.
  for (const char* name :
       {"weights", "weight-relevance", "value-relevance", "min-games", "disable-new", "set-flags", "flags-for"}) {
    options.push_back({name, true});
  }
  for (const char* name : {"values", "edit-manual"}) options.push_back({name, false});
  return options;
}

bool NumberOption(const Arguments& args, const char* name, int lo, int hi, int& target, std::string& error) {
  const std::optional<std::string> text = args.Value(name);
  if (!text) return true;
  const std::optional<int> v = WholeNumber(*text, lo, hi);
  if (!v) {
    error =
        "--" + std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  target = *v;
  return true;
}

bool ReadReadingOptions(const Arguments& args, PgnReadOptions& o, std::string& error) {
  o.onlyExistingEntries = args.Has("only-existing");
  o.deepestOnly = args.Has("deepest");
  // The && chain stops at the first failure, but only-existing and deepest are set before any
  // number is checked, so they are set even when the call returns false.
  return NumberOption(args, "max-plies", 0, 100, o.maxPlies, error) &&
         NumberOption(args, "default-elo", -32768, 32767, o.defaultElo, error) &&
         NumberOption(args, "prune", 0, 1 << 30, o.prune, error) && ReadFilterOptions(args, o, error);
}

bool ReadMemoryLimit(const Arguments& args, std::size_t& bytes, std::string& error) {
  int megabytes = 0;
  // When --memory is absent, megabytes stays 0 and bytes becomes 0; otherwise MB are turned into
  // bytes, e.g. 256 << 20 = 268435456, and the cap of 1 << 24 MB keeps the result at most 2^44.
  if (!NumberOption(args, "memory", 1, 1 << 24, megabytes, error)) return false;
  bytes = static_cast<std::size_t>(megabytes) << 20;
  return true;
}

bool ReadMergeOptions(const Arguments& args, PgnMergeOptions& o, std::string& error) {
  o.useValues = args.Has("values");
  o.editManual = args.Has("edit-manual");
  // useWeights depends only on the option being present; weightMode changes only when the word is
  // wins or elo, and any other word fails the read.
  if (args.Has("weights")) {
    o.useWeights = true;
    if (!ChoiceOption(args, "weights",
                      {{"wins", PgnWeightMode::kWinsAndDraws}, {"elo", PgnWeightMode::kEloPerformance}}, o.weightMode,
                      error)) {
      return false;
    }
  }
  if (!NumberOption(args, "weight-relevance", 0, 100, o.weightRelevance, error) ||
      !NumberOption(args, "value-relevance", 0, 100, o.valueRelevance, error) ||
      !NumberOption(args, "min-games", 1, 1000, o.minOccurrence, error) ||
      !ChoiceOption(args, "disable-new", {{"black", PgnDisableColour::kBlack}, {"white", PgnDisableColour::kWhite}},
                    o.disableColour, error) ||
      !ChoiceOption(args, "flags-for", {{"new", PgnFlagScope::kNewMoves}, {"all", PgnFlagScope::kAllMoves}},
                    o.flagScope, error)) {
    return false;
  }
  // A valid list replaces chosenFlags with its bits, and setFlags records that the list was given;
  // which moves the flags are set on is decided by flagScope.
  if (const std::optional<std::string> list = args.Value("set-flags")) {
    const std::optional<std::uint8_t> bits = FlagList(*list);
    if (!bits) {
      error = "--set-flags: a comma list of P, TP, N, TN and F";
      return false;
    }
    o.setFlags = true;
    o.chosenFlags = *bits;
  }
  return true;
}

// The message, a blank line and the usage are written with a single fputs.
int UsageFailure(const char* command, const std::string& error, const std::string& usage) {
  std::fputs(("booktool " + std::string(command) + ": " + error + "\n\n" + usage).c_str(), stderr);
  return kExitUsage;
}

const char* const kMergeOptionsHelp =
    "  --weights wins|elo      compute weights from wins and draws, or from the\n"
    "                          average result against the Elo expectation\n"
    "                          (absent: new moves get weight 1, old weights stay)\n"
    "  --weight-relevance N    share of the old weight, 0..100; default 0\n"
    "  --values                blend the evaluations into the values\n"
    "  --value-relevance N     share of the old value, 0..100; default 0\n"
    "  --min-games N           games a position needs to be merged, 1..1000; default 1\n"
    "  --disable-new black|white  new moves of that colour get weight 0\n"
    "  --set-flags LIST        set flags, a comma list of P, TP, N, TN, F\n"
    "  --flags-for new|all     the moves --set-flags applies to; default new\n"
    "  --edit-manual           also edit entries carrying P, TP, N, TN or F\n";

}  // namespace vbm::cli
