// What the core asks of whoever shows it: modal questions, the clipboard, letting pending window
// events run, and progress of long runs. The windows implement it with dialogs; the command-line
// program and the tests implement it without any window system.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "chess/types.h"

namespace vbm {

// kOkCancelSafe, kSaveDiscardCancel and kYesNo are questions whose OK, Discard or Yes overwrites
// or loses data: Cancel (No) is their default button, so a stray Enter does no harm.
enum class Buttons { kOk, kOkCancel, kRetryCancel, kOkCancelSafe, kSaveDiscardCancel, kYesNo };
enum class Answer { kOk, kCancel, kRetry, kSave, kDiscard, kYes, kNo };

// The answer a box gives when nobody chooses: its default button.
inline Answer DefaultAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kRetryCancel:
    case Buttons::kOkCancelSafe:
    case Buttons::kSaveDiscardCancel: return Answer::kCancel;
    case Buttons::kYesNo: return Answer::kNo;
    default: return Answer::kOk;
  }
}

// What a path prompt asks for, so that a front end can offer a file dialog of the right kind.
enum class PathPurpose {
  kOpenBook,      // an existing book (*.cob)
  kOpenText,      // a text file of move lines (*.txt)
  kOpenPgn,       // a PGN file (*.pgn)
  kOpenExport,    // an export file to read back
  kSaveExport,    // a new export file
  kOpenPolyglot,  // a Polyglot book to read (*.bin)
  kSavePolyglot,  // a new Polyglot book
  kOpenEngine,    // a UCI engine program
  kNewBook,       // a book file to create
  kSaveBook,      // where to save the book (Save As)
};

// How far a reading of games has come, for a front end that shows more than a percentage.
struct ReadingProgress {
  std::string name;              // the file read, or "standard input"
  std::int64_t bytesDone = 0;    // of the file: compressed bytes for a compressed file
  std::int64_t bytesTotal = 0;   // 0 when not known (a pipe)
  std::int64_t games = 0;        // games read so far
  std::int64_t positions = 0;    // positions in the statistics buffer's memory
  std::int64_t bufferBytes = 0;  // the memory the statistics buffer holds
  std::int64_t bufferLimit = 0;  // where it is written out to a run; 0 when not told
  std::int64_t runs = 0;         // runs written out so far
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A modal message box; returns the button pressed.
  virtual Answer ShowMessage(const std::string& text, Buttons buttons) = 0;
  // A one-line text prompt with a default answer; nothing when cancelled.
  virtual std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText) = 0;
  // A path prompt: the same one-line prompt (no title), where a front end with windows may also
  // offer to pick the file.
  virtual std::optional<std::string> AskPath(const std::string& prompt, const std::string& defaultText,
                                             PathPurpose /*purpose*/) {
    return AskText(prompt, "", defaultText);
  }
  virtual void SetClipboard(const std::string& text) = 0;
  // Lets pending window events run (and the windows repaint from the view state).
  virtual void ProcessPendingEvents() = 0;
  // How long a run goes on between two event checks that let events run (see
  // RunContext::ProcessEventsAndCheckCancel); zero lets them run at every check.
  virtual std::chrono::milliseconds EventInterval() const { return std::chrono::milliseconds{0}; }
  // Progress of a long run: `done` of `total` units (total 0 when unknown).
  virtual void Progress(const std::string& what, std::int64_t done, std::int64_t total) = 0;
  // Progress of a PGN reading with its counts; the windows show the reading's percentage instead.
  virtual void ShowReadingProgress(const ReadingProgress& /*progress*/) {}
  // The program waits for something outside it (a program's answer) and lets events run
  // meanwhile: a window shows a busy pointer while `on`.
  virtual void ShowWaiting(bool /*on*/) {}
  // A pawn dropped on its last rank: the piece it becomes. kPromotionChoiceCancelled puts the pawn
  // back; kNoPromotionChoice (a front end that offers no choice) takes the promotion that stands
  // first in the move list.
  virtual int ChoosePromotion(Colour /*sideToMove*/) { return kNoPromotionChoice; }
  static constexpr int kNoPromotionChoice = -1;
  static constexpr int kPromotionChoiceCancelled = 0;
};

}  // namespace vbm
