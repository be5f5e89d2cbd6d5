/*
 * Undo steps are recorded between BeginStep or BeginRunStep and the matching outermost EndStep.
 * CollectChanges merges two sources into one key-ordered list of record changes: the sorted copy
 * of a run compared with the book by CompareBook, and the before records gathered by Touch. Undo
 * and Redo move steps between done_ and undone_ and apply them through RestoreEntries. Each step
 * gets a state number, and the saved state is compared with the newest step's number. Push drops
 * the oldest steps once memoryUsed_ passes the bound.
 */
#include "core/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vbm {
namespace {

// Up to this many deletions are made one by one; more are made in one pass over the book.
constexpr std::size_t kFewDeletions = 64;

// Compares the whole record byte for byte, so a difference in any field counts as a change.
bool SameRecord(const BookEntry& a, const BookEntry& b) { return std::memcmp(&a, &b, sizeof(BookEntry)) == 0; }

// A change counts only when presence differs or both sides exist with different bytes; an entry
// absent on both sides is no change.
bool Unchanged(const EntryChange& c) {
  return c.hadBefore == c.hasAfter && (!c.hadBefore || SameRecord(c.before, c.after));
}

// A record that holds only the key, for the side on which the entry is missing.
BookEntry KeyOnly(std::uint64_t key) {
  // A zeroed record carrying only the key, so Key() and the key-order comparisons still work on
  // the missing side.
  BookEntry e{};
  const EntryKey bytes = EntryKeyOfNumber(key);
  std::memcpy(e.key, bytes.data(), 8);
  return e;
}

// The book's records in key order; entries staged by an open batch are sorted in.
std::vector<BookEntry> SortedRecords(const Book& book) {
  std::vector<BookEntry> records(book.data(), book.data() + book.entryCount());
  // Without staged entries the stored order is used as it stands; the merge in CompareBook relies
  // on that order being key order.
  if (book.stagedCount() > 0) {
    std::sort(records.begin(), records.end(),
              [](const BookEntry& a, const BookEntry& b) { return KeyNumber(a) < KeyNumber(b); });
  }
  return records;
}

// The record the book holds for `key` now, as the after side of `change`.
void ReadAfter(const Book& book, std::uint64_t key, EntryChange& change) {
  const std::int32_t index = book.FindEntry(EntryKeyOfNumber(key));
  // Missing entries get a key-only after side, matching how CompareBook fills an absent side.
  change.hasAfter = index >= 0;
  change.after = change.hasAfter ? book[index] : KeyOnly(key);
}

}  // namespace

// Walks both sorted lists together like a merge. The smaller key is taken alone, and equal keys
// are taken as one pair. Example: before {3,5}, now {5,7}: 3 is a deletion, 5 is compared, 7 is an
// insertion. The output is in key order, which the lower_bound in CollectChanges needs.
std::vector<EntryChange> CompareBook(const std::vector<BookEntry>& before, const Book& book) {
  std::vector<BookEntry> sortedNow;
  const BookEntry* now = book.data();
  if (book.stagedCount() > 0) {
    sortedNow = SortedRecords(book);
    now = sortedNow.data();
  }
  const std::size_t nowCount = static_cast<std::size_t>(book.entryCount());
  std::vector<EntryChange> changes;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < before.size() || j < nowCount) {
    EntryChange c;
    const bool takeBefore = j == nowCount || (i < before.size() && KeyNumber(before[i]) <= KeyNumber(now[j]));
    const bool takeNow = i == before.size() || (j < nowCount && KeyNumber(now[j]) <= KeyNumber(before[i]));
    if (takeBefore) {
      c.hadBefore = true;
      c.before = before[i++];
    }
    if (takeNow) {
      c.hasAfter = true;
      c.after = now[j++];
    }
    if (!c.hadBefore) c.before = KeyOnly(KeyNumber(c.after));
    if (!c.hasAfter) c.after = KeyOnly(KeyNumber(c.before));
    if (!Unchanged(c)) changes.push_back(c);
  }
  return changes;
}

void RestoreEntries(Book& book, const std::vector<EntryChange>& changes, bool toBefore) {
  std::vector<std::int32_t> deletions;
  std::vector<const BookEntry*> insertions;
  for (const EntryChange& c : changes) {
    const bool present = toBefore ? c.hadBefore : c.hasAfter;
    const BookEntry& target = toBefore ? c.before : c.after;
    // Indices are looked up before any deletion, so all of them refer to the book as it was on
    // entry.
    const std::int32_t index = book.FindEntry(EntryKeyOfNumber(c.Key()));
    if (!present) {
      if (index >= 0) deletions.push_back(index);
    } else if (index >= 0) {
      book[index] = target;
    } else {
      insertions.push_back(&target);
    }
  }
  // Deletions first: the book then has room for every insertion, as it had in the state restored.
  std::sort(deletions.begin(), deletions.end());
  // Deleting from the highest index down keeps the lower indices still to be deleted valid.
  if (deletions.size() <= kFewDeletions) {
    for (auto it = deletions.rbegin(); it != deletions.rend(); ++it) book.DeleteEntry(*it);
  } else {
    // The predicate keeps a cursor into the sorted deletions, so it expects Compact to offer
    // indices in ascending order; false drops the record.
    std::size_t next = 0;
    book.Compact([&](std::int32_t i) {
      if (next < deletions.size() && deletions[next] == i) {
        ++next;
        return false;
      }
      return true;
    });
  }
  if (insertions.empty()) return;
  book.BeginBatch();
  for (const BookEntry* record : insertions) {
    // Insert places the key and flags, then the whole target record is copied over, so weight and
    // value come back exactly; a negative index leaves that record out.
    const std::int32_t index = book.Insert(record->Key(), record->flags);
    if (index >= 0) book[index] = *record;
  }
  book.EndBatch();
}

