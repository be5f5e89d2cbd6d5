/*
 * Writes the report lines of the audit's drops, each naming its book line twice: in coordinates as
 * the game line writes them, and in SAN with move numbers. LineStartOf rebuilds the set-up
 * position and the game line's moves from the run context. DropLines replays that prefix once when
 * built. For each drop it then follows the tree's parent links back to a move of the walk's
 * position, replays that path, and caches the SAN of each tree move, so lines sharing moves reuse
 * them.
 */
#include "audit/audit_report.h"

#include <algorithm>

#include "chess/moves.h"
#include "chess/san_text.h"
#include "core/run_context.h"

namespace vbm {

LineStart LineStartOf(const RunContext& run) {
  LineStart start;
  const std::optional<Position> fen = ParseFen(run.setUpFen());
  // A set-up FEN that does not parse falls back to the standard start position.
  if (fen) {
    start.setUp = *fen;
  } else {
    start.setUp.SetStartPosition();
  }
  // The game line writes castling with the king's real target; the moves are kept as generated.
  Position pos = start.setUp;
  // A game line that does not parse gives no moves, so the tree is taken to start at the set-up
  // itself.
  for (const Move& m : ParseGameLine(TrimSpaces(run.gameLine())).value_or(std::vector<Move>{})) {
    const Move stored(m.from, StoredCastlingTarget(pos, m.from, m.to), m.promotion);
    start.moves.push_back(stored);
    ApplyMove(pos, stored);
  }
  return start;
}

namespace {

// Plays `m` on `pos` and appends it as the game line writes it (castling with the king's target).
void Play(Position& pos, const Move& m, std::string& coordinates) {
  const MoveUndo undo = ApplyMove(pos, m);
  if (!coordinates.empty()) coordinates += ' ';
  // The undo's shownTarget takes the place of the stored target, so the text keeps the game line's
  // form even for castling stored onto the rook.
  coordinates += MoveText(Move(m.from, undo.shownTarget, m.promotion));
}

}  // namespace

DropLines::DropLines(const AuditTree& tree, const LineStart& start)
    : tree_(tree),
      atTree_(start.setUp),
      firstFullmove_(start.setUp.fullmoveNumber),
      blackFirst_(start.setUp.sideToMove == kBlack),
      sanOf_(tree.moves.size(), 0) {
  // The SAN prefix is taken from the set-up, while atTree_ moves on to the position after the
  // prefix.
  prefixSan_ = SanLine(start.setUp, start.moves);
  for (const Move& m : start.moves) Play(atTree_, m, prefixCoordinates_);
  treePly_ = static_cast<int>(start.moves.size());
}

void DropLines::AppendNumber(std::string& out, int ply, bool blackToo) const {
  // With Black to move at the set-up and fullmove 12, ply 0 is half-move 1: odd, so it is written
  // only when blackToo, as "12..."; ply 1 is half-move 2 and gives "13.".
  const int halfMoves = ply + (blackFirst_ ? 1 : 0);
  if (halfMoves % 2 != 0 && !blackToo) return;
  out += std::to_string(firstFullmove_ + halfMoves / 2);
  out += halfMoves % 2 == 0 ? "." : "...";
}

const std::string& DropLines::San(std::int32_t move, const Position& before) {
  std::int32_t& place = sanOf_[static_cast<std::size_t>(move)];
  // 0 means not worked out yet; the stored number is one past the place in sans_, so that 0 stays
  // free.
  if (place == 0) {
    sans_.push_back(SanText(before, MoveFromWord(tree_.moves[static_cast<std::size_t>(move)].word)));
    place = static_cast<std::int32_t>(sans_.size());
  }
  return sans_[static_cast<std::size_t>(place - 1)];
}

std::string DropLines::Text(const AuditDrop& drop) {
  path_.clear();
  // Parent links run from the drop back to a move whose parent is -1, so the path is gathered
  // backwards and then reversed.
  for (std::int32_t m = drop.move; m >= 0; m = tree_.moves[static_cast<std::size_t>(m)].parent) path_.push_back(m);
  std::reverse(path_.begin(), path_.end());

  std::string coordinates = prefixCoordinates_;
  std::string san = prefixSan_;
  Position pos = atTree_;
  Position before = pos;  // the position the drop is played in
  for (std::size_t i = 0; i < path_.size(); ++i) {
    const int ply = treePly_ + static_cast<int>(i);
    if (!san.empty()) san += ' ';
    // A Black move gets its "N..." number only at ply 0, the first move from the set-up; after a
    // prefix, the numbering already in the prefix SAN carries on.
    AppendNumber(san, ply, ply == 0);
    san += San(path_[i], pos);
    // before keeps the position the last path move is played in, which is also where the best move
    // of the drop is played.
    before = pos;
    Play(pos, MoveFromWord(tree_.moves[static_cast<std::size_t>(path_[i])].word), coordinates);
  }
  std::string text = std::move(coordinates);
  text += " | ";
  text += san;
  text += " | value ";
  text += std::to_string(drop.value);
  text += " | best ";
  // The best move is an alternative at the drop's own ply, so it gets the same number, with "..."
  // when it is Black's.
  AppendNumber(text, treePly_ + static_cast<int>(path_.size()) - 1, true);
  text += San(drop.best, before);
  text += ' ';
  text += std::to_string(drop.bestValue);
  text += " | drop ";
  text += std::to_string(drop.difference);
  return text;
}

}  // namespace vbm
