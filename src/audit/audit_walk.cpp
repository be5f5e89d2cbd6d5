#include "audit/audit_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "chess/movegen.h"
#include "chess/moves.h"
#include "core/run_context.h"
#include "walk/walk_run.h"

namespace vbm {
namespace {

std::uint64_t HashNumber(const Hash8& h) {
  std::uint64_t n;
  std::memcpy(&n, h.data(), 8);
  return n;
}

// Builds the tree from the walk's steps. The walk reports a move only after the walk below it, so
// the moves of each position wait on a stack until the move that led to the position is known.
class TreeBuilder : public WalkVisitor {
 public:
  TreeBuilder(const RunContext& run, AuditTree& tree) : s_(run), tree_(tree) {}

  void EnterPosition() override { frames_.push_back(Frame{pending_.size(), reachedBefore_.size(), s_.currentHash()}); }

  // The position was walked through another move order: its replies' results count for the move
  // that led here, unless it is still being walked higher up (a repetition).
  void EntryReachedBefore(const WalkMove& move) override {
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      if (frames_[i].hash == frames_.back().hash) return;
    }
    reachedBefore_.push_back(move.entry);
  }

  // All moves of the position on the board are done: whether it has an enabled book move decides
  // whether the move that led here is a leaf, which ReturnFromMove learns next.
  void LeavePosition(bool /*leaf*/) override {
    leftFrom_ = frames_.back().moves;
    leftReachedFrom_ = frames_.back().reachedBefore;
    frames_.pop_back();
    bool replyEnabled = false;
    for (std::size_t i = leftFrom_; i < pending_.size() && !replyEnabled; ++i) {
      replyEnabled = s_.book()[tree_.moves[static_cast<std::size_t>(pending_[i])].entry].weight > 0;
    }
    // Nothing walked below: either the position has no entries, or they were all reached before
    // through a transposition. Only the book can tell.
    const bool walkedBelow = leftFrom_ < pending_.size();
    leftHasEnabledMove_ = replyEnabled || (!walkedBelow && HasEnabledBookMove());
    if (!leftHasEnabledMove_) {
      leftHash_ = s_.currentHash();
      leftPosition_ = s_.position();
    }
  }

  // The walk below `move` is done and the move taken back.
  void ReturnFromMove(const WalkMove& move) override {
    const auto node = static_cast<std::int32_t>(tree_.moves.size());
    tree_.moves.push_back(AuditMove{move.entry, move.word, -1});
    for (std::size_t i = leftFrom_; i < pending_.size(); ++i) {
      tree_.moves[static_cast<std::size_t>(pending_[i])].parent = node;
    }
    pending_.resize(leftFrom_);
    pending_.push_back(node);
    for (std::size_t i = leftReachedFrom_; i < reachedBefore_.size(); ++i) {
      reachedLinks_.push_back(ReachedLink{reachedBefore_[i], node});
    }
    reachedBefore_.resize(leftReachedFrom_);
    if (s_.book()[move.entry].weight == 0 || leftHasEnabledMove_) return;
    // Every leaf move with the position it leads to; positions reached twice are merged at the end.
    tree_.leaves.push_back(AuditLeaf{leftHash_, leftPosition_, {node}});
  }

  // The replies reached before become moves of the tree: the entries' nodes are looked up once.
  void ResolveReachedBefore() {
    if (reachedLinks_.empty()) return;
    std::unordered_map<std::int32_t, std::int32_t> nodeOf;
    for (const ReachedLink& link : reachedLinks_) nodeOf.emplace(link.entry, -1);
    for (std::size_t n = 0; n < tree_.moves.size(); ++n) {
      const auto it = nodeOf.find(tree_.moves[n].entry);
      if (it != nodeOf.end()) it->second = static_cast<std::int32_t>(n);
    }
    for (const ReachedLink& link : reachedLinks_) {
      const std::int32_t node = nodeOf[link.entry];
      if (node >= 0) tree_.reachedBefore.push_back(AuditReachedBefore{node, link.parent});
    }
    std::stable_sort(tree_.reachedBefore.begin(), tree_.reachedBefore.end(),
                     [](const AuditReachedBefore& a, const AuditReachedBefore& b) { return a.move < b.move; });
  }

  // Leaf moves leading to the same position become one leaf, at the place of the first of them.
  void MergeTranspositions() {
    std::vector<std::size_t> order(tree_.leaves.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return HashNumber(tree_.leaves[a].hash) < HashNumber(tree_.leaves[b].hash);
    });
    std::vector<bool> merged(tree_.leaves.size(), false);
    for (std::size_t i = 0; i < order.size();) {
      std::size_t j = i + 1;
      for (; j < order.size() && tree_.leaves[order[j]].hash == tree_.leaves[order[i]].hash; ++j) {
        tree_.leaves[order[i]].moves.push_back(tree_.leaves[order[j]].moves.front());
        merged[order[j]] = true;
      }
      i = j;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tree_.leaves.size(); ++i) {
      if (merged[i]) continue;
      if (kept != i) tree_.leaves[kept] = std::move(tree_.leaves[i]);
      ++kept;
    }
    tree_.leaves.resize(kept);
  }

