// The entry editor: flag boxes with their exclusions, annotation, weight and value.
#include "core/session.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/session_guards.h"
#include "platform/text.h"

namespace vbm {
namespace {

// A decimal number with optional sign, point and exponent, blanks around it ignored.
std::optional<double> ParseNumber(const std::string& text) { return ParseDecimal(TrimChars(text, kSpacesAndTabs)); }

// Editor events write to the book only when they are not suppressed and the current entry lies
// inside the book's range; otherwise every handler below returns without touching anything.
bool EditorGuardHolds(const Session& s) {
  return !s.suppressEditorEvents() && s.currentEntry() >= 0 && s.currentEntry() < s.book().entryCount();
}

}  // namespace

// With editorOnly true, the main window's input state is left as it was.
void Session::SetEditorEnabled(bool enabled, bool editorOnly) {
  view_.editor.enabled = enabled;
  if (!editorOnly) view_.main.inputEnabled = enabled;
}

void Session::SetFlagBox(int box, bool checked) {
  // Returning when the box already has the requested state is what ends the exclusion cascade in
  // FlagBoxChanged, since only a real change runs the handler again.
  if (box < 0 || box > 4 || view_.editor.boxes[box] == checked) return;
  view_.editor.boxes[box] = checked;
  FlagBoxChanged(box);
}

void Session::SetComment(int comment) {
  // The range 0..7 keeps 32 * comment at most 224 in the flags byte built by FlagBoxChanged.
  if (comment < 0 || comment > 7 || view_.editor.comment == comment) return;
  view_.editor.comment = comment;
  FlagBoxChanged(kBoxComment);
}

void Session::FlagBoxChanged(int box) {
  if (!EditorGuardHolds(*this)) return;
  // The changes this one makes to the other boxes belong to the same step.
  ScopedUndoStep step(*this);
  step.Touch(book_[currentEntry_].Key());
  const auto& b = view_.editor.boxes;
  // The byte is rebuilt from all five boxes and the comment, not just the changed box, so each
  // nested run writes the complete current state.
  const int flags = (b[kBoxPriority] ? kFlagPriority : 0) + (b[kBoxTournamentPriority] ? kFlagTournamentPriority : 0) +
                    (b[kBoxNever] ? kFlagNever : 0) + (b[kBoxTournamentNever] ? kFlagTournamentNever : 0) +
                    (b[kBoxFlag] ? kFlagFlag : 0) + 32 * view_.editor.comment;
  book_[currentEntry_].flags = static_cast<std::uint8_t>(flags);
  // Each nested run of the cascade adds one more unsaved change.
  unsavedChanges_ += 1;
  // Each change below runs this handler again, like a window control changed by the program.
  switch (box) {
    case kBoxPriority:
      if (b[kBoxPriority]) {
        SetFlagBox(kBoxNever, false);
        SetFlagBox(kBoxTournamentNever, false);
      } else {
        SetFlagBox(kBoxTournamentPriority, false);
      }
      break;
    case kBoxTournamentPriority:
      if (b[kBoxTournamentPriority]) {
        SetFlagBox(kBoxPriority, true);
        SetFlagBox(kBoxTournamentNever, false);
      }
      break;
    case kBoxNever:
      if (b[kBoxNever]) {
        SetFlagBox(kBoxPriority, false);
        SetFlagBox(kBoxTournamentNever, true);
      }
      break;
    case kBoxTournamentNever:
      if (b[kBoxTournamentNever]) {
        SetFlagBox(kBoxPriority, false);
        SetFlagBox(kBoxTournamentPriority, false);
      } else {
        SetFlagBox(kBoxNever, false);
      }
      break;
    default: break;
  }
}

void Session::SetWeightText(const std::string& text) {
  view_.editor.weightText = text;
  WeightTextChanged();
}

void Session::SetValueText(const std::string& text) {
  view_.editor.valueText = text;
  ValueTextChanged();
}

void Session::WeightTextChanged() {
  if (!EditorGuardHolds(*this)) return;
  // The error mark is set first and cleared only when the text is accepted.
  view_.editor.weightErrorVisible = true;
  const std::optional<double> w = ParseNumber(view_.editor.weightText);
  // Only whole numbers from 0 to 255 are accepted; "12.0" stores 12, while "12.5" or "256" leaves
  // the weight unchanged and the error shown.
  if (w && *w >= 0 && *w < 256 && std::floor(*w) == *w) {
    ScopedUndoStep step(*this, StepKind::kWeightText);
    step.Touch(book_[currentEntry_].Key());
    book_[currentEntry_].weight = static_cast<std::uint8_t>(*w);
    unsavedChanges_ += 1;
    view_.editor.weightErrorVisible = false;
  }
}

void Session::ValueTextChanged() {
  if (!EditorGuardHolds(*this)) return;
  view_.editor.valueErrorVisible = true;
  const std::optional<double> v = ParseNumber(view_.editor.valueText);
  ScopedUndoStep step(*this, StepKind::kValueText);
  step.Touch(book_[currentEntry_].Key());
  if (v) {
    // Example: typing 35 stores -35; the limit keeps the negated value within int16.
    if (std::fabs(*v) < 32768 && std::floor(*v) == *v) {
      book_[currentEntry_].value = static_cast<std::int16_t>(-static_cast<int>(*v));
      unsavedChanges_ += 1;
      view_.editor.valueErrorVisible = false;
    }
    return;
  }
  // Only a really empty box clears the value; blanks alone are a wrong format.
  if (view_.editor.valueText.empty()) {
    // An empty box stores kNoValue, meaning no value.
    book_[currentEntry_].value = kNoValue;
    unsavedChanges_ += 1;
    view_.editor.valueErrorVisible = false;
  }
}

// Going through SetValueText makes the engine number follow the same parsing and sign rule as
// typed text.
void Session::InsertEngineNumber() { SetValueText(std::to_string(view_.engine.number)); }

}  // namespace vbm
