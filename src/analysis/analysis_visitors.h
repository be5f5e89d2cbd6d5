// The walk visitors of the Analysis menu and of the export: each does one operation's step at the
// positions and entries the walk passes (walk/book_walk.h).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/export_writer.h"
#include "analysis/run_analysis.h"
#include "book/book_stats.h"
#include "walk/book_walk.h"

namespace vbm {

class RunContext;

// Find Comment, Find Flag, Find Disabled, Find Position/Move (Hash): a line for each entry that
// matches, "<game line> <move>" (starting with the space at the first position of a game).
class EntrySearch : public WalkVisitor {
 public:
  // `request.operation` is one of the four searches of entries.
  EntrySearch(RunContext& run, const AnalysisRequest& request);
  void Entry(const WalkMove& move) override;

 private:
  RunContext& s_;
  const AnalysisOperation op_;
  const AnalysisRequest& request_;
};

// Find Position (Hash): the game line of every position whose hash is the target.
class PositionSearch : public WalkVisitor {
 public:
  PositionSearch(RunContext& run, const Hash8& target) : s_(run), target_(target) {}
  void EnterPosition() override;

 private:
  RunContext& s_;
  const Hash8 target_;
};

// MiniMax: a move's stored value becomes minus the best stored (or propagated) value of the book
// replies below it, a negamax over stored values. A move whose replies have no value keeps its own;
// a move whose value differs from the propagated one by more than `jump` (above 0) keeps its
// value and is reported instead. A position reached again through another move order gives the
// result it backed up the first time, taken from its replies' entries; one still being walked
// higher up (a repetition) gives nothing.
class MiniMax : public WalkVisitor {
 public:
  MiniMax(RunContext& run, int jump) : s_(run), jump_(jump) {}
  void EnterPosition() override;
  void EntryReachedBefore(const WalkMove& move) override;
  void ReturnFromMove(const WalkMove& move) override;
  void LeavePosition(bool leaf) override;

 private:
  static constexpr std::int32_t kNoResult = -32768;
  RunContext& s_;
  const int jump_;
  std::vector<std::int32_t> best_;   // per position being walked: the best value of its moves so far
  std::vector<Hash8> path_;          // per position being walked: its hash
  std::int32_t result_ = kNoResult;  // handed from a finished position to its parent
  // The entries reported for a jump keep their own value: the result below them, for a position
  // reached again. Every other entry's value is its result once the walk has returned from it.
  std::unordered_map<std::int32_t, std::int32_t> heldResults_;
};

// Find Weak Moves: a line for every book move whose resulting position has at least `minGames`
// games in the book's statistics and scores below `belowPercent` for the side that moved:
// "<game line> <move> | games N | score S% | draws D%".
class WeakMoveSearch : public WalkVisitor {
 public:
  WeakMoveSearch(RunContext& run, int minGames, int belowPercent)
      : s_(run), minGames_(minGames), belowPercent_(belowPercent) {}
  void Entry(const WalkMove& move) override;

 private:
  RunContext& s_;
  const int minGames_;
  const int belowPercent_;
};

// Whether `e` holds at least `minGames` games and scores below `belowPercent` for the side that
// moved (exactly: half points against the games with a known result).
bool IsWeakMove(const PositionEvidence& e, bool moverIsWhite, int minGames, int belowPercent);

// Remove Orphans, the walk's part: marks every entry it reaches.
class ReachedEntries : public WalkVisitor {
 public:
  explicit ReachedEntries(std::int32_t entries) : reached_(static_cast<std::size_t>(entries), false) {}
  void Entry(const WalkMove& move) override;
  bool Reached(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < reached_.size() && reached_[index];
  }

 private:
  std::vector<bool> reached_;
};

// Export: the record of each entry as it is reached, and an end record after each position's moves.
class ExportRecords : public WalkVisitor {
 public:
  ExportRecords(const RunContext& run, ExportWriter& file) : s_(run), file_(file) {}
  void Entry(const WalkMove& move) override;
  void LeavePosition(bool leaf) override;

 private:
  const RunContext& s_;
  ExportWriter& file_;
};

}  // namespace vbm