// Switching either way drops any open step and its copy, and Reset starts a new history.
void UndoHistory::SetEnabled(bool on) {
  enabled_ = on;
  depth_ = 0;
  copy_.clear();
  touched_.clear();
  Reset();
}

// books_ goes up so callers holding an older bookCount() can tell the book was replaced; the fresh
// base state becomes the saved state.
void UndoHistory::Reset() {
  ++books_;
  Forget();
  savedState_ = baseState_;
}

// The base state takes a fresh number, so an earlier savedState_ stops matching: saved at 4,
// Forget gives base 9, and atSavedState() is false until the next MarkSaved or Reset.
void UndoHistory::Forget() {
  lastOpen_ = false;
  done_.clear();
  undone_.clear();
  memoryUsed_ = 0;
  baseState_ = nextState_++;
}

void UndoHistory::BeginStep(StepKind kind) {
  if (!enabled_) return;
  // Only the outermost BeginStep sets the kind and clears the open step's state; nested calls just
  // deepen it.
  if (depth_++ > 0) return;
  openKind_ = kind;
  copyTaken_ = false;
  unrecorded_ = false;
  touched_.clear();
}

// Ignored once a copy exists, since the comparison then covers every entry.
void UndoHistory::Touch(const Book& book, const EntryKey& key) {
  if (!enabled_ || depth_ == 0 || copyTaken_ || unrecorded_) return;
  const std::uint64_t k = KeyNumber(key);
  // Only the first touch of a key is kept, so the before side is the record as it stood when the
  // step began.
  if (touched_.count(k) > 0) return;
  EntryChange& c = touched_[k];
  const std::int32_t index = book.FindEntry(key);
  c.hadBefore = index >= 0;
  c.before = c.hadBefore ? book[index] : KeyOnly(k);
}

bool UndoHistory::CopyFits(const Book& book) const {
  return static_cast<std::size_t>(book.entryCount()) * sizeof(BookEntry) <= memoryBound_;
}

// Joining a step that already holds a copy, or one already unrecorded, changes nothing. Without
// room the history is dropped now, not at EndStep.
void UndoHistory::BeginRunStep(const Book& book) {
  if (!enabled_) return;
  BeginStep(StepKind::kChange);
  if (copyTaken_ || unrecorded_) return;
  if (!CopyFits(book)) {
    unrecorded_ = true;
    touched_.clear();
    Forget();
    return;
  }
  copy_ = SortedRecords(book);
  copyTaken_ = true;
}

// Both copy_ and keys are ascending, so one forward cursor removes the keys from the copy.
// Example: copy {2,4,6}, keys {4} gives {2,6}, and CompareBook then reports 4 as an insertion.
// Touched entries of those keys are marked absent before the step as well.
void UndoHistory::CountAsNew(const std::vector<std::uint64_t>& keys) {
  if (!enabled_ || depth_ == 0 || !copyTaken_ || keys.empty()) return;
  std::size_t k = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < copy_.size(); ++i) {
    const std::uint64_t key = KeyNumber(copy_[i]);
    while (k < keys.size() && keys[k] < key) ++k;
    if (k < keys.size() && keys[k] == key) continue;
    copy_[kept++] = copy_[i];
  }
  copy_.resize(kept);
  for (const std::uint64_t key : keys) {
    const auto touched = touched_.find(key);
    if (touched == touched_.end()) continue;
    touched->second.hadBefore = false;
    touched->second.before = KeyOnly(key);
  }
}

// Touched records were taken before the copy, so their before side replaces the copy's; a change
// that becomes unchanged is erased. New ones are inserted at lower_bound to keep key order.
std::vector<EntryChange> UndoHistory::CollectChanges(const Book& book) {
  std::vector<EntryChange> changes;
  if (copyTaken_) changes = CompareBook(copy_, book);
  // Entries touched before the copy was taken: their record from before the step stands.
  for (auto& [key, touched] : touched_) {
    const auto at = std::lower_bound(changes.begin(), changes.end(), key,
                                     [](const EntryChange& c, std::uint64_t k) { return c.Key() < k; });
    ReadAfter(book, key, touched);
    if (at != changes.end() && at->Key() == key) {
      at->hadBefore = touched.hadBefore;
      at->before = touched.before;
      if (Unchanged(*at)) changes.erase(at);
    } else if (!Unchanged(touched)) {
      changes.insert(at, touched);
    }
  }
  return changes;
}

