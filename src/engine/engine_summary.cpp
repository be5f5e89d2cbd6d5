#include "engine/engine_summary.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/san_text.h"

namespace vbm {
namespace {

// The engine's moves as SAN from `pos`, up to the first one that is no move of its position;
// `count` receives how many there are.
std::string PvText(Position pos, const std::vector<std::string>& pv, std::size_t most, std::size_t& count) {
  const Position start = pos;
  std::vector<Move> moves;
  for (const std::string& word : pv) {
    if (moves.size() == most) break;
    const std::optional<std::vector<Move>> parsed = ParseGameLine(word);
    if (!parsed || parsed->size() != 1) break;
    const Move& m = parsed->front();
    const Move stored(m.from, StoredCastlingTarget(pos, m.from, m.to), m.promotion);
    if (!IsPieceMove(pos, stored)) break;
    moves.push_back(stored);
    ApplyMove(pos, stored);
  }
  count = moves.size();
  return SanLine(start, moves);
}

std::string SpeedText(std::uint64_t nps) {
  if (nps < 10'000) return std::to_string(nps) + " N/s";
  return std::to_string((nps + 500) / 1000) + " kN/s";
}

}  // namespace

std::string WhiteScoreText(const UciScore& score, int sideToMove) {
  const std::int64_t sign = sideToMove == kBlack ? -1 : 1;
  if (score.kind == ScoreKind::kMate) {
    std::string text(1, '#');  // appended to, not "#" + ...: GCC 12 warns wrongly about the latter
    text += std::to_string(sign * score.amount);
    return text;
  }
  const std::int64_t cp = sign * score.amount;
  if (cp == 0) return "0.00";
  char text[32];
  std::snprintf(text, sizeof text, "%c%lld.%02lld", cp > 0 ? '+' : '-', static_cast<long long>(std::llabs(cp) / 100),
                static_cast<long long>(std::llabs(cp) % 100));
  return text;
}

void EngineSummary::Reset(const Position& analysed) {
  *this = EngineSummary();
  analysed_ = analysed;
}

void EngineSummary::Line(std::string_view line) {
  const std::optional<UciInfo> info = ParseInfoLine(line);
  if (!info || info->multipv != 1) return;
  if (info->depth && !info->currmove) depth_ = info->depth;
  if (info->score.kind != ScoreKind::kNone) score_ = info->score;
  if (info->nps) nps_ = info->nps;
  if (info->pv.empty()) return;
  // A line with a bound score (a fail high or low) often carries only the first move: a shorter
  // variation of such a line leaves the last full one in place.
  std::size_t count = 0;
  std::string pv = PvText(analysed_, info->pv, kPvMoves, count);
  const bool bound = info->score.kind != ScoreKind::kNone && info->score.bound != ScoreBound::kExact;
  if (bound && count < pvMoves_) return;
  pv_ = std::move(pv);
  pvMoves_ = count;
}

std::string EngineSummary::Text() const {
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "  ";
    text += part;
  };
  if (depth_) add("depth " + std::to_string(*depth_));
  if (score_.kind != ScoreKind::kNone) add(WhiteScoreText(score_, analysed_.sideToMove));
  if (nps_) add(SpeedText(*nps_));
  add(pv_);
  return text;
}

}  // namespace vbm
