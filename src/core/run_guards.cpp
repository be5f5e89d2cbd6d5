/*
 * RAII guards for long runs. CancellableRun marks the session busy and counts nested guards, and
 * the outermost guard clears any stale cancel both on entry and on exit. UndoableRun opens one
 * undo step over the whole book and closes it on destruction, unless the user declined.
 */
#include "core/run_guards.h"

#include "core/session.h"

namespace vbm {

CancellableRun::CancellableRun(RunContext& run) : run_(run), oldBusy_(run.session_.busy_) {
  run_.session_.busy_ = true;
  // Only the outermost guard clears the flag, so an inner guard keeps a pending cancel.
  if (run_.cancellableRuns_++ == 0) run_.cancelRequested_ = false;
  run_.nextEventCheck_ = {};  // the run's first check lets events run
}

CancellableRun::CancellableRun(Session& session) : CancellableRun(session.run()) {}

CancellableRun::~CancellableRun() {
  if (--run_.cancellableRuns_ == 0) run_.cancelRequested_ = false;
  // Restoring the saved state lets nested guards unwind in order.
  run_.session_.busy_ = oldBusy_;
}

UndoableRun::UndoableRun(RunContext& run) : UndoableRun(run.session_) {}

UndoableRun::UndoableRun(Session& session) : session_(session) {
  UndoHistory& history = session_.history_;
  // A run inside another (the audit's MiniMax) joins its step and asks nothing.
  if (history.enabled() && !history.stepOpen() && !history.CopyFits(session_.book_) &&
      session_.frontEnd_.ShowMessage(kCannotUndoQuestion, Buttons::kOkCancel) != Answer::kOk) {
    declined_ = true;
    return;
  }
  history.BeginRunStep(session_.book_);
}

UndoableRun::UndoableRun(RunContext& run, const std::vector<std::uint64_t>& newKeys)
    : UndoableRun(run.session_, newKeys) {}

UndoableRun::UndoableRun(Session& session, const std::vector<std::uint64_t>& newKeys) : UndoableRun(session) {
  if (!declined_) session_.history_.CountAsNew(newKeys);
}

UndoableRun::~UndoableRun() {
  if (!declined_) session_.history_.EndStep(session_.book_);
}

}  // namespace vbm
