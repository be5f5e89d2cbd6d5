/*
 * Rebuilds the session's game line as moves from its set-up position, then writes one report line
 * per audit drop from that line followed by the tree's moves down to the dropped move.
 */
#include "engine/audit_report.h"

#include "chess/moves.h"
#include "chess/san_text.h"
#include "core/session.h"

namespace vbm {

LineStart LineStartOf(const Session& session) {
  LineStart start;
  const std::optional<Position> fen = ParseFen(session.setUpFen);
  if (fen) {
    start.setUp = *fen;
  } else {
    start.setUp.SetStartPosition();
  }
  // The game line writes castling with the king's real target; the moves are kept as generated.
  Position pos = start.setUp;
  // A game line that does not parse adds no moves; each castling target is converted against the
  // position before its move, so pos must be advanced move by move.
  for (const Move& m : ParseGameLine(TrimSpaces(session.gameLine)).value_or(std::vector<Move>{})) {
    const Move stored(m.from, StoredCastlingTarget(pos, m.from, m.to), m.promotion);
    start.moves.push_back(stored);
    ApplyMove(pos, stored);
  }
  return start;
}

std::string DropLineText(const AuditTree& tree, const AuditDrop& drop, const LineStart& start) {
  std::vector<Move> moves = start.moves;
  for (std::uint16_t word : MovesTo(tree, drop.move)) moves.push_back(MoveFromWord(word));

  std::string coordinates;
  Position pos = start.setUp;
  // After the loop this is the position before the last move, where the best alternative is
  // played; with no moves it stays the set-up position.
  Position beforeLast = pos;
  for (const Move& m : moves) {
    beforeLast = pos;
    const MoveUndo undo = ApplyMove(pos, m);
    AppendMoveTextTo(coordinates, MoveText(Move(m.from, undo.shownTarget, m.promotion)));
  }
  const Move best = MoveFromWord(tree.moves[static_cast<std::size_t>(drop.best)].word);
  return coordinates + " | " + SanLine(start.setUp, moves) + " | value " + std::to_string(drop.value) + " | best " +
         SanLine(beforeLast, {best}) + " " + std::to_string(drop.bestValue) + " | drop " +
         std::to_string(drop.difference);
}

}  // namespace vbm
