// Undo and Redo of book changes. Every change of the book is one step: a stored move, an editor
// change, an EditMove command, a replayed game line, a whole import or analysis run.
//
// A step keeps the records of the entries it changed, before and after, so taking it back or
// doing it again puts exactly those records back: the book comes out byte for byte as it was.
// Small changes name the entry they are about to change (Touch) and the step compares it at its
// end. A run changes entries all over the book through direct writes, so its step starts with a
// copy of the book and compares the whole book with it at the end; the copy is only made while it
// fits the memory bound, past which the run cannot be undone (see CopyFits).
//
// Steps nest: a step opened while another is open joins it, so an EditMove command with the entry
// it stores, or an import with its thousands of stored moves, is one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "book/book_stats.h"
#include "book/book_store.h"

namespace vbm {

// One entry's record before and after a step; missing on one side for an insertion or deletion.
struct EntryChange {
  BookEntry before{};
  BookEntry after{};
  bool hadBefore = false;
  bool hasAfter = false;

  std::uint64_t Key() const { return KeyNumber(hadBefore ? before : after); }
};

// Typing into one of the editor's text boxes changes the entry at every key press; the presses on
// one box and entry that follow each other make one step, until an Undo or Redo closes it.
enum class StepKind : std::uint8_t { kChange, kWeightText, kValueText };

class UndoHistory {
 public:
  // The bound on a run's copy of the book and on the memory the steps keep.
  static constexpr std::size_t kDefaultMemoryBound = std::size_t{256} << 20;

  // Off, nothing is recorded (the command-line program saves at once and has no use for it).
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }
  void SetMemoryBound(std::size_t bytes) { memoryBound_ = bytes; }

  // ---- Recording ------------------------------------------------------------------------
  // Opens a step for small changes, or joins the open one.
  void BeginStep(StepKind kind = StepKind::kChange);
  // Before the entry of `key` changes (is written, inserted or deleted) inside an open step.
  void Touch(const Book& book, const EntryKey& key);
  // Whether a run's copy of the book fits the memory bound.
  bool CopyFits(const Book& book) const;
  // Opens a step for a run with a copy of the book, or joins the open step (taking the copy then
  // if it has none). Without room for the copy the run is not recorded: the history is
  // forgotten, since the steps before it no longer lead back from the book it leaves.
  void BeginRunStep(const Book& book);
  // Inside a run's step with its copy: the entries of `keys` (ascending) count as new to the step
  // whatever the copy holds of them, since an earlier part of the same change put them in without
  // a step (the PGN readings before their merge). Taking the step back removes them.
  void CountAsNew(const std::vector<std::uint64_t>& keys);
  // The book's statistics change from `before` to `after` inside the open step (an import's);
  // outside a step, or with the history off, nothing is recorded.
  void RecordStats(const SharedBookStats& before, const SharedBookStats& after);
  // Closes the step; the outermost close records it when it changed the book or its statistics.
  void EndStep(const Book& book);
  bool stepOpen() const { return depth_ > 0; }

  // ---- Undo and Redo --------------------------------------------------------------------
  bool canUndo() const { return depth_ == 0 && !done_.empty(); }
  bool canRedo() const { return depth_ == 0 && !undone_.empty(); }
  // Puts the book back as before the last step, or as after the last step taken back. False
  // when there is none (or a step is open).
  // A step that changed the statistics puts `stats` back too, when it is given.
  bool Undo(Book& book, SharedBookStats* stats = nullptr);
  bool Redo(Book& book, SharedBookStats* stats = nullptr);

  // ---- The saved state ------------------------------------------------------------------
  // The book as it is now is the book file's (saved, or just loaded).
  void MarkSaved() {
    savedState_ = CurrentState();
    ++saves_;
  }
  // A book loaded from its file: no steps, and this is the saved state.
  void Reset();
  // Changes no step records (see CountAsNew) are told by these whether the file has seen them
  // since, and whether the book is still the one they were made in.
  std::uint64_t saveCount() const { return saves_; }
  std::uint64_t bookCount() const { return books_; }
  // The book in memory differs from its file (a load dropped duplicate records): no state the
  // steps reach is the file's.
  void ForgetSavedState() { savedState_ = 0; }
  // Whether the book is back where it was saved or loaded, as far as the steps tell.
  bool atSavedState() const { return CurrentState() == savedState_; }

  std::size_t stepCount() const { return done_.size(); }
  std::size_t memoryUsed() const { return memoryUsed_; }

 private:
  struct Step {
    std::uint64_t state = 0;  // the book's state after the step
    StepKind kind = StepKind::kChange;
    std::vector<EntryChange> changes;  // in key order
    SharedBookStats statsBefore;       // both set when the step changed the statistics
    SharedBookStats statsAfter;
  };

  std::uint64_t CurrentState() const { return done_.empty() ? baseState_ : done_.back().state; }
  // Steps are forgotten: the book as it is now starts a new history.
  void Forget();
  // The open step's changes: the copy compared with the book, and the touched entries.
  std::vector<EntryChange> CollectChanges(const Book& book);
  // Folds a typing step into the one before it when both are on the same box and entry.
  bool FoldIntoLast(Step& step);
  void Push(Step step);
  static std::size_t SizeOf(const Step& step);
  // Whether the newest step may still take the next key presses: a step taken back and done
  // again is closed, so typing after a Redo is a step of its own.
  bool lastOpen_ = false;

  bool enabled_ = false;
  std::size_t memoryBound_ = kDefaultMemoryBound;
  std::deque<Step> done_;
  std::vector<Step> undone_;
  std::size_t memoryUsed_ = 0;
  std::uint64_t nextState_ = 1;   // 0 names no state
  std::uint64_t baseState_ = 0;   // the state before the oldest step kept
  std::uint64_t savedState_ = 0;  // the state of the book file
  std::uint64_t saves_ = 0;
  std::uint64_t books_ = 0;  // books loaded

  // The open step.
  int depth_ = 0;
  StepKind openKind_ = StepKind::kChange;
  bool copyTaken_ = false;
  bool unrecorded_ = false;  // a run without room for its copy
  std::vector<BookEntry> copy_;
  std::map<std::uint64_t, EntryChange> touched_;  // key -> the record before the step
  SharedBookStats statsBefore_;                   // the open step's statistics change
  SharedBookStats statsAfter_;
};

// Puts the records of `changes` into the book as before the step (`toBefore`) or after it. The
// current entry is not followed: the caller finds it again by its key.
void RestoreEntries(Book& book, const std::vector<EntryChange>& changes, bool toBefore);

// The records in which the sorted `before` and the book differ, in key order.
std::vector<EntryChange> CompareBook(const std::vector<BookEntry>& before, const Book& book);

}  // namespace vbm
