// The commands of the EditMove pop-up on a move of the book move list. The values are the menu's
// historical indices (7 and 11 are its separators); any other value is no command.
#pragma once

namespace vbm {

enum class EditMoveAction {
  kPriority = 2,
  kTournamentPriority = 3,
  kNever = 4,
  kTournamentNever = 5,
  kFlag = 6,
  kWeightTimes2 = 8,
  kWeightHalf = 9,
  kDisable = 10,
  kDelete = 12,
};

constexpr bool IsEditMoveAction(EditMoveAction action) {
  switch (action) {
    case EditMoveAction::kPriority:
    case EditMoveAction::kTournamentPriority:
    case EditMoveAction::kNever:
    case EditMoveAction::kTournamentNever:
    case EditMoveAction::kFlag:
    case EditMoveAction::kWeightTimes2:
    case EditMoveAction::kWeightHalf:
    case EditMoveAction::kDisable:
    case EditMoveAction::kDelete: return true;
  }
  return false;
}

}  // namespace vbm
