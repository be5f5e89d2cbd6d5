// The whole-book operations of the Analysis menu and the export: each walks every book entry
// reachable from the current position (walk/book_walk.h) with a visitor of its own
// (analysis_visitors.h).
//
// RunAnalysis is the menu command: it asks the start-position question and the input of the
// operation, then hands a filled AnalysisRequest to ExecuteAnalysis, which does the run itself.
// The command-line program calls ExecuteAnalysis directly with its own parameters.
//
// The runs themselves work through the run context (core/run_context.h) and cannot see the
// session; the menu command and the overloads on the session are the front end's entries
// (src/analysis/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <string>

#include "chess/hash.h"

namespace vbm {

class RunContext;
class Session;

enum class AnalysisOperation {
  kFindComment = 0,
  kRemoveOrphans = 1,
  kFindFlag = 2,
  kFindDisabled = 3,
  kMiniMax = 4,
  kFindPosition = 5,
  kFindPositionMove = 6,
  kExport = 7,
  // 8 is the PGN merge's walk.
  kFindWeakMoves = 9,
};

// The parameters of one run.
struct AnalysisRequest {
  AnalysisOperation operation = AnalysisOperation::kFindComment;
  int comment = 0;         // kFindComment: comment code 1 ("!") .. 7 ("*")
  int jump = 50;           // kMiniMax: critical score jump, 0 (off) .. 32767
  Hash8 targetKey{};       // kFindPosition, kFindPositionMove
  std::string exportPath;  // kExport: must not exist yet, unless replaceExport
  bool replaceExport = false;
  int minGames = 1;       // kFindWeakMoves: book moves whose position has at least this many games ...
  int belowPercent = 50;  // ... and a score for the side that moved below this, in percent (0 .. 100)
};

enum class AnalysisOutcome {
  kFinished,     // the walk ran and the report was appended
  kCancelled,    // ended before the walk: cancelled or invalid input; nothing appended
  kRefused,      // export to an existing file: nothing written
  kFailed,       // export file could not be created or written; no file left behind
  kInterrupted,  // cancelled during the walk: the board is back where it started, what was done
                 // stays (minimax values), nothing that needs the whole walk is done (no export
                 // file, no orphan removal); "Analysis cancelled!" appended
};

struct AnalysisResult {
  AnalysisOutcome outcome = AnalysisOutcome::kCancelled;
  std::int32_t leafCount = 0;
  std::int32_t visitedEntries = 0;
  std::int32_t orphansRemoved = 0;  // kRemoveOrphans
  std::int64_t exportRecords = 0;   // kExport
};

// The prompts of Find Weak Moves.
inline constexpr const char* kWeakMinGamesPrompt = "Find Weak Moves: at least how many games?";
inline constexpr const char* kWeakBelowPrompt = "Find Weak Moves: score for the side that moved below (in %)";

// The question asked before a whole-book run away from the initial position.
inline constexpr const char* kNotAtStartQuestion =
    "You are not at the startposition! Only a part of the Book will be scanned";

// The whole run of one operation, asking its input through the session's front end.
void RunAnalysis(Session& session, AnalysisOperation operation);

// The run without questions: walks from the current position as it stands (no start-position
// question) and appends the report to the analysis text. Errors are shown through the front end
// ("ERROR: File already existing!" and the like) and returned.
AnalysisResult ExecuteAnalysis(RunContext& context, const AnalysisRequest& request);
// The same on the session's run context.
AnalysisResult ExecuteAnalysis(Session& session, const AnalysisRequest& request);

}  // namespace vbm
