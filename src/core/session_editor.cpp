// The entry editor: flag boxes with their exclusions, annotation, weight and value.
#include "core/session.h"

#include "platform/text.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace vbm {
namespace {

// A decimal number with optional sign, point and exponent, blanks around it ignored.
std::optional<double> ParseNumber(const std::string& text) { return ParseDecimal(TrimChars(text, kSpacesAndTabs)); }

bool EditorGuardHolds(const Session& s) {
  return !s.suppressEditorEvents && s.book.currentEntry >= 0 && s.book.currentEntry < s.book.entryCount();
}

}  // namespace

void Session::SetEditorEnabled(bool enabled, bool editorOnly) {
  view.editor.enabled = enabled;
  if (!editorOnly) view.main.inputEnabled = enabled;
}

void Session::SetFlagBox(int box, bool checked) {
  if (box < 0 || box > 4 || view.editor.boxes[box] == checked) return;
  view.editor.boxes[box] = checked;
  FlagBoxChanged(box);
}

void Session::SetComment(int comment) {
  if (comment < 0 || comment > 7 || view.editor.comment == comment) return;
  view.editor.comment = comment;
  FlagBoxChanged(kBoxComment);
}

void Session::FlagBoxChanged(int box) {
  if (!EditorGuardHolds(*this)) return;
  const auto& b = view.editor.boxes;
  const int flags =
      (b[0] ? 1 : 0) + (b[1] ? 2 : 0) + (b[2] ? 4 : 0) + (b[3] ? 8 : 0) + (b[4] ? 16 : 0) + 32 * view.editor.comment;
  book[book.currentEntry].flags = static_cast<std::uint8_t>(flags);
  book.unsavedChanges += 1;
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
  view.editor.weightText = text;
  WeightTextChanged();
}

void Session::SetValueText(const std::string& text) {
  view.editor.valueText = text;
  ValueTextChanged();
}

void Session::WeightTextChanged() {
  if (!EditorGuardHolds(*this)) return;
  view.editor.weightErrorVisible = true;
  const std::optional<double> w = ParseNumber(view.editor.weightText);
  if (w && *w >= 0 && *w < 256 && std::floor(*w) == *w) {
    book[book.currentEntry].weight = static_cast<std::uint8_t>(*w);
    book.unsavedChanges += 1;
    view.editor.weightErrorVisible = false;
  }
}

void Session::ValueTextChanged() {
  if (!EditorGuardHolds(*this)) return;
  view.editor.valueErrorVisible = true;
  const std::optional<double> v = ParseNumber(view.editor.valueText);
  if (v) {
    if (std::fabs(*v) < 32768 && std::floor(*v) == *v) {
      book[book.currentEntry].value = static_cast<std::int16_t>(-static_cast<int>(*v));
      book.unsavedChanges += 1;
      view.editor.valueErrorVisible = false;
    }
    return;
  }
  // Only a really empty box clears the value; blanks alone are a wrong format.
  if (view.editor.valueText.empty()) {
    book[book.currentEntry].value = kNoValue;
    book.unsavedChanges += 1;
    view.editor.valueErrorVisible = false;
  }
}

void Session::InsertEngineNumber() { SetValueText(std::to_string(engineNumber)); }

}  // namespace vbm
