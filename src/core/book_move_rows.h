// The book move list as rows, and the one formatter that turns them into the lines the window
// and `booktool list` show. A selection maps back to its row, so the text is never read again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "book/book_entry.h"
#include "book/book_stats.h"
#include "chess/types.h"

namespace vbm {

enum class ListRowKind : std::uint8_t {
  kBookMove,   // a move of the book with its columns and shares
  kOtherMove,  // a move that is not in the book: its text alone
  kSeparator,  // "---" between the two groups
  kNote,       // a line of text that names no move (an import's running count)
};

struct ListRow {
  ListRowKind kind = ListRowKind::kNote;
  Move move;
  std::uint8_t flags = 0;
  std::int16_t weight = 1;
  std::int16_t value = kNoValue;
  double normalShare = 0;      // percent, unrounded
  double tournamentShare = 0;  // percent, unrounded
  std::string note;            // the text of a note row
  // The statistics columns (ListColumns::evidence): the games of the position the move leads to,
  // the side that moved being `moverIsWhite`, and the engine's score there for that side.
  PositionEvidence evidence;
  bool moverIsWhite = true;
  std::optional<int> engineValue;  // centipawns, mates as +-(32000 - n)

  bool IsMove() const { return kind == ListRowKind::kBookMove || kind == ListRowKind::kOtherMove; }

  static ListRow Separator() { return OfKind(ListRowKind::kSeparator); }
  static ListRow Note(std::string text) {
    ListRow row = OfKind(ListRowKind::kNote);
    row.note = std::move(text);
    return row;
  }
  static ListRow OtherMove(Move m) {
    ListRow row = OfKind(ListRowKind::kOtherMove);
    row.move = m;
    return row;
  }
  static ListRow OfKind(ListRowKind kind) {
    ListRow row;
    row.kind = kind;
    return row;
  }
};

// Which columns the book rows of one list have, and how wide: every book line of a list shares
// them, so the columns line up.
struct ListColumns {
  int moveNumber = 1;            // the full-move number written before every move
  bool promotionPad = false;     // a book move promotes: the others get a blank after the move
  bool comment = false;          // the two-character annotation column
  bool priority = false;         // the P / TP / N / TN column
  bool narrowPriority = false;   // without TP and with N only beside TN it is two wide, not three
  bool flag = false;             // the F column
  int weightWidth = 0;           // 0 = no weight column
  int valueWidth = 0;            // 0 = no value column
  bool tournamentShare = false;  // a second share column, for tournament play
  bool evidence = false;         // View > Statistics: games, score, draws, Elo, year, engine
  int gamesWidth = 7;            // the games column, at least 7 wide
};

struct ListTable {
  ListColumns columns;
  std::vector<ListRow> rows;  // in the order shown
};

// The text of one row as the list shows it.
std::string FormatListRow(const ListColumns& columns, const ListRow& row);

// The statistics columns of a book row: " | games score% draw% elo year engine", each right-
// aligned; blank where the row has no games (or no engine value).
std::string EvidenceColumns(const ListColumns& columns, const ListRow& row);
// The header line above rows whose text before the statistics is `prefixWidth` wide.
std::string EvidenceHeader(const ListColumns& columns, std::size_t prefixWidth);
// The score of the side that moved and the draws, in percent of the games with a known result
// (rounded, ties to even); nothing without such games.
std::optional<int> MoverScorePercent(const PositionEvidence& e, bool moverIsWhite);
std::optional<int> DrawPercent(const PositionEvidence& e);
// An engine score in pawns with its sign ("+0.31", "-1.20"), a mate as "#5" or "#-5".
std::string EngineValueText(int centipawns);

// The lines of a whole table, one per row.
std::vector<std::string> FormatListLines(const ListTable& table);

}  // namespace vbm
