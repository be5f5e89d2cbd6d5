// One whole-book run around a walk, as the analyses, the export and the PGN merge make it:
//
//   WalkRun run(session.run());                // staged insertions merged into the sorted book
//   const WalkSummary walk = run.Walk(visitor);
//   ... what needs the finished walk (orphan removal, the export file) ...
//   run.Report("");                            // "Analysis finished!" and the leaf count
//   run.End();                                 // progress and the editor as after every run
//
// The caller holds the CancellableRun that lets the user stop it.
#pragma once

#include <cstdint>
#include <string>

#include "walk/book_walk.h"

namespace vbm {

class RunContext;

struct WalkSummary {
  bool cancelled = false;  // the user stopped the run, before the walk or during it
  std::int32_t leafCount = 0;
  std::int32_t visitedEntries = 0;
};

class WalkRun {
 public:
  // Merges staged insertions into the sorted book for the length of the run: the walk looks
  // entries up by position, and orphan removal needs their final order. The caller's batch levels
  // are opened again when the run ends.
  explicit WalkRun(RunContext& run);
  ~WalkRun();
  WalkRun(const WalkRun&) = delete;
  WalkRun& operator=(const WalkRun&) = delete;

  // Lets pending events run once (a Cancel among them ends the run before the walk), turns the
  // window's input off, walks with display updates off and gives the input back. Every step of
  // the walk makes its entry current; the editor still shows the entry that was current before,
  // so that one is current again afterwards.
  WalkSummary Walk(WalkVisitor& visitor);

  // Appends the run's report to the analysis text: "Analysis cancelled!" after a cancel, else
  // "Analysis finished!", the leaf count and `lines` (each starting with a line break).
  void Report(const std::string& lines);
  // Ends the shown progress of a long walk and gives the editor's own boxes back when an entry
  // stands behind them (none at a fresh set-up, none when orphan removal took it away).
  void End();

 private:
  RunContext& run_;
  int batchDepth_ = 0;
  WalkSummary summary_;
  bool progressShown_ = false;
};

}  // namespace vbm
