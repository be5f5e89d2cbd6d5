#include "walk/walk_run.h"

#include <exception>

#include "core/run_context.h"

namespace vbm {

WalkRun::WalkRun(RunContext& run) : run_(run) {
  Book& book = run_.writableBook();
  while (book.inBatch()) {
    book.EndBatch();
    ++batchDepth_;
  }
}

WalkRun::~WalkRun() {
  for (int i = 0; i < batchDepth_; ++i) run_.writableBook().BeginBatch();
}

WalkSummary WalkRun::Walk(WalkVisitor& visitor) {
  BookWalk walk(run_, visitor);
  const bool cancelledBefore = run_.ProcessEventsAndCheckCancel();
  run_.SetInputOn(false);
  const std::int32_t shownEntry = run_.currentEntry();
  // A visitor's failure (a full disk, no memory) goes to the caller once the window is given back
  // as after any walk: the walk has taken its moves back.
  std::exception_ptr failure;
  if (!cancelledBefore) {
    try {
      RunContext::DisplayOff quiet(run_);
      walk.Run();
    } catch (...) {
      failure = std::current_exception();
    }
    // The window showed positions of the walk as it passed them; a cancelled or failed walk takes
    // its moves back without showing any, so the position it returned to is shown here.
    run_.RefreshShownPosition();
  }
  run_.SetCurrentEntry(shownEntry);
  run_.SetInputOn(true);
  if (failure) std::rethrow_exception(failure);
  summary_.cancelled = run_.cancelRequested();
  summary_.leafCount = walk.leafCount();
  summary_.visitedEntries = walk.visited();
  progressShown_ = walk.progressShown();
  return summary_;
}

void WalkRun::Report(const std::string& lines) {
  if (summary_.cancelled) {
    run_.AppendReport("\nAnalysis cancelled!\n\n\n");
    return;
  }
  std::string text = "\nAnalysis finished!\nLeafNodeCount: ";
  text += std::to_string(summary_.leafCount);
  text += lines;
  text += "\n\n\n";
  run_.AppendReport(text);
}

void WalkRun::End() {
  if (progressShown_) {
    run_.Progress(kWalkProgressCaption, summary_.visitedEntries, summary_.visitedEntries);
  }
  run_.ShownEntryChanged();
}

}  // namespace vbm
