// PGN import from the command line: import-pgn (read and merge, or merge parts, then save) and
// pgn-stats (the statistics buffer of the reading step, printed or written as a part; the book
// is not saved).
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "command_support.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_new_move_insert.h"
#include "import/pgn/pgn_part_file.h"
#include "import/pgn/pgn_reader.h"
#include "import/pgn/pgn_spill.h"
#include "pgn_filter_options.h"
#include "pgn_options.h"

namespace vbm::cli {

namespace {

// Reads every file into the buffer ("-": standard input); false when one could not be read (the
// message is shown), also when one could not be read to its end unless `use` merges what it gave.
// `warned` is set when a message warned of a file that ended early or gave no game.
bool ReadFiles(Session& session, const Arguments& args, PgnBuffer& buffer, const PgnReadOptions& options,
               EarlyEndUse use, PgnReadReport& total, bool& warned) {
  // Index 0 is BOOK; every later positional word is a PGN file, read in command-line order into
  // the same buffer.
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    const std::string& path = args.positional[i];
    const PgnReadReport r =
        path == "-" ? ReadPgnInput(session, buffer, StandardInputSource(), "standard input", options, {}, use)
                    : ReadPgnFile(session, buffer, path, options, {}, use);
    // A file that did not load, or that reports an error, stops the loop at once; later files are
    // not read.
    if (!r.loaded || !r.error.empty()) return false;
    // An early end is tolerated only with kMerged (import-pgn --partial). pgn-stats passes
    // kUnused, so a cut or damaged file stops it too.
    if (!r.readError.empty() && use != EarlyEndUse::kMerged) return false;
    // Once set, warned stays true, so one file's early end or warning makes the whole command
    // return kExitWarning.
    warned = warned || !r.readError.empty() || !r.warning.empty();
    total.games += r.games;
    total.setupSkipped += r.setupSkipped;
    total.noMoveOne += r.noMoveOne;
    total.cutShort += r.cutShort;
    total.newEntries += r.newEntries;
    total.newMovesNotFitted += r.newMovesNotFitted;
    // bookFull is combined with OR rather than summed: it is true when any one file found the book
    // full.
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

// The summary lines of the games a reading read and left out, as import-pgn and pgn-stats --out
// print them first.
void PrintGameCounts(Output& out, const PgnReadReport& read) {
  // The first three lines always appear; the fourth appears only when some game was skipped for
  // not starting at move 1.
  out.Line("Games read: " + std::to_string(read.games));
  out.Line("Set-up games skipped: " + std::to_string(read.setupSkipped));
  out.Line("Games cut short: " + std::to_string(read.cutShort));
  if (read.noMoveOne > 0) out.Line("Games not starting at move 1 skipped: " + std::to_string(read.noMoveOne));
}

// Every part must have been read with the options given here and its files at the sizes the
// other parts saw; false after the message. `origin` learns them all, and the book an
// only-existing reading used, which the caller checks once the book is loaded.
bool CheckParts(const std::vector<std::string>& parts, const std::string& optionsText, PartOrigin& origin) {
  // Stops at the first part that cannot be opened or whose origin UniteOrigins finds at odds with
  // the parts before it. The error text goes to stderr.
  for (const std::string& path : parts) {
    PgnPartReader reader;
    std::string error;
    // The reader is given the reading options' text, so a part read with other options fails here
    // with the reader's own message.
    if (!reader.Open(path, &optionsText)) {
      error = reader.error();
    } else {
      UniteOrigins(origin, reader.origin(), path, error);
    }
    if (!error.empty()) {
      std::fputs((error + "\n").c_str(), stderr);
      return false;
    }
  }
  return true;
}

// import-pgn --parts: the parts' new moves go into the book as one batch, then their records are
// merged as a buffer's runs would be.
int ImportParts(const Arguments& args, CliFrontEnd& frontEnd, const PgnReadOptions& readOptions,
                const PgnMergeOptions& mergeOptions) {
  // Every positional word after BOOK names a part file.
  const std::vector<std::string> parts(args.positional.begin() + 1, args.positional.end());
  PartOrigin origin;
  // Parts are checked before the book is opened or locked, so a mismatched part is refused with
  // nothing to undo.
  if (!CheckParts(parts, ReadingOptionsText(readOptions), origin)) return kExitFailure;
  Session session(frontEnd);
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  // When the parts carry a book fingerprint, it must equal that of the loaded book's keys.
  // Otherwise the command stops before anything is inserted.
  if (origin.book && *origin.book != BookKeysFingerprint(session.book())) {
    std::fputs(("The parts were read with --only-existing against another book than " + args.positional[0] +
                "; they are refused and the book is left as it was\n")
                   .c_str(),
               stderr);
    return kExitFailure;
  }
  PgnBuffer buffer;
  // All parts become runs of a single reading, so RunMoves gathers their new moves together and
  // InsertNewMoves places them as one batch.
  const int reading = buffer.runs().BeginReading();
  for (const std::string& path : parts) buffer.runs().Add({path, reading, true});
  std::string error;
  const NewMoveInsertion inserted = InsertNewMoves(session.run().writableBook(), RunMoves(buffer, reading, error));
  // The inserted moves are counted before the error check. On an error the command returns without
  // SaveBook, so the book file is not rewritten.
  session.run().CountChanges(inserted.inserted);
  if (!error.empty()) {
    std::fputs((error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  const PgnMergeReport merged = MergePgnBuffer(session, buffer, mergeOptions);
  // Saving comes only after a merge that ran. A failed merge or save ends with kExitFailure and
  // prints no summary.
  if (!merged.ran || !session.SaveBook()) return kExitFailure;
  Output out;
  out.Line("Positions in the buffer: " + std::to_string(merged.positions));
  out.Line("Moves merged: " + std::to_string(merged.processed));
  out.Line("Entries in the book: " + std::to_string(session.book().entryCount()));
  // This path prints no game counts, since no PGN was read; it reports the moves that did not fit
  // from the insertion itself.
  if (inserted.didNotFit > 0) out.Line("New moves that did not fit: " + std::to_string(inserted.didNotFit));
  return kExitSuccess;
}

int RunImportPgn(const Arguments& args, CliFrontEnd& frontEnd) {
  PgnReadOptions readOptions;
  PgnMergeOptions mergeOptions;
  PgnBuffer buffer;
  std::size_t memoryLimit = 0;
  std::string error;
  // Option errors are reported before any book is opened, with the command's usage appended.
  if (!ReadReadingOptions(args, readOptions, error) || !ReadMergeOptions(args, mergeOptions, error) ||
      !ReadMemoryLimit(args, memoryLimit, error)) {
    return UsageFailure("import-pgn", error, ImportUsage());
  }
  // --parts leaves on its own path before the memory limit is applied; ImportParts builds its own
  // buffer and is not given memoryLimit.
  if (args.Has("parts")) return ImportParts(args, frontEnd, readOptions, mergeOptions);
  if (memoryLimit > 0) buffer.SetMemoryLimit(memoryLimit);
  Session session(frontEnd);
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  PgnReadReport read;
  bool warned = false;
  // Without --partial, an early end drops the file and ReadFiles fails, leaving the book unsaved.
  const EarlyEndUse use = args.Has("partial") ? EarlyEndUse::kMerged : EarlyEndUse::kDropped;
  // The book is opened and locked before reading, since reading may add new moves to it.
  if (!ReadFiles(session, args, buffer, readOptions, use, read, warned)) return kExitFailure;
  const PgnMergeReport merged = MergePgnBuffer(session, buffer, mergeOptions);
  if (!merged.ran || !session.SaveBook()) return kExitFailure;
  Output out;
  PrintGameCounts(out, read);
  for (const std::string& line : FilterSummaryLines(readOptions, read)) out.Line(line);
  out.Line("Positions in the buffer: " + std::to_string(merged.positions));
  out.Line("Moves merged: " + std::to_string(merged.processed));
  out.Line("Entries in the book: " + std::to_string(session.book().entryCount()));
  if (read.newMovesNotFitted > 0) out.Line("New moves that did not fit: " + std::to_string(read.newMovesNotFitted));
  // kExitWarning is returned only after a successful save, so status 3 means the book was written
  // despite a warning.
  return warned ? kExitWarning : kExitSuccess;
}

// --range BEGIN:END (END may be left out: to the end of the file).
std::optional<PgnByteRange> ParseRange(const std::string& text) {
  // A text without a colon is refused.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // from_chars must consume every character and give a non-negative value, so "12a", "-3", an
  // empty text and an overflowing number all fail.
  const auto number = [](std::string_view digits, std::int64_t& v) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return ec == std::errc() && end == digits.data() + digits.size() && v >= 0;
  };
  PgnByteRange range;
  const std::string_view whole(text);
  if (!number(whole.substr(0, colon), range.begin)) return std::nullopt;
  // END is parsed only when something follows the colon. For "100:", range.end keeps the value
  // PgnByteRange gives it.
  if (colon + 1 < text.size() && !number(whole.substr(colon + 1), range.end)) return std::nullopt;
  // For example, "500:100" is refused, while "100:100" is accepted.
  if (range.end < range.begin) return std::nullopt;
  return range;
}

// pgn-stats --out: one file's range read into a part.
int WriteStatsPart(const Arguments& args, CliFrontEnd& frontEnd, const PgnReadOptions& options,
                   std::size_t memoryLimit) {
  PgnByteRange range;
  if (const std::optional<std::string> text = args.Value("range")) {
    const std::optional<PgnByteRange> parsed = ParseRange(*text);
    if (!parsed) {
      // A bad --range is a usage error, reported before the book is opened.
      return UsageFailure("pgn-stats", "--range must be BEGIN:END, byte offsets with BEGIN <= END", StatsUsage());
    }
    range = *parsed;
  }
  // With --out exactly one PGN file is read, so positional must hold BOOK and a single FILE.
  if (args.positional.size() != 2) return UsageFailure("pgn-stats", "--out takes exactly one FILE", StatsUsage());
  Session session(frontEnd);
  // The book is loaded with OpenBook and never saved on this path.
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  const PgnReadReport read =
      ReadPgnRangeToPart(session, args.positional[1], range, options, memoryLimit, *args.Value("out"));
  // A read error fails here unconditionally, since pgn-stats has no --partial.
  if (!read.loaded || !read.readError.empty()) return kExitFailure;  // the message is shown
  if (!read.error.empty()) {
    std::fputs((read.error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  Output out;
  PrintGameCounts(out, read);
  // Only the game counts are printed; the statistics themselves went into the part file.
  return read.warning.empty() ? kExitSuccess : kExitWarning;
}

int RunPgnStats(const Arguments& args, CliFrontEnd& frontEnd) {
  PgnReadOptions options;
  PgnBuffer buffer;
  std::size_t memoryLimit = 0;
  std::string error;
  if (!ReadReadingOptions(args, options, error) || !ReadMemoryLimit(args, memoryLimit, error)) {
    return UsageFailure("pgn-stats", error, StatsUsage());
  }
  // --out switches to writing a part; --range without --out is refused on the next line.
  if (args.Has("out")) return WriteStatsPart(args, frontEnd, options, memoryLimit);
  if (args.Has("range")) return UsageFailure("pgn-stats", "--range needs --out", StatsUsage());
  if (memoryLimit > 0) buffer.SetMemoryLimit(memoryLimit);
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  PgnReadReport read;
  bool warned = false;
  // kUnused: the buffer is printed and never merged, so any early end stops the command.
  if (!ReadFiles(session, args, buffer, options, EarlyEndUse::kUnused, read, warned)) return kExitFailure;
  Output out;
  // One record per line. snprintf returns the full length even when it truncates, so the write
  // below is clamped to sizeof line - 1.
  char line[256];
  const bool drained = DrainAll(
      buffer,
      [&](const PgnPositionRecord& r) {
        // Fields in order are the hash text, four result counts, search depth, value sum, value
        // count and expected-score sum. The usage text gives the counts as white wins, black wins,
        // draws and unknown.
        const int n = std::snprintf(line, sizeof line, "%s %d %d %d %d %d %.6f %d %.6f\n", HashToText(r.key).c_str(),
                                    r.resultCounts[0], r.resultCounts[1], r.resultCounts[2], r.resultCounts[3],
                                    r.searchDepth, r.valueSum.value(), r.valueCount, r.expectedScoreSum.value());
        out.Write(std::string_view(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1))));
      },
      error);
  if (!drained) {
    // The lines drained so far are flushed to stdout before the error message goes to stderr.
    out.Flush();
    std::fputs((error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  // Every record has been drained; a warning from any file still gives status 3.
  return warned ? kExitWarning : kExitSuccess;
}

std::string ImportUsage() {
  return std::string(
             "Usage: booktool import-pgn BOOK FILE... [options]\n"
             "       booktool import-pgn BOOK --parts PART... [options]\n"
             "\n"
             "Reads the PGN files in order into one statistics buffer (moves missing from\n"
             "the book are added, marked new), merges the buffer into the book from the\n"
             "initial position, saves the book and prints a summary. Games set up from\n"
             "another position are skipped, and so are games whose movetext does not start\n"
             "at move 1 (comments and NAGs may come before it), counted in the summary; a\n"
             "game stops at a move it cannot play. When the book has no room for every new\n"
             "move, the moves played in most games go in first (of equally many, those\n"
             "played nearer the start), and the summary says how many did not fit.\n"
             "\n"
             "A file that cannot be read to its end (a read error, a cut or damaged\n"
             "compressed file) stops the import: the book is left as it was (exit status\n"
             "1). With --partial the games before the damage are kept, the other files\n"
             "are read too, and the book is merged and saved with a warning (exit status\n"
             "3). A file from which no game could be read is named in a warning (exit\n"
             "status 3 once the book is saved).\n") +
         kFilesHelp +
         "\n"
         "With --parts the statistics come from part files (pgn-stats --out,\n"
         "merge-parts) instead: their new moves are added as one batch, then their\n"
         "records are merged. The parts must have been read with the reading options\n"
         "given here, the parts of one file at one size of it, and with --only-existing\n"
         "against this book, or they are refused and the book is left as it was.\n"
         "\n"
         "Import option:\n"
         "  --partial           keep the games read before data that ends early\n"
         "\n"
         "Reading options:\n" +
         ReadingOptionsHelp() +
         "\n"
         "Merge options:\n" +
         kMergeOptionsHelp;
}

std::string StatsUsage() {
  return std::string(
             "Usage: booktool pgn-stats BOOK FILE... [options]\n"
             "       booktool pgn-stats BOOK FILE --out PART [--range BEGIN:END] [options]\n"
             "\n"
             "Reads the PGN files in order into one statistics buffer and prints one line\n"
             "per position, in key order: the position hash, the games won by white, won by\n"
             "black, drawn and with unknown result, the deepest search depth, the sum of\n"
             "evaluations (centipawns), their number and the sum of expected scores. The\n"
             "book is read but not saved.\n") +
         kFilesHelp +
         "\n"
         "With --out the buffer and the moves the reading would add to the book are\n"
         "written to the part file PART instead (written under a temporary name and\n"
         "renamed when whole), and the reading's game counts are printed. --range\n"
         "reads only the games that start inside the byte range: at the file's start,\n"
         "or at a line beginning with \"[\" after a blank line that follows a line not\n"
         "beginning with \"[\". Ranges that tile the file read every game once; parts\n"
         "add up with merge-parts and go into a book with import-pgn --parts. A\n"
         "compressed file is read whole: a range that does not cover it is refused, as\n"
         "is a range that starts past the end of the file. The part records the file's\n"
         "size (a file that changes while it is read gives no part) and, read with\n"
         "--only-existing, the book's keys, so that parts of a changed file or of\n"
         "another book are refused where they meet.\n"
         "\n"
         "Options:\n"
         "  --out PART          write the statistics to this part file\n"
         "  --range BEGIN:END   byte offsets; END left out: to the end of the file\n" +
         ReadingOptionsHelp();
}

// import-pgn accepts the options from ImportOptions plus the flags --parts and --partial, neither
// of which takes a value.
std::vector<OptionSpec> ImportPgnOptions() {
  std::vector<OptionSpec> options = ImportOptions();
  options.push_back({"parts", false});
  options.push_back({"partial", false});
  return options;
}

// pgn-stats accepts the reading options plus --out and --range, both of which take a value.
std::vector<OptionSpec> PgnStatsOptions() {
  std::vector<OptionSpec> options = ReadingOptions();
  options.push_back({"out", true});
  options.push_back({"range", true});
  return options;
}

// minPositional 2 requires BOOK plus at least one FILE or PART. 1 << 20 is the upper bound on how
// many positional words ParseArguments accepts.
const CommandRegistrar kImportPgn{Command{"import-pgn", "read PGN files and merge their statistics into a book",
                                          ImportUsage(), ImportPgnOptions(), 2, 1 << 20, RunImportPgn}};

const CommandRegistrar kPgnStats{Command{"pgn-stats", "print the statistics buffer of PGN files", StatsUsage(),
                                         PgnStatsOptions(), 2, 1 << 20, RunPgnStats}};

}  // namespace

}  // namespace vbm::cli
