// The engine audit: every leaf of the book below the current position evaluated by a pool of
// engines (or taken from the evaluation cache), the scores stored as the leaves' values, MiniMax
// run over them, and the moves that lose reported.
//
// The report goes into the analysis text: a title line, the MiniMax jumps if any, the drops
// (largest first) and one summary line. booktool prints it; the window shows it in the analysis
// window, where double-clicking a reported line plays it on the board.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/search_limit.h"

namespace vbm {

class RunContext;
class Session;

struct AuditOptions {
  std::string enginePath;  // empty: EnginePath of settings.ini
  int engines = 1;
  int threads = 1;
  int hashMb = 64;
  SearchLimit limit;  // depth 18 unless told otherwise
  // Per leaf; zero for the default: 10 times the movetime (at least a second), else 60 s.
  std::chrono::milliseconds timeout{0};
  int jump = 0;             // MiniMax's critical score jump
  int drop = 50;            // a move whose value is more than this below the best of its position is reported
  bool keepValues = false;  // a leaf whose entries all have a value is not evaluated
  bool redo = false;        // the cache is not read (what is evaluated is still added to it)
};

// The number of engines an audit starts unless told otherwise: one per core.
int DefaultEngineCount();
// The per-leaf timeout the options come to.
std::chrono::milliseconds LeafTimeout(const AuditOptions& options);

enum class AuditOutcome {
  kFinished,   // evaluated, backed up, reported
  kCancelled,  // stopped: the finished evaluations are in the book and the cache, nothing else changed
  kNoEngine,   // every engine was given up: kept as after kCancelled, the report says why
  kFailed,     // refused before anything changed (no engine, no cache, the engine did not start)
};

struct AuditSummary {
  AuditOutcome outcome = AuditOutcome::kFailed;
  std::int64_t leaves = 0;     // leaf positions (leaf moves that transpose count once)
  std::int64_t evaluated = 0;  // by an engine in this run
  std::int64_t fromCache = 0;
  std::int64_t kept = 0;  // --keep-values: every leaf move there already had a value
  std::int64_t failed = 0;
  // The failed leaves by the reason of their last try: no answer within the timeout, the engine
  // ended, a search without a score.
  std::int64_t failedTimeout = 0;
  std::int64_t failedEnded = 0;
  std::int64_t failedNoScore = 0;
  std::int64_t drops = 0;
  double engineSeconds = 0;  // from the first search handed over to the last one finished
};

// Runs the audit from the session's current position. Messages go through the front end; the
// report is appended to the analysis text. Cancel (Session::RequestCancel) is honoured at every
// event check.
AuditSummary RunEngineAudit(RunContext& context, const AuditOptions& options);
// The same on the session's run context.
AuditSummary RunEngineAudit(Session& session, const AuditOptions& options);

// The summary line: "Leaves: 12, evaluated: 9, from the cache: 2, kept: 1, failed: 0, engine
// time: 3.21 s, leaves per second: 2.80"; failed leaves by reason when there are any, as in
// "failed: 3 (timeout 2, engine ended 1)".
std::string AuditSummaryText(const AuditSummary& summary);

}  // namespace vbm
