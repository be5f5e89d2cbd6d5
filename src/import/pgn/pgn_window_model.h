// The PGN window ("PGN Parser") without any window system: its two panels' values, captions and
// enabled states, and the actions of its buttons and boxes. The Qt window shows this state and
// feeds the user's input back through the actions.
//
// TASK 1 reads files into the statistics buffer (as many as wanted); "Continue" shows TASK 2,
// whose "Add to Book" merges the buffer into the book; the window then closes. "Back" returns
// from TASK 2 to TASK 1 before the merge. The path box starts with the last file added
// ("PgnPath" in settings.ini).
//
// A reading puts the moves the book lacks into it at once, marked new, since the merge finds the
// imported positions by walking the book; but they belong to the import until Add to Book. No
// undo step records them: closing the window or "Reset Buffer" takes them back, and the merge's
// step counts them as its own, so that one Undo takes back the whole import.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_reader.h"

namespace vbm {

class Session;

// Flag boxes of TASK 2 in the order of their flags-byte bits 1, 2, 4, 8, 16.
enum PgnFlagBox { kPgnPriority = 0, kPgnTournamentPriority, kPgnNever, kPgnTournamentNever, kPgnFlag };

struct PgnWindowEnabled {
  bool path = true, addFile = true, reset = true, maxPlies = true;
  bool filters = true;  // the game filters of TASK 1
  bool useWeights = true, useValues = true, deepest = false, weightMode = false, elo = false;
  bool valueRelevance = false, weightRelevance = false, minOccurrence = true;
  bool editManual = true, disableColour = true, setFlags = true, flagScope = false, flagBoxes = false;
  bool run = false;
};

struct PgnWindowState {
  bool task1Visible = true;   // addFiles, "TASK 1 - Add PGN Files"
  bool task2Visible = false;  // step2, "TASK 2 - Add Positions to Vodiroz Book"
  // TASK 1
  std::string path = "small.pgn";
  std::vector<std::string> fileList;  // one line per file read
  bool existingOnly = false;
  int maxPlies = 0;  // HScroll1, 0..100
  // Game filters, as typed; empty leaves a filter off.
  std::string minElo;
  std::string minTime;   // seconds
  std::string fromDate;  // YYYY.MM.DD
  std::string toDate;
  bool skipUnknownResults = false;
  // TASK 2
  bool useWeights = false;
  bool useValues = false;
  bool deepest = false;
  int weightMode = 0;  // weightcalc item
  std::string elo = "2000";
  int valueRelevance = 0;   // HScroll2, 0..100
  int weightRelevance = 0;  // HScroll3, 0..100
  int minOccurrence = 1;    // HScroll4, 1..1000
  bool editManual = false;
  int disableColour = 0;  // disablecol item
  bool setFlags = false;
  int flagScope = 0;  // setflagsfor item
  std::array<bool, 5> flagBoxes{};
  std::string runCaption = "Continue";
  std::string progress;  // the progress label
  PgnWindowEnabled enabled;
  bool closed = false;  // the merge has run: the window closes

  // The labels beside the scroll bars.
  std::string maxPlyText() const { return std::to_string(maxPlies); }
  std::string valueRelevanceText() const { return std::to_string(valueRelevance) + "%"; }
  std::string weightRelevanceText() const { return std::to_string(weightRelevance) + "%"; }
  std::string minOccurrenceText() const { return std::to_string(minOccurrence); }
};

class PgnWindowModel {
 public:
  static constexpr int kScrollLargeStep = 20;
  static constexpr int kMinOccurrenceLargeStep = 100;

  explicit PgnWindowModel(Session& session);

  PgnWindowState state;
  // Called whenever the state changes while a file is read or the merge runs, before pending
  // window events are processed, so the window can show it.
  std::function<void()> changed;

  const PgnBuffer& buffer() const { return buffer_; }

  // The window opens: both drop-down lists at item 0, then "Reset Buffer".
  void Open();
  void ResetPressed();
  void AddFilePressed();
  void RunPressed();
  // TASK 2's "Back": TASK 1 again, with the buffer and both panels' options as they are.
  void BackPressed();
  // The window is closed by the user (not by Add to Book): the readings' entries are taken back.
  void Close();

  void SetPath(std::string path) { state.path = std::move(path); }
  void SetExistingOnly(bool on) { state.existingOnly = on; }
  void SetMaxPlies(int v);
  void SetMinElo(std::string text) { state.minElo = std::move(text); }
  void SetMinTime(std::string text) { state.minTime = std::move(text); }
  void SetFromDate(std::string text) { state.fromDate = std::move(text); }
  void SetToDate(std::string text) { state.toDate = std::move(text); }
  void SetSkipUnknownResults(bool on) { state.skipUnknownResults = on; }
  void SetValueRelevance(int v);
  void SetWeightRelevance(int v);
  void SetMinOccurrence(int v);
  void ValueClicked(bool checked);
  void WeightClicked(bool checked);
  void WeightModeClicked(int item);
  void SetElo(std::string text) { state.elo = std::move(text); }
  void SetEditManual(bool on) { state.editManual = on; }
  void SetDisableColour(int item);
  void SetFlagsClicked(bool checked);
  void SetFlagScope(int item);
  // A flag box checked or unchecked, with the exclusions among them.
  void SetFlagBox(int box, bool checked);

  // Enables or disables the controls for a read or a merge; enabling applies the dependent rules.
  void DisEnable(bool value);
  // "Progress:", a line break, "   Step <step>/2: <ratio>%".
  void PrintProgress(int step, int ratio);

  // The reading options; a filter typed wrongly is left off (Add File refuses it first).
  PgnReadOptions ReadOptions() const;
  // The message for the first filter typed wrongly; nothing when all are sound.
  std::optional<std::string> FilterError() const;
  PgnMergeOptions MergeOptions() const;

 private:
  void ApplyDependentRules();
  // A merge that threw: the message, the buffer emptied, the window closed.
  void MergeFailed(const std::string& what);
  void Changed() {
    if (changed) changed();
  }
  // The entries the readings put into the book that still hold their mark, in key order.
  std::vector<std::uint64_t> MarkedReadEntries() const;
  // Takes back what the readings put into the book.
  void TakeBackReadings();

  Session& session_;
  PgnBuffer buffer_;
  std::int64_t gamesRead_ = 0;  // by the files read into the buffer, for the summary
  // The keys of the entries the readings put into the book, ascending, and the session's save
  // and book counts before the first of them.
  std::vector<std::uint64_t> readEntries_;
  std::uint64_t savesBefore_ = 0;
  std::uint64_t booksBefore_ = 0;
};

}  // namespace vbm