 private:
  // Whether the position on the board has a move whose entry has weight above 0.
  bool HasEnabledBookMove() {
    const Book& book = s_.book();
    const Book::PositionEntries range = book.FindPositionEntries(s_.currentHash());
    if (range.empty()) return false;
    bool anyEnabled = false;
    for (std::int32_t i = range.first; i < range.end && !anyEnabled; ++i) anyEnabled = book[i].weight > 0;
    if (!anyEnabled) return false;
    GenerateMoves(s_.position(), moves_);
    for (int i = 0; i < moves_.moveCount; ++i) {
      const std::int32_t idx = book.FindEntry(s_.currentHash(), ComputeMoveHash(s_.position(), moves_[i].word()));
      if (idx >= 0 && book[idx].weight > 0) return true;
    }
    return false;
  }

  const RunContext& s_;
  AuditTree& tree_;
  struct Frame {
    std::size_t moves = 0;          // where the position's moves start in pending_
    std::size_t reachedBefore = 0;  // and its replies reached before in reachedBefore_
    Hash8 hash{};
  };
  struct ReachedLink {
    std::int32_t entry = -1;  // a reply reached before
    std::int32_t parent = -1;
  };
  std::vector<std::int32_t> pending_;        // moves whose parent is not known yet
  std::vector<std::int32_t> reachedBefore_;  // entries of replies reached before, parent not known yet
  std::vector<ReachedLink> reachedLinks_;
  std::vector<Frame> frames_;  // per entered position
  std::size_t leftFrom_ = 0;   // where the moves of the position left last start
  std::size_t leftReachedFrom_ = 0;
  bool leftHasEnabledMove_ = false;  // the position left last has an enabled book move
  Hash8 leftHash_{};                 // and, when it has none, its hash and position
  Position leftPosition_;
  MoveList moves_;
};

}  // namespace

AuditTree CollectAuditTree(RunContext& context) {
  AuditTree tree;
  TreeBuilder builder(context, tree);
  WalkRun run(context);
  tree.cancelled = run.Walk(builder).cancelled;
  run.End();
  builder.ResolveReachedBefore();
  builder.MergeTranspositions();
  return tree;
}

namespace {

// "<game line> <move>" as the walk reports a move: the moves before it as the game line writes
// them, the move itself as stored (castling onto the rook).
std::string JumpLine(const RunContext& run, const AuditTree& tree, std::int32_t move) {
  std::string line = TrimSpaces(run.gameLine());
  Position pos = run.position();
  const std::vector<std::uint16_t> words = MovesTo(tree, move);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const Move m = MoveFromWord(words[i]);
    const MoveUndo undo = ApplyMove(pos, m);
    AppendMoveTextTo(line, MoveText(Move(m.from, undo.shownTarget, m.promotion)));
  }
  return line + " " + MoveText(MoveFromWord(words.back())) + "\n";
}

}  // namespace

void BackUpValues(RunContext& run, const AuditTree& tree, int jump, std::string& jumps) {
  // The tree lists each move after the moves played below it, as the walk returns from them: one
  // pass in that order takes the walk's MiniMax steps. best[m]: the best result among the moves
  // of the position after m.
  constexpr std::int32_t kNoResult = -32768;
  std::vector<std::int32_t> best(tree.moves.size(), kNoResult);
  // A reply reached before counts for its other parent too, which comes later in the tree.
  std::size_t link = 0;
  for (std::size_t n = 0; n < tree.moves.size(); ++n) {
    const AuditMove& m = tree.moves[n];
    BookEntry& e = run.writableBook()[m.entry];
    std::int32_t r = best[n] > kNoResult ? -best[n] : kNoResult;
    const std::int32_t v = e.value;
    if (r == kNoResult) {
      r = v;  // nothing below was evaluated: the entry keeps its own value
    } else if (v != kNoValue && jump > 0 && std::abs(v - r) > jump) {
      jumps += JumpLine(run, tree, static_cast<std::int32_t>(n));
    } else {
      e.value = static_cast<std::int16_t>(r);
    }
    if (m.parent >= 0 && r > best[static_cast<std::size_t>(m.parent)]) best[static_cast<std::size_t>(m.parent)] = r;
    for (; link < tree.reachedBefore.size() && tree.reachedBefore[link].move == static_cast<std::int32_t>(n); ++link) {
      std::int32_t& b = best[static_cast<std::size_t>(tree.reachedBefore[link].parent)];
      b = std::max(b, r);
    }
  }
  // As every walked step of a run does.
  run.CountChanges(static_cast<std::int64_t>(tree.moves.size()));
}

std::vector<std::uint16_t> MovesTo(const AuditTree& tree, std::int32_t move) {
  std::vector<std::uint16_t> words;
  for (std::int32_t m = move; m >= 0; m = tree.moves[static_cast<std::size_t>(m)].parent) {
    words.push_back(tree.moves[static_cast<std::size_t>(m)].word);
  }
  std::reverse(words.begin(), words.end());
  return words;
}

}  // namespace vbm
