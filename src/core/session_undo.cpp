// Edit > Undo and Redo on the session's book.
#include "core/session.h"

#include <algorithm>

namespace vbm {

bool Session::Undo() { return StepHistory(true); }
bool Session::Redo() { return StepHistory(false); }

bool Session::StepHistory(bool back) {
  if (busy_) return false;
  // The editor stays on its entry, found again by its key after the entries moved; an entry an
  // earlier step took away is shown again when this one brings it back.
  std::optional<EntryKey> shown;
  if (book_.currentEntry >= 0 && book_.currentEntry < book_.entryCount()) {
    shown = book_[book_.currentEntry].Key();
  } else if (lostEditorEntry_ && lostEditorEntry_->gameLine == gameLine()) {
    shown = lostEditorEntry_->key;
  }
  if (!(back ? history_.Undo(book_, &stats_) : history_.Redo(book_, &stats_))) return false;
  book_.currentEntry = shown ? book_.FindEntry(*shown) : -1;
  lostEditorEntry_.reset();
  if (shown && book_.currentEntry < 0) lostEditorEntry_ = LostEditorEntry{*shown, gameLine()};
  book_.unsavedChanges = history_.atSavedState() ? 0 : std::max(book_.unsavedChanges, 1);
  ShowBookChanged();
  return true;
}

void Session::ShowBookChanged() {
  if (!displayUpdatesOn()) return;
  if (book_.currentEntry >= 0) {
    ShowEntry();
    SetEditorEnabled(true, true);
  } else {
    // The entry behind the editor is gone: nothing may be written through it.
    view_.editor.boxes.fill(false);
    view_.editor.comment = 0;
    view_.editor.weightText.clear();
    view_.editor.valueText.clear();
    view_.editor.moveHashText.clear();
    view_.editor.weightErrorVisible = view_.editor.valueErrorVisible = false;
    SetEditorEnabled(false, true);
  }
  GenerateMoves();
}

}  // namespace vbm
