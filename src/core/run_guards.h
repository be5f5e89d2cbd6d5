// The scope guards a long run holds around its work through the run context: the cancel that
// may stop it, the undo step that takes it back, the insertion batch of an import. Each gives
// back the state it found, so a run nested in another leaves its caller's state alone.
//
// The front end's commands may hold them on the session (the Session overloads); the runs below
// the session hold them on the run context.
#pragma once

#include <cstdint>
#include <vector>

#include "core/run_context.h"

namespace vbm {

class Session;

// A long run that the user may stop (Cancel, Escape, leaving): marks the session busy and
// cancellable for its length. A cancel request lives until the outermost run ends, so a run
// nested in another (the PGN merge's walk) stops its caller too. The run itself checks with
// RunContext::ProcessEventsAndCheckCancel wherever it lets events run, and on a stop leaves the
// position and the book consistent, keeping what it has done.
class CancellableRun {
 public:
  explicit CancellableRun(RunContext& run);
  explicit CancellableRun(Session& session);
  ~CancellableRun();
  CancellableRun(const CancellableRun&) = delete;
  CancellableRun& operator=(const CancellableRun&) = delete;

 private:
  RunContext& run_;
  bool oldBusy_;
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
  explicit UndoableRun(RunContext& run);
  explicit UndoableRun(Session& session);
  // A run that also takes in entries put into the book earlier without a step (`newKeys`,
  // ascending): its step counts them as new, so that taking it back removes them too.
  UndoableRun(RunContext& run, const std::vector<std::uint64_t>& newKeys);
  UndoableRun(Session& session, const std::vector<std::uint64_t>& newKeys);
  ~UndoableRun();
  UndoableRun(const UndoableRun&) = delete;
  UndoableRun& operator=(const UndoableRun&) = delete;

  bool declined() const { return declined_; }

 private:
  Session& session_;
  bool declined_ = false;
};

// An insertion batch for the length of an import: entries are staged and merged once at the end.
class RunBatch {
 public:
  explicit RunBatch(RunContext& run) : run_(run) { run_.writableBook().BeginBatch(); }
  ~RunBatch() { run_.writableBook().EndBatch(); }
  RunBatch(const RunBatch&) = delete;
  RunBatch& operator=(const RunBatch&) = delete;

 private:
  RunContext& run_;
};

}  // namespace vbm
