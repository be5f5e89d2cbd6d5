// Commands on a book file: stats, dump, list and play.
#include <charconv>
#include <cstdio>

#include "book/book_file.h"
#include "command_support.h"
#include "core/opening_names.h"
#include "engine/eval_values.h"

namespace vbm::cli {

namespace {

// Indexed by a nibble, in upper case: byte 0x3A becomes "3A".
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the decimal text of `v` at `p` and returns the end.
char* AppendNumber(char* p, int v) { return std::to_chars(p, p + 12, v).ptr; }

// Opens without a lock or the rewrite check, because nothing is saved. "Unsaved" prints true when
// unsavedChanges() is at least 1.
int RunStats(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  // A note, as the window asks before it opens such a file: the bytes after the last whole
  // record are not read.
  if (!HasWholeRecords(args.positional[0])) {
    // Checked after OpenBook, so the note follows any load message. The whole records are still
    // counted.
    std::fputs(("booktool: " + args.positional[0] +
                " does not look like a book file (its size is not a multiple of 12 bytes); the bytes after its "
                "last whole record are not read\n")
                   .c_str(),
               stderr);
  }
  Output out;
  out.Line("Entries: " + std::to_string(session.book().entryCount()));
  out.Line(std::string("Unsaved: ") + (session.unsavedChanges() >= 1 ? "true" : "false"));
  return kExitSuccess;
}

int RunDump(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  Output out;
  // The longest line is 16 hex digits, then three numbers of at most 12 characters each
  // (AppendNumber's bound), plus 4 separators: 56 characters, which fits in 64.
  char line[64];
  // Entries are printed in the book's stored order, by index from 0 to entryCount() - 1.
  for (std::int32_t i = 0; i < session.book().entryCount(); ++i) {
    const BookEntry& e = session.book()[i];
    char* p = line;
    // Each key byte is written high nibble first, byte 0 first.
    for (std::uint8_t b : e.key) {
      *p++ = kHexDigits[b >> 4];
      *p++ = kHexDigits[b & 15];
    }
    *p++ = ' ';
    p = AppendNumber(p, e.value);
    *p++ = ' ';
    p = AppendNumber(p, e.flags);
    *p++ = ' ';
    p = AppendNumber(p, e.weight);
    *p++ = '\n';
    // The line is written as one view of the buffer, of length p - line, with no terminating zero
    // needed.
    out.Write(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
  return kExitSuccess;
}

// With --stats, engine values come from EvalValues, keyed by book path and position, and opening
// names come from the ECO file. Without it, neither source is set.
int RunList(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  const bool stats = args.Has("stats");
  EvalValues values;
  if (stats) {
    session.SetEngineValueLookup(
        [&values](const std::string& bookPath, const Hash8& position) { return values.Find(bookPath, position); });
    session.SetOpeningNames(OpeningNames::Read(DefaultEcoPath()));
  }
  // The position is set up after the value and name sources are attached.
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;
  // Without --stats the list is the plain one, whatever the book keeps beside it.
  session.SetStatisticsShown(stats);
  // The list is built as the window builds it: book data looked up, shares computed, sorted.
  session.GenerateMoves();
  Output out;
  // Each header line is printed only with --stats and only when the session produced it.
  if (stats && !session.view().main.openingName.empty()) out.Line(session.view().main.openingName);
  if (stats && !session.view().main.statisticsHeader.empty()) out.Line(session.view().main.statisticsHeader);
  for (const std::string& line : session.view().main.listLines) out.Line(line);
  return kExitSuccess;
}

// The rewrite check and the locked open come before any change. The auto-priority flag and the
// line text must be set before ApplyGameLineText reads them.
int RunPlay(const Arguments& args, CliFrontEnd& frontEnd) {
  if (!MayRewriteBook(args.positional[0], args)) return kExitFailure;
  Session session(frontEnd);
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  session.SetAutoPriority(args.Has("auto-priority"));
  session.SetGameText(args.ValueOr("line", ""));
  // An unreadable line, a move from an empty square or a full book (each with its message) means
  // the replay did not store what was asked: the file is left as it was.
  if (!session.ApplyGameLineText()) return kExitFailure;
  // Reached only when the whole line was applied. A failed save also gives the failure exit.
  if (!session.SaveBook()) return kExitFailure;
  return kExitSuccess;
}

// Takes no options; the usage text describes the output of a freshly loaded book.
const CommandRegistrar kStats{Command{
    "stats",
    "print the number of entries of a book",
    "Usage: booktool stats BOOK\n"
    "\n"
    "Prints \"Entries: N\" and \"Unsaved: false\" for the book file BOOK.\n",
    {},
    1,
    1,
    RunStats,
}};

// The line layout described here matches what RunDump builds: hex key, value, flags and weight.
const CommandRegistrar kDump{Command{
    "dump",
    "print every entry of a book",
    "Usage: booktool dump BOOK\n"
    "\n"
    "Prints one line per entry in book order: the 8 key bytes as 16 hex digits\n"
    "(byte 0 first), the stored value (signed; -32768 = none), the flags byte and\n"
    "the weight, separated by single spaces.\n",
    {},
    1,
    1,
    RunDump,
}};

const CommandRegistrar kList{Command{
    "list",
    "print the book move list of a position",
    std::string("Usage: booktool list BOOK [--fen FEN] [--line MOVES] [--stats]\n"
                "\n"
                "Prints the book move list of the position as the main window shows it: the\n"
                "book moves with their shares, \"---\", then the other moves.\n"
                "\n"
                "Options:\n") +
        kPositionOptionsHelp +
        "  --stats        first the opening's ECO code and name (from pgn-extract's\n"
        "                 eco.pgn), then a header and, on every book move, the games of\n"
        "                 the position it leads to (BOOK.stats), the score of the side\n"
        "                 that moved and the draws in %, the movers' average Elo, the\n"
        "                 latest year and the engine's score from BOOK.evals\n",
    [] {
      // The position options plus the --stats flag, built by a lambda invoked in place inside the
      // aggregate initialiser.
      std::vector<OptionSpec> options = PositionOptions();
      options.push_back({"stats", false});
      return options;
    }(),
    1,
    1,
    RunList,
}};

// The usage text promises no save on a failed line, which RunPlay keeps by returning before
// SaveBook.
const CommandRegistrar kPlay{Command{
    "play",
    "store the moves of a game line in a book",
    "Usage: booktool play BOOK --line MOVES [--auto-priority] [--force]\n"
    "\n"
    "Replays MOVES from the initial position as the Apply button does, storing\n"
    "every move in the book, then saves the book. Nothing is saved when the line\n"
    "cannot be played.\n"
    "\n"
    "Options:\n"
    "  --line MOVES      moves separated by spaces, in coordinates, for example\n"
    "                    \"e2e4 e7e5 e1g1 e7e8q\", or in SAN, \"1. e4 e5 2. Nf3\"\n"
    "  --auto-priority   new entries get the Priority flag\n"
    "  --force           save even when BOOK does not look like a book file (its\n"
    "                    size is not a multiple of 12 bytes)\n",
    {{"line", true, true}, {"auto-priority", false}, {"force", false}},
    1,
    1,
    RunPlay,
}};

}  // namespace

}  // namespace vbm::cli
