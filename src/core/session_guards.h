// Scope guards for long runs (start-up, book walk, imports): each gives back the state it found,
// so a run nested in another leaves its caller's state alone.
#pragma once

#include <cstdint>
#include <vector>

#include "core/session.h"

namespace vbm {

// Marks the session busy for the length of a run: pending events are processed from inside it,
// and the front end must not start another command meanwhile. Restores the previous state, so
// a run started from inside another (the PGN merge's walk) leaves its caller busy.
class ScopedBusy {
 public:
  explicit ScopedBusy(Session& session) : session_(session), old_(session.busy_) { session_.busy_ = true; }
  ~ScopedBusy() { session_.busy_ = old_; }
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;

 private:
  Session& session_;
  bool old_;
};

// A long run that the user may stop (Cancel, Escape, leaving): marks the session busy and
// cancellable for its length. A cancel request lives until the outermost run ends, so a run
// nested in another (the PGN merge's walk) stops its caller too. The run itself checks with
// RunContext::ProcessEventsAndCheckCancel wherever it lets events run, and on a stop leaves the
// position and the book consistent, keeping what it has done.
class CancellableRun {
 public:
  explicit CancellableRun(Session& session) : run_(session.run()), busy_(session) {
    if (run_.cancellableRuns_++ == 0) run_.cancelRequested_ = false;
    run_.nextEventCheck_ = {};  // the run's first check lets events run
  }
  ~CancellableRun() {
    if (--run_.cancellableRuns_ == 0) run_.cancelRequested_ = false;
  }
  CancellableRun(const CancellableRun&) = delete;
  CancellableRun& operator=(const CancellableRun&) = delete;

 private:
  RunContext& run_;
  ScopedBusy busy_;
};

// Batch work (replaying a game line, the imports, the book walk) plays its moves with display
// updates off: the board, the labels, the game-line box, the hash box, the move list and the
// editor stay as they were, and moves are not looked up in the book for the list. They are on
// again when the outermost guard ends; the work then shows what it wants shown.
class ScopedDisplayOff {
 public:
  explicit ScopedDisplayOff(Session& session) : session_(session) { ++session_.displayOffScopes_; }
  ~ScopedDisplayOff() { --session_.displayOffScopes_; }
  ScopedDisplayOff(const ScopedDisplayOff&) = delete;
  ScopedDisplayOff& operator=(const ScopedDisplayOff&) = delete;

 private:
  Session& session_;
};

// An insertion batch for the length of an import: entries are staged and merged once at the end.
class ScopedBatch {
 public:
  explicit ScopedBatch(Session& session) : session_(session) { session_.BeginBatch(); }
  ~ScopedBatch() { session_.EndBatch(); }
  ScopedBatch(const ScopedBatch&) = delete;
  ScopedBatch& operator=(const ScopedBatch&) = delete;

 private:
  Session& session_;
};

// One step of the undo history around a change of the book by the session itself: the entries it
// is about to change are named with UndoHistory::Touch. A step opened inside another joins it.
class ScopedUndoStep {
 public:
  explicit ScopedUndoStep(Session& session, StepKind kind = StepKind::kChange) : session_(session) {
    session_.history_.BeginStep(kind);
  }
  ~ScopedUndoStep() { session_.history_.EndStep(session_.book_); }
  ScopedUndoStep(const ScopedUndoStep&) = delete;
  ScopedUndoStep& operator=(const ScopedUndoStep&) = delete;

  // Before the entry of `key` is written, inserted or deleted.
  void Touch(const EntryKey& key) { session_.history_.Touch(session_.book_, key); }

 private:
  Session& session_;
};

// The question before a run whose book is too large to copy.
inline constexpr const char* kCannotUndoQuestion =
    "This run cannot be undone: the book is too large to keep a copy of it. Run it anyway?";

// A run that writes the book (an import, MiniMax, Remove Orphans, the PGN merge, the engine audit)
// as one step of the undo history: the book is copied when the run starts and compared with the
// copy when it ends. When the copy would not fit the history's memory bound the user is asked
// first; declined() then tells the run not to start. Held outside the run's insertion batch.
class UndoableRun {
 public:
  explicit UndoableRun(Session& session) : session_(session) {
    UndoHistory& history = session_.history_;
    // A run inside another (the audit's MiniMax) joins its step and asks nothing.
    if (history.enabled() && !history.stepOpen() && !history.CopyFits(session_.book_) &&
        session_.frontEnd_.ShowMessage(kCannotUndoQuestion, Buttons::kOkCancel) != Answer::kOk) {
      declined_ = true;
      return;
    }
    history.BeginRunStep(session_.book_);
  }
  // A run that also takes in entries put into the book earlier without a step (`newKeys`,
  // ascending): its step counts them as new, so that taking it back removes them too.
  UndoableRun(Session& session, const std::vector<std::uint64_t>& newKeys) : UndoableRun(session) {
    if (!declined_) session_.history_.CountAsNew(newKeys);
  }
  ~UndoableRun() {
    if (!declined_) session_.history_.EndStep(session_.book_);
  }
  UndoableRun(const UndoableRun&) = delete;
  UndoableRun& operator=(const UndoableRun&) = delete;

  bool declined() const { return declined_; }

 private:
  Session& session_;
  bool declined_ = false;
};

}  // namespace vbm
