// The statistics columns of the book move list and the opening's name of the board.
#include <algorithm>

#include "book/book_entry.h"
#include "chess/line_notation.h"
#include "chess/moves.h"
#include "core/session.h"

namespace vbm {

void Session::SetStatisticsShown(bool on) {
  view_.main.statisticsShown = on;
  if (displayUpdatesOn()) GenerateMoves();
}

void Session::SetOpeningNames(std::shared_ptr<const OpeningNames> names) {
  openingNames_ = std::move(names);
  view_.main.openingName = OpeningNameOfBoard();
}

std::string Session::OpeningNameOfBoard() const {
  if (!openingNames_) return {};
  if (const std::string* name = openingNames_->Find(currentHash())) return *name;
  const Position start = LineStart();
  const std::optional<std::vector<Move>> moves = ReadTypedLine(start, gameLine());
  return moves ? openingNames_->LastNameOf(start, *moves) : std::string();
}

void Session::AddEvidenceToList(ListTable& table) {
  view_.main.statisticsHeader.clear();
  // The statistics file's check, when it is still running, is waited for only to show them.
  if (view_.main.statisticsShown) SettleStats();
  if (!view_.main.statisticsShown) return;
  ListColumns& columns = table.columns;
  columns.evidence = true;
  const bool moverIsWhite = position().sideToMove == kWhite;
  std::uint32_t mostGames = 0;
  std::optional<std::size_t> firstBookRow;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    ListRow& row = table.rows[i];
    if (row.kind != ListRowKind::kBookMove) continue;
    if (!firstBookRow) firstBookRow = i;
    Position after = position();
    ApplyMove(after, row.move);
    const Hash8 hash = ComputePositionHash(after);
    row.moverIsWhite = moverIsWhite;
    row.evidence = stats_->Find(hash).value_or(PositionEvidence{});
    mostGames = std::max(mostGames, row.evidence.games);
    // The cache scores the position for the side to move there: the mover's opponent.
    if (engineValueLookup_) {
      if (const std::optional<int> score = engineValueLookup_(bookPath_, hash)) row.engineValue = -*score;
    }
  }
  columns.gamesWidth = std::max<int>(7, static_cast<int>(std::to_string(mostGames).size()) + 1);
  if (!firstBookRow) return;
  // The header lines up with the book rows: their text before the statistics is as wide in all.
  ListColumns plain = columns;
  plain.evidence = false;
  ListRow sample = table.rows[*firstBookRow];
  sample.weight = std::max<std::int16_t>(sample.weight, 1);
  const std::size_t prefix = FormatListRow(plain, sample).size();
  view_.main.statisticsHeader = EvidenceHeader(columns, prefix);
}

}  // namespace vbm
