// Scope guards for long runs (start-up, book walk, imports).
#pragma once

#include "core/session.h"

namespace vbm {

// Marks the session busy for the length of a run: pending events are processed from inside it,
// and the front end must not start another command meanwhile. Restores the previous state, so
// a run started from inside another (the PGN merge's walk) leaves its caller busy.
class ScopedBusy {
 public:
  explicit ScopedBusy(Session& session) : session_(session), old_(session.busy) { session_.busy = true; }
  ~ScopedBusy() { session_.busy = old_; }
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;

 private:
  Session& session_;
  bool old_;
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

}  // namespace vbm
