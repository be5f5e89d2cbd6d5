// PGN import from the command line: import-pgn (read and merge, then save) and pgn-stats (the
// statistics buffer of the reading step, book not saved).
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "command_support.h"
#include "import/pgn_merge.h"
#include "import/pgn_reader.h"
#include "import/pgn_spill.h"
#include "pgn_filter_options.h"

namespace vbm::cli {

namespace {

constexpr const char* kFilesHelp =
    "\n"
    "A FILE may be compressed with gzip, bzip2, xz or zstd (told by its first bytes,\n"
    "whatever its name); \"-\" reads standard input.\n";

constexpr const char* kReadingOptionsHelp =
    "  --max-plies N       plies of each game to use, 0 (all) .. 100; default 0\n"
    "  --only-existing     record a move only when the book already has it\n"
    "  --deepest           keep only evaluations of the deepest search seen\n"
    "  --default-elo N     Elo of a player whose tag gives none; default 2000\n"
    "  --memory MB         memory for the statistics before they are written to\n"
    "                      temporary files and merged at the end (the same results,\n"
    "                      except that --deepest compares each evaluation's depth\n"
    "                      with those read since the last writing only); default\n"
    "                      half of the machine's memory, at least 256\n"
    "  --prune N           each time the statistics are written out, drop the\n"
    "                      positions seen in fewer than N games so far: saves disk\n"
    "                      and time but changes the results; default off\n";

std::string ReadingOptionsHelp() {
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
  for (const char* name :
       {"weights", "weight-relevance", "value-relevance", "min-games", "disable-new", "set-flags", "flags-for"}) {
    options.push_back({name, true});
  }
  for (const char* name : {"values", "edit-manual"}) options.push_back({name, false});
  return options;
}

std::optional<int> WholeNumber(const std::string& text, int lo, int hi) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// Reads a numeric option into `target`; returns false (after the usage error) when out of range.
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

std::optional<std::uint8_t> FlagList(const std::string& text) {
  std::uint8_t bits = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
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

bool ReadReadingOptions(const Arguments& args, PgnReadOptions& o, std::string& error) {
  o.onlyExistingEntries = args.Has("only-existing");
  o.deepestOnly = args.Has("deepest");
  return NumberOption(args, "max-plies", 0, 100, o.maxPlies, error) &&
         NumberOption(args, "default-elo", -32768, 32767, o.defaultElo, error) &&
         NumberOption(args, "prune", 0, 1 << 30, o.prune, error) && ReadFilterOptions(args, o, error);
}

// --memory MB: the buffer's memory limit.
bool ReadMemoryOption(const Arguments& args, PgnBuffer& buffer, std::string& error) {
  int megabytes = 0;
  if (!NumberOption(args, "memory", 1, 1 << 24, megabytes, error)) return false;
  if (megabytes > 0) buffer.SetMemoryLimit(static_cast<std::size_t>(megabytes) << 20);
  return true;
}

bool ReadMergeOptions(const Arguments& args, PgnMergeOptions& o, std::string& error) {
  o.useValues = args.Has("values");
  o.editManual = args.Has("edit-manual");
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

int UsageFailure(const char* command, const std::string& error, const std::string& usage) {
  std::fputs(("booktool " + std::string(command) + ": " + error + "\n\n" + usage).c_str(), stderr);
  return kExitUsage;
}

// Reads every file into the buffer ("-": standard input); false when one could not be read to its
// end (the message is shown).
bool ReadFiles(Session& session, const Arguments& args, PgnBuffer& buffer, const PgnReadOptions& options,
               PgnReadReport& total) {
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    const std::string& path = args.positional[i];
    const PgnReadReport r = path == "-"
                                ? ReadPgnInput(session, buffer, StandardInputSource(), "standard input", options)
                                : ReadPgnFile(session, buffer, path, options);
    if (!r.loaded || !r.readError.empty() || !r.error.empty()) return false;
    total.games += r.games;
    total.setupSkipped += r.setupSkipped;
    total.cutShort += r.cutShort;
    total.newEntries += r.newEntries;
    total.newMovesNotFitted += r.newMovesNotFitted;
    total.bookFull = total.bookFull || r.bookFull;
    total.filteredResult += r.filteredResult;
    total.filteredElo += r.filteredElo;
    total.filteredTime += r.filteredTime;
    total.filteredDate += r.filteredDate;
  }
  return true;
}

std::string ImportUsage();
std::string StatsUsage();

int RunImportPgn(const Arguments& args, CliFrontEnd& frontEnd) {
  PgnReadOptions readOptions;
  PgnMergeOptions mergeOptions;
  PgnBuffer buffer;
  std::string error;
  if (!ReadReadingOptions(args, readOptions, error) || !ReadMergeOptions(args, mergeOptions, error) ||
      !ReadMemoryOption(args, buffer, error)) {
    return UsageFailure("import-pgn", error, ImportUsage());
  }
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  PgnReadReport read;
  if (!ReadFiles(session, args, buffer, readOptions, read)) return kExitFailure;
  const PgnMergeReport merged = MergePgnBuffer(session, buffer, mergeOptions);
  if (!merged.ran || !session.SaveBook()) return kExitFailure;
  Output out;
  out.Line("Games read: " + std::to_string(read.games));
  out.Line("Set-up games skipped: " + std::to_string(read.setupSkipped));
  out.Line("Games cut short: " + std::to_string(read.cutShort));
  for (const std::string& line : FilterSummaryLines(readOptions, read)) out.Line(line);
  out.Line("Positions in the buffer: " + std::to_string(merged.positions));
  out.Line("Moves merged: " + std::to_string(merged.processed));
  out.Line("Entries in the book: " + std::to_string(session.book().entryCount()));
  if (read.newMovesNotFitted > 0) out.Line("New moves that did not fit: " + std::to_string(read.newMovesNotFitted));
  return kExitSuccess;
}

int RunPgnStats(const Arguments& args, CliFrontEnd& frontEnd) {
  PgnReadOptions options;
  PgnBuffer buffer;
  std::string error;
  if (!ReadReadingOptions(args, options, error) || !ReadMemoryOption(args, buffer, error)) {
    return UsageFailure("pgn-stats", error, StatsUsage());
  }
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  PgnReadReport read;
  if (!ReadFiles(session, args, buffer, options, read)) return kExitFailure;
  Output out;
  char line[256];
  const bool drained = DrainAll(
      buffer,
      [&](const PgnPositionRecord& r) {
        const int n = std::snprintf(line, sizeof line, "%s %d %d %d %d %d %.6f %d %.6f\n", HashToText(r.key).c_str(),
                                    r.resultCounts[0], r.resultCounts[1], r.resultCounts[2], r.resultCounts[3],
                                    r.searchDepth, r.valueSum.value(), r.valueCount, r.expectedScoreSum.value());
        out.Write(std::string_view(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1))));
      },
      error);
  if (!drained) {
    out.Flush();
    std::fputs((error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  return kExitSuccess;
}

std::string ImportUsage() {
  return std::string(
             "Usage: booktool import-pgn BOOK FILE... [options]\n"
             "\n"
             "Reads the PGN files in order into one statistics buffer (moves missing from\n"
             "the book are added, marked new), merges the buffer into the book from the\n"
             "initial position, saves the book and prints a summary. Games set up from\n"
             "another position are skipped; a game stops at a move it cannot play. When the\n"
             "book has no room for every new move, the moves played in most games go in\n"
             "first (of equally many, those played nearer the start), and the summary says\n"
             "how many did not fit.\n") +
         kFilesHelp +
         "\n"
         "Reading options:\n" +
         ReadingOptionsHelp() +
         "\n"
         "Merge options:\n"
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
}

std::string StatsUsage() {
  return std::string(
             "Usage: booktool pgn-stats BOOK FILE... [options]\n"
             "\n"
             "Reads the PGN files in order into one statistics buffer and prints one line\n"
             "per position, in key order: the position hash, the games won by white, won by\n"
             "black, drawn and with unknown result, the deepest search depth, the sum of\n"
             "evaluations (centipawns), their number and the sum of expected scores. The\n"
             "book is read but not saved.\n") +
         kFilesHelp +
         "\n"
         "Options:\n" +
         ReadingOptionsHelp();
}

const CommandRegistrar kImportPgn{Command{"import-pgn", "read PGN files and merge their statistics into a book",
                                          ImportUsage(), ImportOptions(), 2, 1 << 20, RunImportPgn}};

const CommandRegistrar kPgnStats{Command{"pgn-stats", "print the statistics buffer of PGN files", StatsUsage(),
                                         ReadingOptions(), 2, 1 << 20, RunPgnStats}};

}  // namespace

}  // namespace vbm::cli
