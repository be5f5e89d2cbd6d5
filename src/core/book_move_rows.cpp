#include "core/book_move_rows.h"

#include <algorithm>
#include <cmath>

namespace vbm {
namespace {

std::string PadLeft(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

// The comment mark of an entry, padded to its two-character column.
std::string CommentColumn(std::uint8_t flags) {
  std::string mark(kCommentMarks[flags / 32]);
  mark.resize(2, ' ');
  return mark;
}

std::string PriorityColumn(std::uint8_t flags, bool narrow) {
  const std::string pad = narrow ? "" : " ";
  if (flags & kFlagTournamentPriority) return " TP";
  if (flags & kFlagPriority) return " P" + pad;
  if (flags & kFlagNever) return " N" + pad;
  if (flags & kFlagTournamentNever) return " TN";
  return "  " + pad;
}

std::string ShareText(double share) {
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
  if (c.promotionPad && row.move.promotion == 0) line += ' ';
  if (c.comment) line += CommentColumn(row.flags);
  if (c.priority) line += PriorityColumn(row.flags, c.narrowPriority);
  if (c.flag) line += (row.flags & kFlagFlag) ? " F" : "  ";
  if (c.weightWidth > 0) line += PadLeft(std::to_string(row.weight), c.weightWidth);
  if (c.valueWidth > 0) {
    line += row.value == kNoValue ? std::string(static_cast<std::size_t>(c.valueWidth), ' ')
                                  : PadLeft(std::to_string(row.value), c.valueWidth);
  }
  // A disabled move gets no share at all.
  if (row.weight >= 1) {
    line += ShareText(row.normalShare);
    if (c.tournamentShare) line += ShareText(row.tournamentShare);
  }
  return line;
}

std::vector<std::string> FormatListLines(const ListTable& table) {
  std::vector<std::string> lines;
  lines.reserve(table.rows.size());
  for (const ListRow& row : table.rows) lines.push_back(FormatListRow(table.columns, row));
  return lines;
}

}  // namespace vbm
