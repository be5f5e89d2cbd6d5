// Scope guards for long runs (start-up, book walk, imports): each gives back the state it found,
// so a run nested in another leaves its caller's state alone.
#pragma once

#include "core/run_guards.h"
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

}  // namespace vbm
