// The book move list's handlers and the EditMove pop-up commands.
#include "core/session.h"

#include <cmath>

#include "chess/moves.h"

namespace vbm {
namespace {

// Word 1 of a list line (words split at single spaces), or "" when there is none.
std::string MoveWordOfLine(const std::string& line) {
  const std::size_t first = line.find(' ');
  if (first == std::string::npos) return {};
  const std::size_t second = line.find(' ', first + 1);
  return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// The move of a list word without the annotation mark attached to it ("e2e4!!" -> "e2e4"). The
// mark comes and goes with the list's comment column, so a line is found again by its move.
std::string MoveOfWord(const std::string& word) {
  const std::size_t end = word.find_first_of("!?*");
  return end == std::string::npos ? word : word.substr(0, end);
}

bool LineSelectable(const MainViewState& v) {
  return v.listSelected >= 0 && v.listSelected < static_cast<int>(v.listLines.size()) &&
         v.listLines[v.listSelected] != "---";
}

}  // namespace

int Session::MoveIndexOfListLine(int line) {
  if (line < 0 || line >= static_cast<int>(view.main.listLines.size())) return 255;
  const std::string m = MoveWordOfLine(view.main.listLines[line]);
  if (m.size() < 4 || !IsSquareText(m.substr(0, 2)) || !IsSquareText(m.substr(2, 2))) return 255;
  const int from = SquareFromText(m.substr(0, 2));
  const int to = SquareFromText(m.substr(2, 2));
  const int promotion = m.size() > 4 ? PromotionFromLetter(m[4]) : 0;
  const auto scan = [&]() -> int {
    for (int i = 0; i < moveList.moveCount; ++i) {
      const MoveListEntry& e = moveList[i];
      if (e.from == from && e.to == to && e.promotion == promotion) return i;
    }
    return 255;
  };
  if (moveList.moveCount == 0) return 255;
  const int index = scan();
  if (index != 255) return index;
  displayUpdatesOn = true;
  GenerateMoves();
  return scan();
}

ListPress Session::ListPointerPressed(float x, float y) {
  ListPress press;
  if (!LineSelectable(view.main)) return press;
  const int k = MoveIndexOfListLine(view.main.listSelected);
  if (k == 255) return press;
  const MoveListEntry& e = moveList[k];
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
  const int k = MoveIndexOfListLine(view.main.listSelected);
  if (k == 255) return;
  PlayListMove(k);
  GenerateMoves();
}

void Session::EditMoveCommand(EditMoveAction action) {
  using enum EditMoveAction;
  if (!IsEditMoveAction(action)) return;
  if (!LineSelectable(view.main)) return;
  // A user command: the editor is filled from the entry even after a run that left updates off.
  displayUpdatesOn = true;
  const std::string moveText = MoveOfWord(MoveWordOfLine(view.main.listLines[view.main.listSelected]));
  const int k = MoveIndexOfListLine(view.main.listSelected);
  if (k == 255) return;
  const Hash8 moveHash = ComputeMoveHash(moveList[k].word());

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
      case kPriority: f ^= kFlagPriority; if (f & kFlagPriority) f &= ~kNeverFlags; break;
      case kTournamentPriority: f ^= kFlagTournamentPriority; if (f & kFlagTournamentPriority) { f |= kFlagPriority; f &= ~kNeverFlags; } break;
      case kNever: f ^= kFlagNever; if (f & kFlagNever) { f |= kFlagTournamentNever; f &= ~kPriorityFlags; } break;
      case kTournamentNever: f ^= kFlagTournamentNever; if (f & kFlagTournamentNever) f &= ~kPriorityFlags; break;
      case kFlag: f ^= kFlagFlag; break;
      case kWeightTimes2: if (w < 128) w = static_cast<std::uint8_t>(2 * w); break;
      case kWeightHalf: if (w > 1) w = static_cast<std::uint8_t>(std::nearbyint(w / 2.0)); break;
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
  for (int i = 0; i < static_cast<int>(view.main.listLines.size()); ++i) {
    const std::string& line = view.main.listLines[i];
    if (line.find(' ') != std::string::npos && MoveOfWord(MoveWordOfLine(line)) == moveText) view.main.listSelected = i;
  }
}

}  // namespace vbm
