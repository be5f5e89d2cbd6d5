// booktool audit: the engine checks the book below a position, and the moves that lose are listed.
#include <signal.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>

#include "command_support.h"
#include "audit/engine_audit.h"
#include "platform/text.h"

namespace vbm::cli {

namespace {

// What Ctrl+C ends with once the book has been saved: the shell's code for an interrupt.
constexpr int kExitInterrupted = 130;

// The help text for audit. AuditUsage joins it with the shared position and force help, and
// RunAudit prints the result after any option error.
constexpr const char* kAuditUsage =
    "Usage: booktool audit BOOK [options]\n"
    "\n"
    "Checks the book with UCI engines. Walks the book from the position and\n"
    "collects its leaves: book moves with weight above 0 whose resulting position\n"
    "has no enabled book move (each such position once). A pool of engines\n"
    "evaluates them (ucinewgame, position fen, go); the final score before\n"
    "\"bestmove\" becomes the value of the leaf moves, from the point of view of\n"
    "the side that made the move, a mate in n as +-(32000 - n), centipawns held\n"
    "to +-30999, below every mate. Then MiniMax runs\n"
    "from the position and every drop is listed: a move with weight above 0 whose\n"
    "value is more than --drop centipawns below the best move of its position\n"
    "(disabled moves count as alternatives). Then the book is saved.\n"
    "\n"
    "Evaluations are kept in BOOK.evals beside the book, so a rerun or an audit\n"
    "after new moves evaluates only what is new; a record from a shallower search\n"
    "than asked is not used. An engine that crashes, hangs past --timeout or\n"
    "answers nonsense is restarted and its leaf tried once more, then counted as\n"
    "failed; an engine that fails 3 searches in a row is given up. With no engine\n"
    "left the audit stops early: what was evaluated is kept as on Ctrl+C, and it\n"
    "exits with 1. Ctrl+C stops the engines, keeps what was evaluated (in\n"
    "BOOK.evals and in the book, which is saved) and exits with 130.\n"
    "\n"
    "Output: a title line; the MiniMax jumps, if --jump lists any; the drops,\n"
    "largest first, one per line as\n"
    "  LINE | SAN LINE | value V | best MOVE B | drop D\n"
    "(the line from the start in coordinates as the game line writes it, then in\n"
    "SAN; values as stored, from the point of view of the side making the move);\n"
    "and the summary: leaves, evaluated, from the cache, kept, failed (by reason:\n"
    "timeout, engine ended, no score), engine time, leaves per second.\n"
    "\n"
    "Options:\n"
    "  --engine PATH  the UCI engine (default: EnginePath in settings.ini)\n"
    "  --engines K    engines side by side, 1 to 256 (default: the number of cores)\n"
    "  --threads T    the engine option Threads, 1 to 1024 (default 1)\n"
    "  --hash MB      the engine option Hash, 1 to 1048576 (default 64)\n"
    "  --depth N      each leaf searched to depth N, 1 to 255 (default 18)\n"
    "  --nodes N      each leaf searched for N nodes instead\n"
    "  --movetime MS  each leaf searched for MS milliseconds instead\n"
    "  --timeout S    seconds a leaf may take before its engine counts as hung\n"
    "                 (default 10 times the movetime, at least 1; else 60)\n"
    "  --jump CP      MiniMax's critical score jump, 0 to 32767 (default 0: every\n"
    "                 value with something evaluated below it is backed up)\n"
    "  --drop CP      the drop worth reporting, 0 to 65534 (default 50)\n"
    "  --keep-values  a leaf whose moves all have a value is not evaluated\n"
    "  --redo         evaluate again what BOOK.evals already holds\n";

// This flag is written only by OnInterrupt and read only by the pendingEvents check in RunAudit. A
// volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

// The handler only sets the flag. The cancel itself happens on the run's own thread, the next time
// it checks for events.
void OnInterrupt(int) { interrupted = 1; }

// Ctrl+C for the length of the audit: the run's event checks see it and stop the run.
class InterruptGuard {
 public:
  // The flag is cleared first, so an interrupt left over from an earlier run cannot cancel this
  // one. The handler is installed with an empty mask and no flags, and the action it replaces is
  // saved in previous_.
  InterruptGuard() {
    interrupted = 0;
    struct sigaction on {};
    on.sa_handler = OnInterrupt;
    sigemptyset(&on.sa_mask);
    ::sigaction(SIGINT, &on, &previous_);
  }
  // Restores the saved action, so Ctrl+C after the audit behaves as it did before. The guard must
  // therefore live until RunEngineAudit returns.
  ~InterruptGuard() { ::sigaction(SIGINT, &previous_, nullptr); }
  // A copy would restore previous_ a second time in its own destructor.
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  // The SIGINT action in force before the guard, filled in by the sigaction call in the
  // constructor.
  struct sigaction previous_ {};
};

// Used both for the command's registration and after an option error, so both show the same full
// text.
std::string AuditUsage() { return std::string(kAuditUsage) + kPositionOptionsHelp + kForceOptionHelp; }

// Starts from the position options. The names in the first list take a value and the three flags
// take none; "force" is read later by MayRewriteBook.
std::vector<OptionSpec> AuditOptionSpecs() {
  std::vector<OptionSpec> options = PositionOptions();
  for (const char* name :
       {"engine", "engines", "threads", "hash", "depth", "nodes", "movetime", "timeout", "jump", "drop"}) {
    options.push_back({name, true});
  }
  for (const char* flag : {"keep-values", "redo", "force"}) options.push_back({flag, false});
  return options;
}

// A whole number from `low` to `high`, digits only.
std::optional<std::uint64_t> WholeNumber(const std::string& text, std::uint64_t low, std::uint64_t high) {
  // Empty text and text over 16 characters are refused before parsing. At most 16 digits stay
  // below 10^16, so the loop cannot overflow a uint64. A sign fails at the digit check, and
  // leading zeros are accepted: "007" gives 7.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The range check comes after parsing, so "0" for --engines (1 to 256) is refused here.
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Reads the options into `o`; returns the error text for a wrong command line.
std::optional<std::string> ReadAuditOptions(const Arguments& args, AuditOptions& o) {
  // An option that is not given yields no error and leaves `into` as it is, keeping the default
  // set before. The value is cast to the target's own type, so one lambda fills fields of
  // different types.
  const auto number = [&args](const char* name, std::uint64_t low, std::uint64_t high,
                              auto& into) -> std::optional<std::string> {
    const std::optional<std::string> text = args.Value(name);
    if (!text) return std::nullopt;
    const std::optional<std::uint64_t> v = WholeNumber(*text, low, high);
    if (!v) {
      return "--" + std::string(name) + " takes a whole number from " + std::to_string(low) + " to " +
             std::to_string(high);
    }
    into = static_cast<std::remove_reference_t<decltype(into)>>(*v);
    return std::nullopt;
  };
  o.enginePath = args.ValueOr("engine", "");
  // Set before the number loop so that a given --engines overwrites it.
  o.engines = DefaultEngineCount();
  int limits = 0;
  // --depth, --nodes and --movetime all write o.limit.amount, so more than one would let a later
  // value silently replace an earlier one. With --depth or none of them, the kind stays as
  // AuditOptions initialises it.
  for (const char* name : {"depth", "nodes", "movetime"}) limits += args.Has(name) ? 1 : 0;
  if (limits > 1) return std::string("give only one of --depth, --nodes and --movetime");
  if (args.Has("nodes")) o.limit.kind = SearchLimit::Kind::kNodes;
  if (args.Has("movetime")) o.limit.kind = SearchLimit::Kind::kMovetime;
  // The elements of a braced list are evaluated left to right, so every given option is parsed and
  // stored before the loop runs. The error reported is the first one in this order: with a bad
  // --threads and a bad --drop, only --threads is named.
  for (auto error :
       {number("engines", 1, 256, o.engines), number("threads", 1, 1024, o.threads),
        number("hash", 1, 1 << 20, o.hashMb), number("depth", 1, 255, o.limit.amount),
        number("nodes", 1, 1'000'000'000'000'000, o.limit.amount), number("movetime", 1, 86'400'000, o.limit.amount),
        number("jump", 0, 32767, o.jump), number("drop", 0, 65534, o.drop)}) {
    if (error) return error;
  }
  if (const std::optional<std::string> text = args.Value("timeout")) {
    const std::optional<double> seconds = ParseDecimal(*text);
    // Any text with a minus sign is refused, whatever ParseDecimal makes of it. The range is
    // checked before rounding.
    if (!seconds || *seconds < 0.001 || *seconds > 86400 || text->find('-') != std::string::npos) {
      return std::string("--timeout takes seconds from 0.001 to 86400");
    }
    // Rounded to the nearest millisecond: "2.5" gives 2500 ms and "0.001" gives 1 ms. Without
    // --timeout the value in AuditOptions is kept.
    o.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(*seconds * 1000)));
  }
  o.keepValues = args.Has("keep-values");
  o.redo = args.Has("redo");
  return std::nullopt;
}

// The order is options, the rewrite check, the locked open, the position, and only then the
// interrupt guard and the engine run. Any failure before the run leaves the book unsaved.
int RunAudit(const Arguments& args, CliFrontEnd& frontEnd) {
  AuditOptions options;
  if (const std::optional<std::string> error = ReadAuditOptions(args, options)) {
    std::fputs(("booktool audit: " + *error + "\n\n" + AuditUsage()).c_str(), stderr);
    return kExitUsage;
  }
  // Checked before the session opens, so a file whose size is not whole records stays untouched
  // unless --force is given.
  if (!MayRewriteBook(args.positional[0], args)) return kExitFailure;
  Session session(frontEnd);
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;

  // Installed only after setup, so Ctrl+C while the book opens still has its previous effect.
  InterruptGuard guard;
  // ProcessPendingEvents runs this at each event check and turns the flag into a cancel request.
  // The lambda captures the local session by reference, which is why it is cleared right after the
  // run.
  frontEnd.pendingEvents = [&session] {
    if (interrupted != 0) session.RequestCancel();
  };
  // The analysis text before the run, so that only the audit's own report is written at the substr
  // below.
  const std::size_t before = session.view().analysis.text.size();
  const AuditSummary summary = RunEngineAudit(session, options);
  frontEnd.pendingEvents = nullptr;
  // The progress line on stderr is erased before the report goes to standard output.
  frontEnd.FinishProgress();
  // A failed audit returns here, before anything is printed or saved.
  if (summary.outcome == AuditOutcome::kFailed) return kExitFailure;
  {
    Output out;
    out.Write(std::string_view(session.view().analysis.text).substr(before));
  }
  // A stopped audit keeps what it evaluated: the book is saved either way.
  if (!session.SaveBook()) return kExitFailure;
  // After the save, a cancelled run exits with 130, a run left without engines with 1, and a
  // finished run with 0.
  switch (summary.outcome) {
    case AuditOutcome::kCancelled: return kExitInterrupted;
    case AuditOutcome::kNoEngine: return kExitFailure;  // the report says why
    case AuditOutcome::kFinished:
    case AuditOutcome::kFailed: break;
  }
  return kExitSuccess;
}

// A namespace-scope object, so AuditUsage and AuditOptionSpecs run during static initialisation,
// before main.
const CommandRegistrar kAudit{Command{
    "audit",
    "let UCI engines evaluate the book's leaves, back the values up and list the moves that lose",
    AuditUsage(),
    AuditOptionSpecs(),
    1,
    1,
    RunAudit,
}};

}  // namespace

}  // namespace vbm::cli
