// The book move list as rows, and the one formatter that turns them into the lines the window
// and `booktool list` show. A selection maps back to its row, so the text is never read again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "book/book_entry.h"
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
};

struct ListTable {
  ListColumns columns;
  std::vector<ListRow> rows;  // in the order shown
};

// The text of one row as the list shows it.
std::string FormatListRow(const ListColumns& columns, const ListRow& row);

// The lines of a whole table, one per row.
std::vector<std::string> FormatListLines(const ListTable& table);

}  // namespace vbm
