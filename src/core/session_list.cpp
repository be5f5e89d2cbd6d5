// The book move list's handlers and the EditMove pop-up commands.
#include "core/session.h"

#include <cmath>

#include "chess/moves.h"
#include "core/book_subtree.h"
#include "core/session_guards.h"

namespace vbm {
namespace {

bool LineSelectable(const MainViewState& v) {
  return v.listSelected >= 0 && v.listSelected < static_cast<int>(v.listTable.rows.size()) &&
         v.listTable.rows[static_cast<std::size_t>(v.listSelected)].kind != ListRowKind::kSeparator;
}

}  // namespace

std::optional<int> Session::MoveIndexOfListLine(int line) {
  const std::vector<ListRow>& rows = view_.main.listTable.rows;
  if (line < 0 || line >= static_cast<int>(rows.size())) return std::nullopt;
  const ListRow& row = rows[static_cast<std::size_t>(line)];
  if (!row.IsMove()) return std::nullopt;
  const Move move = row.move;
  const auto scan = [&]() -> std::optional<int> {
    for (int i = 0; i < moveList_.moveCount; ++i) {
      if (moveList_[i].move() == move) return i;
    }
    return std::nullopt;
  };
  if (moveList_.moveCount == 0) return std::nullopt;
  if (const std::optional<int> index = scan()) return index;
  // The list may have been regenerated without the book since the rows were built.
  GenerateMoves();
  return scan();
}

bool Session::ListPointerPressed() {
  if (!LineSelectable(view_.main)) return false;
  const std::optional<int> k = MoveIndexOfListLine(view_.main.listSelected);
  if (!k) return false;
  const BookMove& e = moveList_[*k];
  auto& checks = view_.main.editMoveChecks.checked;
  for (int bit = 0; bit < 5; ++bit) checks[bit] = (e.flags >> bit) & 1;
  checks[5] = e.weight == 0;
  return true;
}

void Session::ListDoubleClicked() {
  if (!LineSelectable(view_.main)) return;
  const std::optional<int> k = MoveIndexOfListLine(view_.main.listSelected);
  if (!k || !PlayListMove(*k)) return;
  GenerateMoves();
}

bool Session::DeleteConfirmed(const Move& move, const Hash8& moveHash) {
  const std::int32_t entry = book_.FindEntry(currentHash(), moveHash);
  if (entry < 0) return true;  // a move not in the book leaves nothing unreachable
  Position after = position();
  ApplyMove(after, move);
  const std::int64_t below = CountBookMovesBelow(book_, after, entry);
  if (below == 0) return true;
  return frontEnd_.ShowMessage(DeleteQuestion(below), Buttons::kYesNo) == Answer::kYes;
}

void Session::EditMoveCommand(EditMoveAction action) {
  using enum EditMoveAction;
  if (!IsEditMoveAction(action)) return;
  if (!LineSelectable(view_.main)) return;
  const std::optional<int> k = MoveIndexOfListLine(view_.main.listSelected);
  if (!k) return;
  const Move edited = moveList_[*k].move();
  const Hash8 moveHash = ComputeMoveHash(edited.Word()).value_or(Hash8{});
  if (action == kDelete && !DeleteConfirmed(edited, moveHash)) return;

  // The entry it may create and the change are one step.
  ScopedUndoStep step(*this);
  const bool autoPriority = view_.main.autoPriority;
  view_.main.autoPriority = false;
  StoreEntry(currentHash(), moveHash);
  view_.main.autoPriority = autoPriority;
  // When a full book refused the entry, nothing is applied through the earlier current entry.
  const std::int32_t idx = book_.FindEntry(currentHash(), moveHash);
  if (idx >= 0 && idx == currentEntry_) {
    step.Touch(book_[idx].Key());
    BookEntry& e = book_[currentEntry_];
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
      book_.DeleteEntry(currentEntry_);
      // The editor must not write through the index of the removed entry.
      currentEntry_ = -1;
      SetEditorEnabled(false, true);
    } else {
      e.flags = f;
      e.weight = w;
      // The editor was filled before the change; left so, its next click would write the old
      // flags or weight back.
      ShowEntry();
    }
  }

  if (gameLine().empty()) ResetGameLine();
  GenerateMoves();
  frontEnd_.ProcessPendingEvents();
  // The edited move is selected again wherever the new order put it.
  const std::vector<ListRow>& rows = view_.main.listTable.rows;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (rows[static_cast<std::size_t>(i)].IsMove() && rows[static_cast<std::size_t>(i)].move == edited)
      view_.main.listSelected = i;
  }
}

}  // namespace vbm