void UndoHistory::RecordStats(const SharedBookStats& before, const SharedBookStats& after) {
  if (!enabled_ || depth_ == 0) return;
  // Across nested calls the first before is kept and the last after wins.
  if (!statsBefore_) statsBefore_ = before;
  statsAfter_ = after;
}

// Only the outermost close records anything. The statistics are moved out first so the next step
// starts with none.
void UndoHistory::EndStep(const Book& book) {
  if (!enabled_ || depth_ == 0) return;
  if (--depth_ > 0) return;
  SharedBookStats statsBefore = std::move(statsBefore_);
  SharedBookStats statsAfter = std::move(statsAfter_);
  statsBefore_.reset();
  statsAfter_.reset();
  if (unrecorded_) {
    // The book changed in ways no step knows: nothing before this point can be restored.
    Forget();
    unrecorded_ = false;
    return;
  }
  Step step;
  step.kind = openKind_;
  step.changes = CollectChanges(book);
  if (statsBefore != statsAfter) {
    step.statsBefore = std::move(statsBefore);
    step.statsAfter = std::move(statsAfter);
  }
  // The swap with an empty vector releases the copy's memory, which clear() would keep.
  std::vector<BookEntry>().swap(copy_);
  copyTaken_ = false;
  touched_.clear();
  // Nothing changed: the steps to redo still hold.
  if (step.changes.empty() && !step.statsAfter) return;
  // An empty step returns earlier without touching undone_, while a recorded one goes through
  // Push, which clears it.
  if (FoldIntoLast(step)) return;
  const bool typing = step.kind != StepKind::kChange;
  Push(std::move(step));
  lastOpen_ = typing;
}

// Merges only a typing step that has exactly one change, on the same key and kind as the newest
// step, while that step is still open, nothing is waiting to be redone and the newest step is not
// the saved state. The merged change keeps the older before and takes the newer after: weight 10
// typed to 1, then to 12, gives 10 to 12.
bool UndoHistory::FoldIntoLast(Step& step) {
  if (step.kind == StepKind::kChange || !lastOpen_ || done_.empty() || !undone_.empty()) return false;
  Step& last = done_.back();
  // The saved state must stay a state the steps can reach.
  if (last.kind != step.kind || last.state == savedState_) return false;
  if (last.changes.size() != 1 || step.changes.size() != 1) return false;
  EntryChange& merged = last.changes.front();
  const EntryChange& next = step.changes.front();
  if (merged.Key() != next.Key()) return false;
  merged.hasAfter = next.hasAfter;
  merged.after = next.after;
  if (Unchanged(merged)) {
    // Typed back to what it was: the book is in the state before the step again, and the step
    // before it takes no more keys.
    memoryUsed_ -= SizeOf(last);
    done_.pop_back();
    lastOpen_ = false;
  } else {
    // The book now differs from the state the old number named, so the step gets a fresh one.
    last.state = nextState_++;
  }
  return true;
}

// A new step drops every redo step and its counted memory.
void UndoHistory::Push(Step step) {
  for (const Step& s : undone_) memoryUsed_ -= SizeOf(s);
  undone_.clear();
  step.state = nextState_++;
  memoryUsed_ += SizeOf(step);
  done_.push_back(std::move(step));
  // The oldest steps go first; the newest is kept whatever its size.
  while (memoryUsed_ > memoryBound_ && done_.size() > 1) {
    // The popped step's state becomes the base, since it is the state the oldest remaining step
    // starts from.
    baseState_ = done_.front().state;
    memoryUsed_ -= SizeOf(done_.front());
    done_.pop_front();
  }
}

bool UndoHistory::Undo(Book& book, SharedBookStats* stats) {
  if (!canUndo()) return false;
  Step step = std::move(done_.back());
  done_.pop_back();
  // Typing right after an Undo or Redo starts a step of its own.
  lastOpen_ = false;
  RestoreEntries(book, step.changes, true);
  if (stats != nullptr && step.statsBefore) *stats = step.statsBefore;
  undone_.push_back(std::move(step));
  return true;
}

bool UndoHistory::Redo(Book& book, SharedBookStats* stats) {
  if (!canRedo()) return false;
  Step step = std::move(undone_.back());
  undone_.pop_back();
  lastOpen_ = false;
  RestoreEntries(book, step.changes, false);
  if (stats != nullptr && step.statsAfter) *stats = step.statsAfter;
  done_.push_back(std::move(step));
  return true;
}

// Counts vector capacity rather than size, since the reserved memory is what the step holds.
std::size_t UndoHistory::SizeOf(const Step& step) {
  return sizeof(Step) + step.changes.capacity() * sizeof(EntryChange);
}

}  // namespace vbm
