// The book move list's handlers and the EditMove pop-up commands.
#include "core/session.h"

#include <cmath>

#include "chess/moves.h"

namespace vbm {
namespace {

bool LineSelectable(const MainViewState& v) {
  return v.listSelected >= 0 && v.listSelected < static_cast<int>(v.listTable.rows.size()) &&
         v.listTable.rows[static_cast<std::size_t>(v.listSelected)].kind != ListRowKind::kSeparator;
}

}  // namespace

std::optional<int> Session::MoveIndexOfListLine(int line) {
  const std::vector<ListRow>& rows = view.main.listTable.rows;
  if (line < 0 || line >= static_cast<int>(rows.size())) return std::nullopt;
  const ListRow& row = rows[static_cast<std::size_t>(line)];
  if (!row.IsMove()) return std::nullopt;
  const Move move = row.move;
  const auto scan = [&]() -> std::optional<int> {
    for (int i = 0; i < moveList.moveCount; ++i) {
      if (moveList[i].move() == move) return i;
    }
    return std::nullopt;
  };
  if (moveList.moveCount == 0) return std::nullopt;
  if (const std::optional<int> index = scan()) return index;
  // The list may have been regenerated without the book since the rows were built.
  displayUpdatesOn = true;
  GenerateMoves();
  return scan();
}

ListPress Session::ListPointerPressed(float x, float y) {
  ListPress press;
  if (!LineSelectable(view.main)) return press;
  const std::optional<int> k = MoveIndexOfListLine(view.main.listSelected);
  if (!k) return press;
  const MoveListEntry& e = moveList[*k];
  auto& checks = view.main.editMoveChecks.checked;
  for (int bit = 0; bit < 5; ++bit) checks[bit] = (e.flags >> bit) & 1;
  checks[5] = e.weight == 0;
  press.openMenu = true;
  press.menuX = x + 30;
  press.menuY = y;
  return press;
}

void Session::ListDoubleClicked() {
  if (!LineSelectable(view.main)) return;
  displayUpdatesOn = true;
  const std::optional<int> k = MoveIndexOfListLine(view.main.listSelected);
  if (!k) return;
  PlayListMove(*k);
  GenerateMoves();
}

void Session::EditMoveCommand(EditMoveAction action) {
  using enum EditMoveAction;
  if (!IsEditMoveAction(action)) return;
  if (!LineSelectable(view.main)) return;
  // A user command: the editor is filled from the entry even after a run that left updates off.
  displayUpdatesOn = true;
  const std::optional<int> k = MoveIndexOfListLine(view.main.listSelected);
  if (!k) return;
  const Move edited = moveList[*k].move();
  const Hash8 moveHash = ComputeMoveHash(edited.Word()).value_or(Hash8{});

  const bool autoPriority = view.main.autoPriority;
  view.main.autoPriority = false;
  StoreEntry(currentHash, moveHash);
  view.main.autoPriority = autoPriority;
  // When a full book refused the entry, nothing is applied through the earlier current entry.
  const std::int32_t idx = book.FindEntry(currentHash, moveHash);
  if (idx >= 0 && idx == book.currentEntry) {
    BookEntry& e = book[book.currentEntry];
    std::uint8_t f = e.flags;
    std::uint8_t w = e.weight;
    switch (action) {
      // A priority clears both never bits and the other way round; the tournament kind sets the
      // normal one too.
      case kPriority:
        f ^= kFlagPriority;
        if (f & kFlagPriority) f &= ~kNeverFlags;
        break;
      case kTournamentPriority:
        f ^= kFlagTournamentPriority;
        if (f & kFlagTournamentPriority) {
          f |= kFlagPriority;
          f &= ~kNeverFlags;
        }
        break;
      case kNever:
        f ^= kFlagNever;
        if (f & kFlagNever) {
          f |= kFlagTournamentNever;
          f &= ~kPriorityFlags;
        }
        break;
      case kTournamentNever:
        f ^= kFlagTournamentNever;
        if (f & kFlagTournamentNever) f &= ~kPriorityFlags;
        break;
      case kFlag: f ^= kFlagFlag; break;
      case kWeightTimes2:
        if (w < 128) w = static_cast<std::uint8_t>(2 * w);
        break;
      case kWeightHalf:
        if (w > 1) w = static_cast<std::uint8_t>(std::nearbyint(w / 2.0));
        break;
      case kDisable: w = w > 0 ? 0 : 1; break;
      default: break;
    }
    if (action == kDelete) {
      book.DeleteEntry(book.currentEntry);
      // The editor must not write through the index of the removed entry.
      book.currentEntry = -1;
      SetEditorEnabled(false, true);
    } else {
      e.flags = f;
      e.weight = w;
      // The editor was filled before the change; left so, its next click would write the old
      // flags or weight back.
      ShowEntry();
    }
  }

  if (gameLine.empty()) ResetGameLine();
  displayUpdatesOn = true;
  GenerateMoves();
  frontEnd_.ProcessPendingEvents();
  // The edited move is selected again wherever the new order put it.
  const std::vector<ListRow>& rows = view.main.listTable.rows;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (rows[static_cast<std::size_t>(i)].IsMove() && rows[static_cast<std::size_t>(i)].move == edited)
      view.main.listSelected = i;
  }
}

}  // namespace vbm
