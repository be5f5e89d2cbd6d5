#include "analysis/audit_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "chess/movegen.h"
#include "core/session.h"

namespace vbm {
namespace {

std::uint64_t HashNumber(const Hash8& h) {
  std::uint64_t n;
  std::memcpy(&n, h.data(), 8);
  return n;
}

// Builds the tree from the walk's steps. The walk reports a move only after the walk below it, so
// the moves of each position wait on a stack until the move that led to the position is known.
class TreeBuilder {
 public:
  TreeBuilder(Session& session, AuditTree& tree) : s_(session), tree_(tree) {}

  void EnterPosition() { frames_.push_back(pending_.size()); }

  void LeavePosition() {
    leftFrom_ = frames_.back();
    frames_.pop_back();
  }

  // The walk below `word` is done; the position after it is still set up.
  void AfterMove(std::uint16_t word, std::int32_t entry) {
    const auto node = static_cast<std::int32_t>(tree_.moves.size());
    tree_.moves.push_back(AuditMove{entry, word, -1});
    bool replyEnabled = false;
    for (std::size_t i = leftFrom_; i < pending_.size(); ++i) {
      AuditMove& reply = tree_.moves[static_cast<std::size_t>(pending_[i])];
      reply.parent = node;
      replyEnabled = replyEnabled || s_.book[reply.entry].weight > 0;
    }
    const bool walkedBelow = leftFrom_ < pending_.size();
    pending_.resize(leftFrom_);
    pending_.push_back(node);
    if (s_.book[entry].weight == 0 || replyEnabled) return;
    // Nothing was walked below: either the position has no entries, or they were all reached
    // before through a transposition. Only the book can tell.
    if (!walkedBelow && HasEnabledBookMove()) return;
    AddLeaf(node);
  }

 private:
  bool HasEnabledBookMove() {
    const Book::PositionEntries range = s_.book.FindPositionEntries(s_.currentHash);
    if (range.empty()) return false;
    bool anyEnabled = false;
    for (std::int32_t i = range.first; i < range.end && !anyEnabled; ++i) anyEnabled = s_.book[i].weight > 0;
    if (!anyEnabled) return false;
    GenerateMoves(s_.position, moves_);
    for (int i = 0; i < moves_.moveCount; ++i) {
      const std::int32_t idx = s_.book.FindEntry(s_.currentHash, ComputeMoveHash(s_.position, moves_[i].word()));
      if (idx >= 0 && s_.book[idx].weight > 0) return true;
    }
    return false;
  }

  void AddLeaf(std::int32_t node) {
    const auto [it, added] = leafOf_.try_emplace(HashNumber(s_.currentHash), tree_.leaves.size());
    if (added) {
      AuditLeaf& leaf = tree_.leaves.emplace_back();
      leaf.hash = s_.currentHash;
      leaf.position = s_.position;
    }
    tree_.leaves[it->second].moves.push_back(node);
  }

  Session& s_;
  AuditTree& tree_;
  std::vector<std::int32_t> pending_;  // moves whose parent is not known yet
  std::vector<std::size_t> frames_;    // per entered position: where its moves start in pending_
  std::size_t leftFrom_ = 0;           // where the moves of the position left last start
  std::unordered_map<std::uint64_t, std::size_t> leafOf_;
  MoveList moves_;
};

}  // namespace

AuditTree CollectAuditTree(Session& session) {
  AuditTree tree;
  TreeBuilder builder(session, tree);
  // Until the walk takes visitors, its hooks run only with the merge's operation code; with its
  // report kept aside it changes nothing else.
  std::string unreported;
  AnalysisRequest request;
  request.operation = AnalysisOperation::kPgnMerge;
  request.reportTo = &unreported;
  request.mergeHooks.enterPosition = [&builder] { builder.EnterPosition(); };
  request.mergeHooks.afterMove = [&builder](std::uint16_t word, std::int32_t entry) { builder.AfterMove(word, entry); };
  request.mergeHooks.afterPosition = [&builder] { builder.LeavePosition(); };
  request.mergeHooks.readGameLine = false;
  tree.cancelled = ExecuteAnalysis(session, request).outcome != AnalysisOutcome::kFinished;
  return tree;
}

AnalysisResult BackUpValues(Session& session, int jump, std::string& jumps) {
  std::string report;
  AnalysisRequest request;
  request.operation = AnalysisOperation::kMiniMax;
  request.jump = jump;
  request.reportTo = &report;
  const AnalysisResult result = ExecuteAnalysis(session, request);
  // The lines before the run's closing words are the jumps.
  jumps = report.substr(0, report.find("\nAnalysis "));
  return result;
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
