/*
 * Carries out the PGN window's actions. Add File checks the path and the filters, then reads the
 * file into the buffer through ReadPgnFile, which also records the keys of the entries it puts
 * into the book. The file's line in the list is then replaced by a summary of what the reading
 * found. Run first switches from TASK 1 to TASK 2; on its next press it merges the buffer under an
 * UndoableRun that takes in the read entries that still hold their mark. Reset, Close and a failed
 * reading take those entries back through the session. The setters clamp values to the slider
 * ranges, and DisEnable keeps the enabled states in line with the boxes.
 */
#include "import/pgn/pgn_window_model.h"

#include <algorithm>
#include <exception>

#include "core/session.h"
#include "core/session_guards.h"
#include "core/summary_line.h"
#include "import/import_errors.h"
#include "import/import_summary.h"
#include "core/settings.h"
#include "import/pgn/pgn_game_filter.h"
#include "import/pgn/pgn_numbers.h"
#include "platform/paths.h"

namespace vbm {

namespace {

constexpr const char* kPgnPathKey = "PgnPath";

// The top of the minimum Elo filter, the same bound FilterError's message names.
constexpr int kMostElo = 32767;
constexpr int kMostSeconds = 1'000'000'000;

// A line of the file list: the path and what its reading found.
std::string FileLine(const std::string& path, const PgnReadReport& r) {
  // Only non-zero counts are listed, so a clean reading of 120 games gives "path  (120 games)",
  // while one with 3 games cut short and cancelled gives "path  (120 games, 3 cut short,
  // cancelled)".
  std::string line = path + "  (" + std::to_string(r.games) + " games";
  const auto add = [&line](std::int64_t n, const char* what) {
    if (n > 0) line += ", " + std::to_string(n) + what;
  };
  add(r.setupSkipped, " set-up games skipped");
  add(r.noMoveOne, " not starting at move 1 skipped");
  add(r.cutShort, " cut short");
  add(r.filteredResult, " with unknown result skipped");
  add(r.filteredElo, " below the minimum Elo skipped");
  add(r.filteredTime, " below the minimum time skipped");
  add(r.filteredDate, " outside the dates skipped");
  if (r.cancelled) line += ", cancelled";
  if (!r.readError.empty()) line += ", stopped by an error";
  return line + ")";
}

// A filter's whole number as typed: 0 (off) when the box is empty, nothing when it is wrong.
std::optional<int> FilterNumber(const std::string& text, int hi) {
  if (text.empty()) return 0;
  const std::optional<double> v = ParsePgnNumber(text);
  // Rejects negative values, values above `hi` and fractions: "2400.5" fails because 2400.5
  // differs from its int cast 2400.
  if (!v || *v < 0 || *v > hi || *v != static_cast<int>(*v)) return std::nullopt;
  return static_cast<int>(*v);
}

// A filter's date as typed: 0 (none) when the box is empty.
std::optional<int> FilterDate(const std::string& text) {
  if (text.empty()) return 0;
  return ParseDateOption(text);
}

}  // namespace

PgnWindowModel::PgnWindowModel(Session& session) : session_(session) {}

void PgnWindowModel::Open() {
  // The stored setting wins; without it the current path stays.
  state.path = ReadSetting(kPgnPathKey, state.path);
  state.disableColour = 0;
  state.flagScope = 0;
  ResetPressed();
}

void PgnWindowModel::ResetPressed() {
  // The entries are taken back before the buffer and the list are emptied, since TakeBackReadings
  // needs readEntries_ and the counts saved before the first reading.
  TakeBackReadings();
  buffer_.Reset();
  gamesRead_ = 0;
  state.fileList.clear();
  // Run stays disabled until a file is read; the DisEnable(true) after a reading enables it.
  state.enabled.run = false;
}

void PgnWindowModel::AddFilePressed() {
  if (session_.busy()) return;
  if (!FileExists(state.path)) {
    session_.frontEnd().ShowMessage(CannotLoadFileText(state.path), Buttons::kOk);
    return;
  }
  if (const std::optional<std::string> error = FilterError()) {
    session_.frontEnd().ShowMessage(*error, Buttons::kOk);
    return;
  }
  // Copied because window events are processed while the file is read, and the user may edit
  // state.path then.
  const std::string path = state.path;
  WriteSetting(kPgnPathKey, path);  // the next window starts here
  state.fileList.push_back(path);
  DisEnable(false);
  Changed();
  // The save and book counts are taken only before the first reading, so TakeBackReadings compares
  // against the session as it was before any file was added.
  if (readEntries_.empty()) {
    savesBefore_ = session_.saveCount();
    booksBefore_ = session_.bookCount();
  }
  // The reading appends its keys after the `earlier` ones, each part ascending; inplace_merge
  // joins the two parts, e.g. [3,9] followed by [1,5] gives [1,3,5,9].
  const auto earlier = static_cast<std::ptrdiff_t>(readEntries_.size());
  // Each reading adds its keys in ascending order.
  const auto sortKeys = [this, earlier] {
    std::inplace_merge(readEntries_.begin(), readEntries_.begin() + earlier, readEntries_.end());
  };
  PgnReadReport report;
  try {
    report = ReadPgnFile(
        session_, buffer_, path, ReadOptions(), [this](int step, int ratio) { PrintProgress(step, ratio); },
        EarlyEndUse::kKept, &readEntries_);
    sortKeys();
  } catch (const std::exception& e) {
    // The keys are sorted on failure as well, because ResetPressed takes back the entries in key
    // order.
    sortKeys();
    // What the failed file added is not told apart from the files before it: the buffer starts over.
    DisEnable(true);
    ResetPressed();
    Changed();
    session_.frontEnd().ShowMessage(std::string("ERROR: ") + e.what(), Buttons::kOk);
    return;
  }
  // Replaces the bare path pushed before the reading.
  state.fileList.back() = FileLine(path, report);
  gamesRead_ += report.games;
  DisEnable(true);
  // The buffer could not be written out and was emptied: so is the list of what it holds.
  if (!report.error.empty()) ResetPressed();
  Changed();
}

void PgnWindowModel::RunPressed() {
  if (session_.busy() || !state.enabled.run) return;
  // The first press only shows TASK 2 and relabels the button; the merge needs a second press.
  if (state.runCaption == "Continue") {
    state.runCaption = "Add to Book";
    state.task1Visible = false;
    state.task2Visible = true;
    return;
  }
  DisEnable(false);
  Changed();
  PgnMergeReport merged;
  std::optional<std::string> failure;
  {
    // The readings' entries become part of the merge's step: one Undo takes back the import.
    const UndoableRun undoable(session_, MarkedReadEntries());
    // When the undo step is declined, nothing is merged and the read entries stay with the window,
    // to be taken back later.
    if (undoable.declined()) {
      DisEnable(true);
      Changed();
      return;
    }
    // From here the merge's step owns the read entries, so Close or Reset no longer takes them
    // back.
    readEntries_.clear();
    try {
      merged = MergePgnBuffer(session_, buffer_, MergeOptions(),
                              [this](int step, int ratio) { PrintProgress(step, ratio); });
    } catch (const std::exception& e) {
      // Only the message is kept here; MergeFailed runs after the block, once `undoable` is gone.
      failure = e.what();
    }
  }
  if (failure) {
    MergeFailed(*failure);
    return;
  }
  // Like the other imports, one line says what the import did; a cancelled merge said so instead.
  if (merged.ran && !merged.cancelled) {
    ReportSummary(session_, PgnImportSummaryText(gamesRead_, merged.processed, session_.book().entryCount()));
  }
  // Set after any merge that returned, cancelled or not.
  state.closed = true;
  Changed();
}

void PgnWindowModel::BackPressed() {
  // Back works only from TASK 2 and only before the merge has run.
  if (session_.busy() || !state.task2Visible || state.closed) return;
  state.runCaption = "Continue";
  state.task1Visible = true;
  state.task2Visible = false;
}

void PgnWindowModel::Close() {
  if (session_.busy()) return;
  // While busy nothing happens, and the read entries stay in the book.
  TakeBackReadings();
}

std::vector<std::uint64_t> PgnWindowModel::MarkedReadEntries() const {
  // An entry changed since (edited in the main window) is the user's now.
  std::vector<std::uint64_t> marked;
  const Book& book = session_.book();
  for (const std::uint64_t key : readEntries_) {
    // Entries no longer in the book are skipped. Since readEntries_ is ascending, the result is in
    // key order too.
    const std::int32_t i = book.FindEntry(EntryKeyOfNumber(key));
    if (i < 0) continue;
    const BookEntry& e = book[i];
    // An entry counts as unchanged only while it holds the exact mark: no value, flags equal to
    // the marker, and weight 0.
    if (e.value == kNoValue && e.flags == kNewFromPgnMarker && e.weight == 0) marked.push_back(key);
  }
  return marked;
}

void PgnWindowModel::TakeBackReadings() {
  if (readEntries_.empty()) return;
  session_.TakeBackUnrecordedEntries(MarkedReadEntries(), savesBefore_, booksBefore_);
  readEntries_.clear();
}

void PgnWindowModel::MergeFailed(const std::string& what) {
  // The walk stopped somewhere in the book: the board goes back to the start position the merge
  // set up, and the editor follows the current entry as after a finished walk.
  session_.SetStartPosition();
  session_.ShowPositionInRun();
  session_.GenerateMoves();
  const std::int32_t current = session_.currentEntry();
  // The editor is enabled only when the current entry is a valid index into the book.
  session_.SetEditorEnabled(current >= 0 && current < session_.book().entryCount(), true);
  // The moves merged so far stay; the buffer is not merged again half-way.
  ResetPressed();
  state.closed = true;
  Changed();
  session_.frontEnd().ShowMessage("ERROR: " + what, Buttons::kOk);
}

void PgnWindowModel::SetMaxPlies(int v) { state.maxPlies = std::clamp(v, 0, 100); }
void PgnWindowModel::SetValueRelevance(int v) { state.valueRelevance = std::clamp(v, 0, 100); }
void PgnWindowModel::SetWeightRelevance(int v) { state.weightRelevance = std::clamp(v, 0, 100); }
// The minimum occurrence starts at 1, unlike the other sliders, which start at 0.
void PgnWindowModel::SetMinOccurrence(int v) { state.minOccurrence = std::clamp(v, 1, 1000); }
void PgnWindowModel::SetDisableColour(int item) { state.disableColour = std::clamp(item, 0, 2); }
void PgnWindowModel::SetFlagScope(int item) { state.flagScope = std::clamp(item, 0, 1); }

void PgnWindowModel::ValueClicked(bool checked) {
  state.useValues = checked;
  state.enabled.valueRelevance = checked;
  state.enabled.deepest = checked;
}

void PgnWindowModel::WeightClicked(bool checked) {
  state.useWeights = checked;
  state.enabled.weightRelevance = checked;
  state.enabled.weightMode = checked;
  // The Elo box needs both weights on and weight mode item 1.
  state.enabled.elo = checked && state.weightMode == 1;
}

void PgnWindowModel::WeightModeClicked(int item) {
  state.weightMode = std::clamp(item, 0, 1);
  state.enabled.elo = state.useWeights && state.weightMode == 1;
}

void PgnWindowModel::SetFlagsClicked(bool checked) {
  state.setFlags = checked;
  state.enabled.flagScope = checked;
  state.enabled.flagBoxes = checked;
}

void PgnWindowModel::SetFlagBox(int box, bool checked) {
  // Out-of-range boxes are ignored. Returning when nothing changes also ends the recursion below:
  // checking Tournament Priority checks Priority, whose own rule already unchecks both Never
  // boxes, so the later unchecks return at once.
  if (box < 0 || box > 4 || state.flagBoxes[box] == checked) return;
  state.flagBoxes[box] = checked;
  if (!checked) return;  // unchecking changes nothing else
  switch (box) {
    case kPgnPriority:
      SetFlagBox(kPgnNever, false);
      SetFlagBox(kPgnTournamentNever, false);
      break;
    case kPgnTournamentPriority:
      SetFlagBox(kPgnPriority, true);
      SetFlagBox(kPgnNever, false);
      SetFlagBox(kPgnTournamentNever, false);
      break;
    case kPgnNever:
      SetFlagBox(kPgnTournamentNever, true);
      SetFlagBox(kPgnPriority, false);
      SetFlagBox(kPgnTournamentPriority, false);
      break;
    case kPgnTournamentNever:
      SetFlagBox(kPgnPriority, false);
      SetFlagBox(kPgnTournamentPriority, false);
      break;
    // The fifth box (kPgnFlag) excludes nothing.
    default: break;
  }
}

void PgnWindowModel::DisEnable(bool value) {
  PgnWindowEnabled& e = state.enabled;
  e.path = e.editManual = e.useWeights = e.useValues = e.deepest = value;
  e.maxPlies = e.valueRelevance = e.weightRelevance = e.minOccurrence = value;
  e.disableColour = e.setFlags = e.flagScope = e.flagBoxes = e.run = value;
  e.weightMode = e.elo = e.addFile = e.reset = value;
  e.filters = value;
  // Enabling sets everything, Run included, to true first; the dependent rules then switch back
  // off the boxes whose checkbox is off, e.g. Elo unless weights use mode 1.
  if (value) ApplyDependentRules();
}

void PgnWindowModel::ApplyDependentRules() {
  PgnWindowEnabled& e = state.enabled;
  e.elo = state.useWeights && state.weightMode == 1;
  e.valueRelevance = e.deepest = state.useValues;
  e.weightRelevance = e.weightMode = state.useWeights;
  // The flag scope and boxes follow "Set Flags for" as its click does.
  e.flagScope = e.flagBoxes = state.setFlags;
}

void PgnWindowModel::PrintProgress(int step, int ratio) {
  // E.g. step 1 at 40 gives "Progress:\n   Step 1/2: 40%".
  state.progress = "Progress:\n   Step " + std::to_string(step) + "/2: " + std::to_string(ratio) + "%";
  Changed();
}

PgnReadOptions PgnWindowModel::ReadOptions() const {
  PgnReadOptions o;
  o.maxPlies = state.maxPlies;
  o.onlyExistingEntries = state.existingOnly;
  o.deepestOnly = state.deepest;
  const std::optional<double> elo = ParsePgnNumber(state.elo);
  // A default Elo that cannot be parsed falls back to 2000.
  o.defaultElo = elo ? static_cast<int>(RoundClamped(*elo, -32768, 32767)) : 2000;
  // value_or(0) turns a wrong filter into off; AddFilePressed calls FilterError first, so a
  // reading never meets one.
  o.minElo = FilterNumber(state.minElo, kMostElo).value_or(0);
  o.minSeconds = FilterNumber(state.minTime, kMostSeconds).value_or(0);
  o.fromDate = FilterDate(state.fromDate).value_or(0);
  o.toDate = FilterDate(state.toDate).value_or(0);
  o.skipUnknownResults = state.skipUnknownResults;
  return o;
}

std::optional<std::string> PgnWindowModel::FilterError() const {
  // Only the first error is reported, in the order Elo, time, dates, date order.
  if (!FilterNumber(state.minElo, kMostElo)) return "ERROR: Minimum Elo must be a whole number from 0 to 32767!";
  if (!FilterNumber(state.minTime, kMostSeconds)) return "ERROR: Minimum time must be a whole number of seconds!";
  const std::optional<int> from = FilterDate(state.fromDate);
  const std::optional<int> to = FilterDate(state.toDate);
  if (!from || !to) return "ERROR: Dates must be written YYYY.MM.DD!";
  // The order is checked only when both dates are given; an empty box means no limit.
  if (*from != 0 && *to != 0 && *from > *to) return "ERROR: The first date is later than the last!";
  return std::nullopt;
}

PgnMergeOptions PgnWindowModel::MergeOptions() const {
  PgnMergeOptions o;
  o.useWeights = state.useWeights;
  o.weightMode = static_cast<PgnWeightMode>(state.weightMode);
  o.useValues = state.useValues;
  o.valueRelevance = state.valueRelevance;
  o.weightRelevance = state.weightRelevance;
  o.minOccurrence = state.minOccurrence;
  o.disableColour = static_cast<PgnDisableColour>(state.disableColour);
  o.setFlags = state.setFlags;
  o.flagScope = static_cast<PgnFlagScope>(state.flagScope);
  o.editManual = state.editManual;
  for (int box = 0; box < 5; ++box) {
    // Box n sets bit 1<<n: Priority and Never (boxes 0 and 2) give 1|4 = 5.
    if (state.flagBoxes[box]) o.chosenFlags |= static_cast<std::uint8_t>(1 << box);
  }
  return o;
}

}  // namespace vbm
