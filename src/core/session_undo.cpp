// Edit > Undo and Redo on the session's book.
#include "core/session.h"

#include <algorithm>
#include <vector>

namespace vbm {

bool Session::Undo() { return StepHistory(true); }
bool Session::Redo() { return StepHistory(false); }

bool Session::StepHistory(bool back) {
  if (busy_) return false;
  // The editor stays on its entry, found again by its key after the entries moved; an entry an
  // earlier step took away is shown again when this one brings it back.
  std::optional<EntryKey> shown;
  if (currentEntry_ >= 0 && currentEntry_ < book_.entryCount()) {
    shown = book_[currentEntry_].Key();
  } else if (lostEditorEntry_ && lostEditorEntry_->gameLine == gameLine()) {
    shown = lostEditorEntry_->key;
  }
  if (!(back ? history_.Undo(book_, &stats_) : history_.Redo(book_, &stats_))) return false;
  currentEntry_ = shown ? book_.FindEntry(*shown) : -1;
  lostEditorEntry_.reset();
  if (shown && currentEntry_ < 0) lostEditorEntry_ = LostEditorEntry{*shown, gameLine()};
  unsavedChanges_ = history_.atSavedState() ? 0 : std::max(unsavedChanges_, 1);
  ShowBookChanged();
  return true;
}

void Session::TakeBackUnrecordedEntries(const std::vector<std::uint64_t>& keys, std::uint64_t savesBefore,
                                        std::uint64_t booksBefore) {
  if (keys.empty() || history_.bookCount() != booksBefore) return;
  std::optional<EntryKey> shown;
  if (currentEntry_ >= 0 && currentEntry_ < book_.entryCount()) shown = book_[currentEntry_].Key();
  // Each entry as a change that inserted it: restoring the side before it removes it.
  std::vector<EntryChange> inserted;
  for (const std::uint64_t key : keys) {
    const std::int32_t index = book_.FindEntry(EntryKeyOfNumber(key));
    if (index < 0) continue;
    EntryChange& c = inserted.emplace_back();
    c.hasAfter = true;
    c.after = book_[index];
  }
  if (inserted.empty()) return;
  RestoreEntries(book_, inserted, true);
  currentEntry_ = shown ? book_.FindEntry(*shown) : -1;
  unsavedChanges_ = std::max(0, unsavedChanges_ - static_cast<std::int32_t>(inserted.size()));
  if (history_.saveCount() != savesBefore) {
    // The file holds them: no state the steps reach is the file's any more.
    history_.ForgetSavedState();
    unsavedChanges_ = std::max(unsavedChanges_, 1);
  }
  ShowBookChanged();
}

void Session::ShowBookChanged() {
  if (!displayUpdatesOn()) return;
  if (currentEntry_ >= 0) {
    ShowEntry();
    SetEditorEnabled(true, true);
  } else {
    ClearEditor();
  }
  GenerateMoves();
}

void Session::ClearEditor() {
  // Nothing may be written through an entry that is gone.
  view_.editor.boxes.fill(false);
  view_.editor.comment = 0;
  view_.editor.weightText.clear();
  view_.editor.valueText.clear();
  view_.editor.moveHashText.clear();
  view_.editor.weightErrorVisible = view_.editor.valueErrorVisible = false;
  SetEditorEnabled(false, true);
}

bool Session::HasUnsavedChanges() const {
  if (!history_.enabled() || history_.stepOpen()) return unsavedChanges_ > 0;
  return !history_.atSavedState();
}

}  // namespace vbm
