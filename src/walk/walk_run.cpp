#include "walk/walk_run.h"

#include <exception>

#include "core/session.h"
#include "core/session_guards.h"

namespace vbm {

WalkRun::WalkRun(Session& session) : session_(session) {
  Book& book = session_.writableBook();
  while (book.inBatch()) {
    book.EndBatch();
    ++batchDepth_;
  }
}

WalkRun::~WalkRun() {
  for (int i = 0; i < batchDepth_; ++i) session_.writableBook().BeginBatch();
}

WalkSummary WalkRun::Walk(WalkVisitor& visitor) {
  BookWalk walk(session_, visitor);
  const bool cancelledBefore = session_.ProcessEventsAndCheckCancel();
  session_.SetEditorEnabled(false, false);
  const std::int32_t shownEntry = session_.book().currentEntry;
  // A visitor's failure (a full disk, no memory) goes to the caller once the window is given back
  // as after any walk: the walk has taken its moves back.
  std::exception_ptr failure;
  if (!cancelledBefore) {
    try {
      ScopedDisplayOff quiet(session_);
      walk.Run();
    } catch (...) {
      failure = std::current_exception();
    }
    // The window showed positions of the walk as it passed them; a cancelled or failed walk takes
    // its moves back without showing any, so the position it returned to is shown here.
    session_.ShowPositionInRun();
  }
  session_.writableBook().currentEntry = shownEntry;
  session_.SetEditorEnabled(true, false);
  if (failure) std::rethrow_exception(failure);
  summary_.cancelled = session_.cancelRequested();
  summary_.leafCount = walk.leafCount();
  summary_.visitedEntries = walk.visited();
  progressShown_ = walk.progressShown();
  return summary_;
}

void WalkRun::Report(const std::string& lines) {
  if (summary_.cancelled) {
    session_.AppendAnalysisText("\nAnalysis cancelled!\n\n\n");
    return;
  }
  std::string text = "\nAnalysis finished!\nLeafNodeCount: ";
  text += std::to_string(summary_.leafCount);
  text += lines;
  text += "\n\n\n";
  session_.AppendAnalysisText(text);
}

void WalkRun::End() {
  if (progressShown_) {
    session_.frontEnd().Progress(kWalkProgressCaption, summary_.visitedEntries, summary_.visitedEntries);
  }
  const Book& book = session_.book();
  session_.SetEditorEnabled(book.currentEntry >= 0 && book.currentEntry < book.entryCount(), true);
}

}  // namespace vbm
