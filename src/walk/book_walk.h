// The book walk: a pre-order depth-first traversal of every book entry reachable from the position
// on the board, which calls a visitor at each step. The analyses, the export and the PGN merge are
// visitors; a new whole-book operation is one more.
//
// Writing a visitor: derive from WalkVisitor, override the steps it needs and keep a Session& for
// what the board shows at each step (position(), currentHash(), gameLine(); reading the game line
// is cheap enough at any step, but costs a little at every one). State that belongs to a position
// goes on a stack of the visitor's own, pushed in EnterPosition and popped in LeavePosition.
// WalkRun (walk_run.h) runs a visitor the way every whole-book run does.
//
// The walk works through the run context (core/run_context.h): it makes every move on the session's
// board (storing it, so its entry becomes current) and takes it back, and ends on the position it
// started from, also when cancelled. It shows nothing itself: it reports the positions worth
// showing to the run context, and the session shows them. Each entry is walked once: an entry
// reached again through a transposition is skipped with everything below it.
#pragma once

#include <cstdint>
#include <vector>

#include "book/book_store.h"
#include "chess/hash.h"
#include "chess/movegen.h"
#include "core/board_state.h"

namespace vbm {

class RunContext;

// The caption of a walk's progress.
inline constexpr const char* kWalkProgressCaption = "Analysis";

// A book move of the position on the board, and its entry.
struct WalkMove {
  std::uint16_t word = 0;   // the move word; castling is the king onto its own rook
  std::int32_t entry = -1;  // its book entry
  Hash8 after{};            // ReturnFromMove: the hash of the position the move led to
};

class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // A position is entered (the start position too), before any of its moves.
  virtual void EnterPosition() {}
  // A move whose entry the walk reaches for the first time, before it goes below it.
  virtual void Entry(const WalkMove& /*move*/) {}
  // A move whose entry was reached before through another move order: the walk does not go below
  // it again. The board shows the position the move is played in.
  virtual void EntryReachedBefore(const WalkMove& /*move*/) {}
  // The walk below the move is done and the move taken back: the board shows the position the move
  // was played in again.
  virtual void ReturnFromMove(const WalkMove& /*move*/) {}
  // All moves of the position on the board are done. `leaf`: no entry below it was reached for the
  // first time.
  virtual void LeavePosition(bool /*leaf*/) {}
  // The walk is over, run to its end or cancelled; nothing else reads the book before this returns.
  virtual void WalkEnded() {}
};

class BookWalk {
 public:
  BookWalk(RunContext& run, WalkVisitor& visitor);

  // Walks from the position on the board; returns false when the user cancelled at an event check.
  bool Run();

  std::int32_t leafCount() const { return leafCount_; }
  std::int32_t visited() const { return visited_; }
  bool progressShown() const { return progressShown_; }

 private:
  struct Frame {
    std::size_t firstMove = 0;  // into moves_
    int moveCount = 0;
    int next = 0;  // the next move of the list to look at
    Hash8 hash{};
    // The position's entries in the book, and the book layout they were looked up in.
    Book::PositionEntries entries;
    std::uint64_t entriesVersion = 0;
    std::int32_t visitedAtEntry = 0;
    bool allMoves = false;  // the list holds every move, not only those found from key bytes
    // The move whose subtree is being walked.
    bool walkingBelow = false;
    WalkMove move;
    BoardMove undo;
  };

  void EnterPosition();
  void ListAllMoves(Frame& f);
  bool WalkNextMove();
  // Works out below_ for a move of the top position.
  void LookAhead(std::uint16_t word);
  void ReturnFromMove();
  void LeavePosition();
  void Unwind();

  RunContext& run_;
  WalkVisitor& visitor_;
  // One bit per entry, set when the walk first reaches it: a bit array stays in the cache where a
  // counter per entry would not.
  std::vector<std::uint64_t> reached_;
  std::vector<Frame> stack_;
  std::vector<std::uint16_t> moves_;
  std::vector<std::uint16_t> keys_;     // scratch: the move key bytes of a position's entries
  std::vector<std::uint16_t> matched_;  // scratch: the moves found for them
  MoveList allMoves_;                   // scratch: all moves of a position
  // The position a move of the top position leads to, worked out ahead of the move. It only tells
  // what to load early: one left from another position costs a useless load, nothing else.
  struct Below {
    Position position;
    Hash8 hash{};
    std::size_t depth = 0;  // the stack's size when it was worked out
    std::uint16_t word = 0;
    PositionHasher hasher;
  } below_;
  std::int32_t visited_ = 0;
  std::int32_t leafCount_ = 0;
  bool progressShown_ = false;
  bool cancelled_ = false;
};

}  // namespace vbm
