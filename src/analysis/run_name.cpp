/*
 * Builds two report lines from plain values, holding no state: the name an analysis run writes
 * first, from its request and game line, and the summary line of Remove Orphans.
 */
#include "analysis/run_name.h"

#include "book/book_entry.h"

namespace vbm {

std::string AnalysisRunName(const AnalysisRequest& r, const std::string& gameLine) {
  using enum AnalysisOperation;
  std::string name;
  switch (r.operation) {
    case kFindComment:
      // A comment code outside 1 .. 7 gives an empty mark instead of reading past kCommentMarks,
      // so a code of 0 names the run "Find Comment, ".
      name = "Find Comment, " +
             std::string(r.comment >= 1 && r.comment <= 7 ? kCommentMarks[static_cast<std::size_t>(r.comment)] : "");
      break;
    case kRemoveOrphans: name = "Remove Orphans"; break;
    case kFindFlag: name = "Find Flag"; break;
    case kFindDisabled: name = "Find Disabled"; break;
    case kMiniMax: name = "MiniMax, jump " + std::to_string(r.jump); break;
    case kFindPosition: name = "Find Position (Hash), " + HashToText(r.targetKey); break;
    case kFindPositionMove: name = "Find Position/Move (Hash), " + HashToText(r.targetKey); break;
    case kExport: name = "Export, " + r.exportPath; break;
    case kFindWeakMoves:
      name = "Find Weak Moves, at least " + std::to_string(r.minGames) + " games, below " +
             std::to_string(r.belowPercent) + "%";
      break;
    // An operation value with no case of its own is named by its number, for example 8 gives
    // "Analysis 8".
    default: name = "Analysis " + std::to_string(static_cast<int>(r.operation)); break;
  }
  // The suffix is added only when the caller passes a game line, so "MiniMax, jump 50" becomes
  // "MiniMax, jump 50, from e2e4 e7e5".
  if (!gameLine.empty()) name += ", from " + gameLine;
  return name;
}

std::string RemoveOrphansSummary(const AnalysisResult& result, std::int32_t entriesLeft) {
  return "Remove Orphans: " + std::to_string(result.visitedEntries) + " entries reached, " +
         std::to_string(result.orphansRemoved) + " orphans removed, " + std::to_string(entriesLeft) + " entries left";
}

}  // namespace vbm
