// The walk keeps its positions on an explicit stack instead of recursing, so a book line thousands
// of moves deep costs heap memory, not machine stack. Each frame holds what a recursive call would
// keep in its locals: the position's moves and hash, the visited count at entry, and the move being
// walked below with what taking it back needs (the whole position: positions are not validated,
// and in some a move overwrites squares that undoing it could not rebuild).
#include "walk/book_walk.h"

#include <algorithm>

#include "chess/move_keys.h"
#include "core/run_context.h"

namespace vbm {

namespace {

// Progress is reported after this many newly visited entries, so short runs show none.
constexpr std::int32_t kProgressStep = 1 << 14;
// Positions whose game line is shorter than this refresh the window as the walk passes them.
constexpr std::size_t kRefreshLineLength = 16;
// Up to this many entries a position's moves are found from the entries' key bytes; beyond it
// generating all of them is cheaper.
constexpr std::int32_t kKeyedRangeLimit = 16;

// The 64-bit words that hold a bit for each of `entries` entries and one more.
std::size_t WordsFor(std::int32_t entries) { return static_cast<std::size_t>(entries) / 64 + 1; }

}  // namespace

BookWalk::BookWalk(RunContext& run, WalkVisitor& visitor)
    : run_(run), visitor_(visitor), reached_(WordsFor(run.book().entryCount()), 0) {}

bool BookWalk::Run() {
  try {
    EnterPosition();
    while (!stack_.empty()) {
      if (cancelled_) {
        Unwind();
        break;
      }
      if (stack_.back().walkingBelow) ReturnFromMove();
      if (!WalkNextMove()) LeavePosition();
    }
  } catch (...) {
    // A visitor failed (a full disk, no memory): the board goes back to where the walk began.
    Unwind();
    throw;
  }
  visitor_.WalkEnded();
  return !cancelled_;
}

// Most positions a walk reaches have no entry at all (every line of the book ends in one), and
// most others have one or two: only the moves that can lead to an entry are listed, found from the
// key bytes of the entries. A position with many entries, or staged entries outside the sorted
// range, gets all its moves.
void BookWalk::EnterPosition() {
  const Book& book = run_.book();
  stack_.emplace_back();
  Frame& f = stack_.back();
  f.hash = run_.currentHash();
  f.entries = book.FindPositionEntries(f.hash);
  f.entriesVersion = book.layoutVersion();
  f.visitedAtEntry = visited_;
  f.firstMove = moves_.size();
  below_.depth = 0;
  // The marks of the position's entries are needed once its moves are listed.
  if (!f.entries.empty()) {
    __builtin_prefetch(&reached_[std::min(static_cast<std::size_t>(f.entries.first) / 64, reached_.size() - 1)]);
  }
  if (!f.entries.empty() && book.stagedCount() == 0 && f.entries.end - f.entries.first <= kKeyedRangeLimit) {
    keys_.clear();
    for (std::int32_t i = f.entries.first; i < f.entries.end; ++i) {
      const BookEntry& e = book[i];
      keys_.push_back(static_cast<std::uint16_t>(e.key[6] << 8 | e.key[7]));
    }
    MovesWithKeyBytes(run_.position(), keys_, matched_);
    f.moveCount = static_cast<int>(matched_.size());
    moves_.insert(moves_.end(), matched_.begin(), matched_.end());
    // Nearly always the walk goes below the first of them next: where its position lies in the
    // book's index starts loading now.
    if (!matched_.empty()) {
      LookAhead(matched_.front());
      book.PrefetchPositionIndex(below_.hash);
    }
  } else if (!f.entries.empty() || book.stagedCount() > 0) {
    ListAllMoves(f);
  }
  visitor_.EnterPosition();
}

// Replaces the top position's list with all its moves, to go on after the last one tried: a visitor
// that stored entries since the list was made may have given other moves entries.
void BookWalk::ListAllMoves(Frame& f) {
  const int lastTried = f.next > 0 ? moves_[f.firstMove + f.next - 1] : -1;  // a move word, or none
  GenerateMoves(run_.position(), allMoves_);
  moves_.resize(f.firstMove);
  f.next = 0;
  for (int i = 0; i < allMoves_.moveCount; ++i) {
    moves_.push_back(allMoves_[i].word());
    if (lastTried == allMoves_[i].word()) f.next = i + 1;
  }
  f.moveCount = allMoves_.moveCount;
  f.allMoves = true;
}

// Looks at the remaining moves of the top position; enters the first one whose entry is reached
// for the first time and returns true, or returns false when none is left.
bool BookWalk::WalkNextMove() {
  Frame& f = stack_.back();
  const Book& book = run_.book();
  // A visitor may have inserted or deleted entries since the range was looked up.
  if (f.entriesVersion != book.layoutVersion()) {
    f.entries = book.FindPositionEntries(f.hash);
    f.entriesVersion = book.layoutVersion();
    if (!f.allMoves) ListAllMoves(f);
  }
  while (f.next < f.moveCount) {
    const std::uint16_t word = moves_[f.firstMove + f.next++];
    const Hash8 moveHash = run_.ComputeMoveHash(word).value_or(Hash8{});
    const std::int32_t idx = book.FindEntryInRange(f.entries, MakeEntryKey(run_.currentHash(), moveHash));
    if (idx < 0) continue;
    const auto i = static_cast<std::size_t>(idx);
    if (i / 64 >= reached_.size()) {
      // Only a visitor that inserts entries could get here; keep the marks in step.
      reached_.resize(WordsFor(std::max(book.entryCount(), idx + 1)), 0);
    }
    std::uint64_t& marks = reached_[i / 64];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (marks & bit) {  // reached before through a transposition
      visitor_.EntryReachedBefore(WalkMove{word, idx, {}});
      continue;
    }
    marks |= bit;
    // The walk goes below the move next: the entries of the position it leads to start loading
    // now, so that the steps before their lookup overlap the cache miss.
    if (below_.depth != stack_.size() || below_.word != word) LookAhead(word);
    book.PrefetchPositionEntries(below_.hash);
    ++visited_;
    if (visited_ % kProgressStep == 0) {
      run_.Progress(kWalkProgressCaption, visited_, book.entryCount());
      progressShown_ = true;
      // Deep subtrees pass no shallow position for a long time: check for a cancel here too.
      if (run_.ProcessEventsAndCheckCancel()) cancelled_ = true;
    }

    f.move = WalkMove{word, idx, {}};
    visitor_.Entry(f.move);
    f.walkingBelow = true;
    run_.MakeMoveToEntry(MoveFromWord(word), idx, f.undo);
    f.move.after = run_.currentHash();
    EnterPosition();  // invalidates f
    return true;
  }
  return false;
}

void BookWalk::LookAhead(std::uint16_t word) {
  below_.position = run_.position();
  ApplyMove(below_.position, MoveFromWord(word));
  below_.hash = below_.hasher(below_.position);
  below_.depth = stack_.size();
  below_.word = word;
}

void BookWalk::ReturnFromMove() {
  Frame& f = stack_.back();
  f.walkingBelow = false;
  run_.UnmakeMove(f.undo);
  visitor_.ReturnFromMove(f.move);
}

// After a cancel: takes back every move still made, without any further visitor step, so the board
// ends where the run started.
void BookWalk::Unwind() {
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.walkingBelow) run_.UnmakeMove(f.undo);
    stack_.pop_back();
  }
  moves_.clear();
}

void BookWalk::LeavePosition() {
  const bool leaf = visited_ == stack_.back().visitedAtEntry;
  if (leaf) ++leafCount_;
  visitor_.LeavePosition(leaf);
  if (run_.gameLineLength() < kRefreshLineLength) {
    run_.RefreshShownPosition();
    if (run_.ProcessEventsAndCheckCancel()) cancelled_ = true;
  }
  moves_.resize(stack_.back().firstMove);
  stack_.pop_back();
}

}  // namespace vbm
