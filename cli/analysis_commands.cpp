// Whole-book commands: export, the two imports and the analyses of the Analysis menu.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "analysis/run_analysis.h"
#include "book/book_entry.h"
#include "chess/hash.h"
#include "command_support.h"
#include "import/binary_import.h"
#include "import/text_import.h"
#include "platform/text.h"

namespace vbm::cli {

namespace {

constexpr const char* kAnalyseUsage =
    "Usage: booktool analyse BOOK OPERATION [--fen FEN] [--line MOVES] [--force]\n"
    "\n"
    "Walks the book from the position and prints the text the run adds to the\n"
    "analysis window: the lines found, \"Analysis finished!\" and the leaf count.\n"
    "Away from the initial position only the part of the book below it is walked.\n"
    "\n"
    "Operations:\n"
    "  find-comment MARK   entries with the comment MARK: ! !! ? ?? !? ?! *\n"
    "  find-flag           entries with the Flag flag\n"
    "  find-disabled       entries with weight 0\n"
    "  minimax [JUMP]      propagates values upwards and lists the moves whose value\n"
    "                      differs from the one below by more than JUMP centipawns\n"
    "                      (default 50, 0 to disable); saves the book\n"
    "  find-position HASH  game lines of the positions with this hash (0x + 16 hex digits)\n"
    "  find-move HASH      entries whose 8-byte key equals HASH\n"
    "  remove-orphans      deletes the entries the walk does not reach; saves the book\n"
    "  find-weak --min-games N --below P\n"
    "                      book moves whose position has at least N games (default 20)\n"
    "                      in BOOK.stats and scores below P% (default 40) for the side\n"
    "                      that moved\n"
    "\n"
    "Options:\n";

void UsageError(const std::string& command, const std::string& text, const std::string& usage) {
  std::fputs(("booktool " + command + ": " + text + "\n\n" + usage).c_str(), stderr);
}

std::string AnalyseUsage() {
  return std::string(kAnalyseUsage) + kPositionOptionsHelp + kForceOptionHelp + kProgressOptionsHelp;
}

std::vector<OptionSpec> AnalyseOptions() {
  std::vector<OptionSpec> options = PositionOptions();
  options.push_back({"force", false});
  options.push_back({"min-games", true});
  options.push_back({"below", true});
  return WithProgressOptions(options);
}

// A whole or decimal number from 0 to 32767; its integer part, as the jump dialog takes it.
std::optional<int> ParseJump(const std::string& text) {
  // Any '-' anywhere refuses the text before it is parsed, so only an unsigned or "+" value
  // reaches ParseDecimal and the range check.
  if (text.find('-') != std::string::npos) return std::nullopt;  // no sign but "+"
  const std::optional<double> v = ParseDecimal(text);
  if (!v || *v < 0 || *v > 32767) return std::nullopt;
  // The floor drops the fraction as the dialog does: "50.9" gives a jump of 50. The range check
  // has already kept the value within int.
  return static_cast<int>(std::floor(*v));
}

// Reads OPERATION [ARG] into the request; returns the error text for a wrong command line.
std::optional<std::string> ReadOperation(const Arguments& args, AnalysisRequest& request, bool& saves) {
  // positional[0] is BOOK, [1] the operation and [2], when given, its ARG. Whether [2] may be
  // present is decided only after the operation is known, at the takesArgument check below.
  const std::string& op = args.positional[1];
  const std::optional<std::string> arg =
      args.positional.size() > 2 ? std::optional<std::string>(args.positional[2]) : std::nullopt;
  // saves is reset here, so only minimax and remove-orphans report a write to RunAnalyse.
  saves = false;
  // Set only by the operations that accept ARG. An ARG given to any other operation is refused
  // after the chain, e.g. "find-flag x" gives "unexpected argument x".
  bool takesArgument = false;
  if (op == "find-comment") {
    if (!arg) return "find-comment needs a MARK";
    request.operation = AnalysisOperation::kFindComment;
    request.comment = CommentCodeOfMark(*arg);
    // A mark the lookup does not know comes back as 0, which is taken as an invalid comment.
    if (request.comment == 0) return "Invalid Comment!";
    takesArgument = true;
  } else if (op == "find-flag") {
    request.operation = AnalysisOperation::kFindFlag;
  } else if (op == "find-disabled") {
    request.operation = AnalysisOperation::kFindDisabled;
  } else if (op == "minimax") {
    request.operation = AnalysisOperation::kMiniMax;
    // The default is 50 centipawns. An explicit "0" sets the jump to 0, which the usage describes
    // as disabling the listing.
    request.jump = 50;
    if (arg) {
      const std::optional<int> jump = ParseJump(*arg);
      if (!jump) return "Invalid Value!";
      request.jump = *jump;
    }
    takesArgument = true;
    saves = true;
  } else if (op == "find-position" || op == "find-move") {
    if (!arg) return op + " needs a HASH";
    // Both hash operations parse the same 0x-prefixed text into targetKey; only the operation
    // tells a position hash from an 8-byte entry key.
    request.operation = op == "find-position" ? AnalysisOperation::kFindPosition : AnalysisOperation::kFindPositionMove;
    if (!ParseHashText(*arg, request.targetKey)) return "Invalid Hash!";
    takesArgument = true;
  } else if (op == "find-weak") {
    // find-weak takes no positional ARG, so takesArgument stays false and its two thresholds come
    // only from the options.
    request.operation = AnalysisOperation::kFindWeakMoves;
    request.minGames = 20;
    request.belowPercent = 40;
    if (args.Has("min-games")) {
      const std::optional<double> v = ParseDecimal(args.ValueOr("min-games", ""));
      // A whole number from 1 to 1,000,000,000: "20.0" passes as 20, while "20.5" fails the floor
      // test and "0" fails the lower bound. The upper bound keeps the cast within int.
      if (!v || *v < 1 || *v > 1000000000 || std::floor(*v) != *v) return "Invalid Value!";
      request.minGames = static_cast<int>(*v);
    }
    if (args.Has("below")) {
      const std::optional<double> v = ParseDecimal(args.ValueOr("below", ""));
      // A whole percent from 0 to 100. "40" means a move is weak when the side that moved scores
      // below 40%.
      if (!v || *v < 0 || *v > 100 || std::floor(*v) != *v) return "Invalid Value!";
      request.belowPercent = static_cast<int>(*v);
    }
  } else if (op == "remove-orphans") {
    request.operation = AnalysisOperation::kRemoveOrphans;
    saves = true;
  } else {
    return "unknown operation " + op;
  }
  if (arg && !takesArgument) return "unexpected argument " + *arg;
  // The thresholds are refused for other operations rather than ignored, e.g. "find-flag --below
  // 30" is a usage error.
  if (op != "find-weak" && (args.Has("min-games") || args.Has("below")))
    return "--min-games and --below are find-weak's";
  return std::nullopt;
}

int RunAnalyse(const Arguments& args, CliFrontEnd& frontEnd) {
  AnalysisRequest request;
  bool saves = false;
  // A command-line error prints the usage and exits before any book is opened.
  if (const std::optional<std::string> error = ReadOperation(args, request, saves)) {
    UsageError("analyse", *error, AnalyseUsage());
    return kExitUsage;
  }
  // For the two saving operations, MayRewriteBook is asked before the session opens anything, so a
  // refused book is never read or changed.
  if (saves && !MayRewriteBook(args.positional[0], args)) return kExitFailure;
  Session session(frontEnd);
  // The opener is chosen by saves: minimax and remove-orphans open the book to write, and the
  // searches open it read-only.
  if (!(saves ? OpenBookToWrite : OpenBook)(session, frontEnd, args.positional[0])) return kExitFailure;
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;

  // The text length is remembered before the run, so only what this run appends is printed; text
  // already in the analysis view is left out.
  const std::size_t before = session.view().analysis.text.size();
  const AnalysisResult result = ExecuteAnalysis(session, request);
  // Progress is finished before the outcome is checked, so it is closed on failure too.
  frontEnd.FinishProgress();
  if (result.outcome != AnalysisOutcome::kFinished) return kExitFailure;
  {
    // The block ends out's lifetime before the book is saved.
    Output out;
    out.Write(std::string_view(session.view().analysis.text).substr(before));
  }
  // Read-only operations stop here. A failed run has already returned, so a saving operation
  // writes the book only after a finished run.
  if (!saves) return kExitSuccess;
  return session.SaveBook() ? kExitSuccess : kExitFailure;
}

int RunExport(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = args.positional[1];
  // With --force the export may replace an existing file; otherwise the usage requires that FILE
  // does not exist yet.
  request.replaceExport = args.Has("force");
  const AnalysisResult result = ExecuteAnalysis(session, request);
  return result.outcome == AnalysisOutcome::kFinished ? kExitSuccess : kExitFailure;
}

// Both imports start at the initial position. An import that went on, as the windows' imports
// do (moves skipped, a full book, a file that stops early), is saved with its messages on stderr;
// only a refused one (no such file) fails and leaves the book as it was. One that warned that
// nothing at all could be read from the file exits with kExitWarning once saved.
template <typename ImportFunction>
int RunImport(const Arguments& args, CliFrontEnd& frontEnd, ImportFunction import) {
  if (!MayRewriteBook(args.positional[0], args)) return kExitFailure;
  Session session(frontEnd);
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  // An empty Arguments is passed, so any --fen or --line is ignored and the import always starts
  // from the initial position.
  if (!SetUpPosition(session, frontEnd, Arguments{})) return kExitFailure;
  bool warned = false;
  const ImportOutcome outcome = import(session, args.positional[1], warned);
  frontEnd.FinishProgress();
  // kNoFile is the only outcome that leaves the book unsaved; partial imports fall through to the
  // save.
  if (outcome == ImportOutcome::kNoFile) return kExitFailure;
  if (!session.SaveBook()) return kExitFailure;
  // The warning exit applies only after a successful save; a failed save returns kExitFailure even
  // when warned.
  return warned ? kExitWarning : kExitSuccess;
}

int RunImportBinary(const Arguments& args, CliFrontEnd& frontEnd) {
  // The binary import never sets warned, so import-binary exits only with kExitSuccess or
  // kExitFailure.
  return RunImport(args, frontEnd,
                   [](Session& s, const std::string& path, bool&) { return ImportBinaryFile(s, path); });
}

int RunImportText(const Arguments& args, CliFrontEnd& frontEnd) {
  return RunImport(args, frontEnd, [](Session& s, const std::string& path, bool& warned) {
    ImportCounts counts;
    const ImportOutcome outcome = ImportAlgebraicFile(s, path, &counts);
    // warned is true only when nothing at all could be read from the file, which the import-text
    // usage reports as exit 3.
    warned = counts.nothingRead;
    return outcome;
  });
}

// AnalyseUsage and AnalyseOptions run while this namespace-scope object is initialised, so the
// help text and option list are built once.
const CommandRegistrar kAnalyse{Command{
    "analyse",
    "search the book, run the minimax pass or remove orphans",
    AnalyseUsage(),
    AnalyseOptions(),
    2,
    3,
    RunAnalyse,
}};

const CommandRegistrar kExportCommand{Command{
    "export",
    "write the book tree below a position to an export file",
    std::string("Usage: booktool export BOOK FILE [--fen FEN] [--line MOVES] [--force]\n"
                "\n"
                "Writes every entry reachable from the position to FILE as 6-byte records\n"
                "(move word, value, flags, weight) in pre-order, with an all-zero record\n"
                "closing each position. FILE must not exist yet unless --force is given.\n"
                "\n"
                "Options:\n") +
        kPositionOptionsHelp + kForceReplaceOptionHelp,
    [] {
      // export accepts the position options and --force, but unlike analyse and the imports it
      // adds no progress options.
      std::vector<OptionSpec> options = PositionOptions();
      options.push_back({"force", false});
      return options;
    }(),
    2,
    2,
    RunExport,
}};

// import-binary's options are only --force and the progress ones, so it always replays from the
// initial position.
const CommandRegistrar kImportBinary{Command{
    "import-binary",
    "replay an export file into a book",
    "Usage: booktool import-binary BOOK FILE [--force]\n"
    "\n"
    "Replays the export file FILE from the initial position: every move is stored\n"
    "with the file's value, flags and weight. A move that is not one of its\n"
    "position's moves is skipped with every record below it; the count is printed\n"
    "on stderr. Then saves the book, also when the replay stopped early (full book,\n"
    "damaged or too deep file). Exits 1 only when FILE cannot be read or BOOK is\n"
    "refused (see --force).\n"
    "\n"
    "Options:\n" +
        std::string(kForceOptionHelp) + kProgressOptionsHelp,
    WithProgressOptions({{"force", false}}),
    2,
    2,
    RunImportBinary,
}};

const CommandRegistrar kImportText{Command{
    "import-text",
    "add lines of coordinate moves to a book",
    "Usage: booktool import-text BOOK FILE [--force]\n"
    "\n"
    "Each line of FILE is a line of play from the initial position in coordinate\n"
    "moves (\"e2e4 e7e5 g1f3\"); \";\" starts a comment line. New entries get the\n"
    "Priority flag; a move followed by \"-\" is set to Never and Tournament Never.\n"
    "A move that is not one of its position's moves is not played, nor is the rest\n"
    "of its line; the count is printed on stderr. Then saves the book. Exits 1 only\n"
    "when FILE cannot be read or BOOK is refused (see --force), 3 after a warning\n"
    "that no move at all could be read from FILE (binary data, say).\n"
    "\n"
    "Options:\n" +
        std::string(kForceOptionHelp) + kProgressOptionsHelp,
    WithProgressOptions({{"force", false}}),
    2,
    2,
    RunImportText,
}};

}  // namespace

}  // namespace vbm::cli
