// Whole-book operations: a depth-first walk over every book entry reachable from the current
// position, with an operation-specific action at each step.
#pragma once

namespace vbm {

class Session;

enum AnalysisOperation {
  kFindComment = 0,
  kRemoveOrphans = 1,
  kFindFlag = 2,
  kFindDisabled = 3,
  kMiniMax = 4,
  kFindPosition = 5,
  kFindPositionMove = 6,
  kExport = 7,
  kPgnMerge = 8,
};

// The whole run of one operation, asking its input through the session's front end.
void RunAnalysis(Session& session, int operation);

}  // namespace vbm
