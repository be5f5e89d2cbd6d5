/*
 * Turns ListRows into text lines under one ListColumns, so every book row of a table has the same
 * columns at the same widths. FormatListRow adds each optional column only when its switch is on,
 * then the share columns and, in statistics view, EvidenceColumns. EvidenceHeader pads its names
 * with the same widths, so they stand above those fields.
 */
#include "core/book_move_rows.h"

#include <algorithm>
#include <cmath>

namespace vbm {
namespace {

std::string PadLeft(const std::string& text, int width) {
  // Never truncates: a text wider than the width comes back whole, and a negative width counts as
  // 0.
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

// The comment mark of an entry, padded to its two-character column.
std::string CommentColumn(std::uint8_t flags) {
  // flags / 32 is 0 to 7 and picks the mark; resize cuts or pads it to exactly two characters.
  std::string mark(kCommentMarks[flags / 32]);
  mark.resize(2, ' ');
  return mark;
}

std::string PriorityColumn(std::uint8_t flags, bool narrow) {
  const std::string pad = narrow ? "" : " ";
  // Checked in this order, so TP wins over P, P over N and N over TN when several are set; TP and
  // TN are always three wide, the others two when narrow.
  if (flags & kFlagTournamentPriority) return " TP";
  if (flags & kFlagPriority) return " P" + pad;
  if (flags & kFlagNever) return " N" + pad;
  if (flags & kFlagTournamentNever) return " TN";
  return "  " + pad;
}

std::string ShareText(double share) {
  // The share is floored, not rounded: 35.7 gives " |  35%", seven characters, the width the
  // blanks below reserve for each share.
  return " |" + PadLeft(std::to_string(static_cast<long long>(std::floor(share))), 4) + "%";
}

}  // namespace

std::string FormatListRow(const ListColumns& c, const ListRow& row) {
  switch (row.kind) {
    case ListRowKind::kSeparator: return "---";
    case ListRowKind::kNote: return row.note;
    case ListRowKind::kOtherMove: return std::to_string(c.moveNumber) + ". " + MoveText(row.move);
    case ListRowKind::kBookMove: break;
  }
  std::string line = std::to_string(c.moveNumber) + ". " + MoveText(row.move);
  // Lines up with promoting moves, whose text is one letter longer.
  if (c.promotionPad && row.move.promotion == 0) line += ' ';
  if (c.comment) line += CommentColumn(row.flags);
  if (c.priority) line += PriorityColumn(row.flags, c.narrowPriority);
  if (c.flag) line += (row.flags & kFlagFlag) ? " F" : "  ";
  if (c.weightWidth > 0) line += PadLeft(std::to_string(row.weight), c.weightWidth);
  if (c.valueWidth > 0) {
    // A move without a value gets blanks of the full width, so later columns stay in place.
    line += row.value == kNoValue ? std::string(static_cast<std::size_t>(c.valueWidth), ' ')
                                  : PadLeft(std::to_string(row.value), c.valueWidth);
  }
  // A disabled move gets no share at all.
  if (row.weight >= 1) {
    line += ShareText(row.normalShare);
    if (c.tournamentShare) line += ShareText(row.tournamentShare);
  } else if (c.evidence) {
    // Blank shares keep the statistics in their columns.
    line += std::string(c.tournamentShare ? 14 : 7, ' ');
  }
  if (c.evidence) line += EvidenceColumns(c, row);
  return line;
}

std::optional<int> MoverScorePercent(const PositionEvidence& e, bool moverIsWhite) {
  // Example: 3 wins, 2 draws and 5 losses for the mover give (6 + 2) / 20, that is 40.
  const std::uint64_t known = std::uint64_t{e.whiteWins} + e.draws + e.blackWins;
  if (known == 0) return std::nullopt;
  const std::uint64_t wins = moverIsWhite ? e.whiteWins : e.blackWins;
  // Half points: (2 wins + draws) / (2 known), in percent.
  return static_cast<int>(std::nearbyint(100.0 * static_cast<double>(2 * wins + e.draws) / (2.0 * known)));
}

std::optional<int> DrawPercent(const PositionEvidence& e) {
  const std::uint64_t known = std::uint64_t{e.whiteWins} + e.draws + e.blackWins;
  if (known == 0) return std::nullopt;
  return static_cast<int>(std::nearbyint(100.0 * e.draws / static_cast<double>(known)));
}

std::string EngineValueText(int centipawns) {
  constexpr int kMateScore = 32000;
  // Scores beyond ±31000 are mates: 31995 gives "#5" and -31995 gives "#-5".
  if (std::abs(centipawns) > kMateScore - 1000) {
    const int moves = kMateScore - std::abs(centipawns);
    return centipawns > 0 ? "#" + std::to_string(moves) : "#-" + std::to_string(moves);
  }
  const int magnitude = std::abs(centipawns);
  // Pawns and two decimals built from integers, keeping the leading zero: -120 gives "-1.20", 5
  // gives "+0.05" and 0 gives "+0.00".
  std::string text =
      std::to_string(magnitude / 100) + "." + std::to_string(magnitude % 100 / 10) + std::to_string(magnitude % 10);
  return (centipawns < 0 ? "-" : "+") + text;
}

namespace {

// Each column one wider than its widest text, so that the names in the header stand apart.
constexpr int kPercentWidth = 6;
constexpr int kEloWidth = 6;
constexpr int kYearWidth = 6;
constexpr int kEngineWidth = 8;

std::string Percent(std::optional<int> p) { return p ? std::to_string(*p) + "%" : ""; }

}  // namespace

std::string EvidenceColumns(const ListColumns& c, const ListRow& row) {
  const PositionEvidence& e = row.evidence;
  std::string games, score, draws, elo, year;
  // Without games, the games, score, draw, Elo and year fields stay blank; the engine value is
  // shown all the same.
  if (e.games > 0) {
    games = std::to_string(e.games);
    score = Percent(MoverScorePercent(e, row.moverIsWhite));
    draws = Percent(DrawPercent(e));
    if (e.eloCount > 0) {
      elo = std::to_string(
          static_cast<long long>(std::nearbyint(static_cast<double>(e.eloSum) / static_cast<double>(e.eloCount))));
    }
    if (e.latestYear > 0) year = std::to_string(e.latestYear);
  }
  const std::string engine = row.engineValue ? EngineValueText(*row.engineValue) : "";
  return " |" + PadLeft(games, c.gamesWidth) + PadLeft(score, kPercentWidth) + PadLeft(draws, kPercentWidth) +
         PadLeft(elo, kEloWidth) + PadLeft(year, kYearWidth) + PadLeft(engine, kEngineWidth);
}

std::string EvidenceHeader(const ListColumns& c, std::size_t prefixWidth) {
  // Uses the same widths as EvidenceColumns, so each name stands right-aligned above its column.
  return std::string(prefixWidth, ' ') + " |" + PadLeft("games", c.gamesWidth) + PadLeft("score", kPercentWidth) +
         PadLeft("draw", kPercentWidth) + PadLeft("elo", kEloWidth) + PadLeft("year", kYearWidth) +
         PadLeft("engine", kEngineWidth);
}

std::vector<std::string> FormatListLines(const ListTable& table) {
  std::vector<std::string> lines;
  lines.reserve(table.rows.size());
  for (const ListRow& row : table.rows) lines.push_back(FormatListRow(table.columns, row));
  return lines;
}

}  // namespace vbm
