// The core's front end for the command line: messages go to stderr, questions take preset
// answers (or the cautious default), and long runs show their progress on stderr: a line redrawn
// in place on a terminal, plain lines now and then elsewhere when asked for (--progress), none
// with --quiet. Progress never goes to standard output.
#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/front_end.h"

namespace vbm::cli {

enum class ProgressStyle {
  kNone,      // no progress
  kTerminal,  // one line redrawn in place, at most 10 times a second
  kPlain,     // a whole line every few seconds, for logs
};

class CliFrontEnd : public FrontEnd {
 public:
  // Progress on a terminal when stderr is one, else none.
  CliFrontEnd();
  CliFrontEnd(std::FILE* messages, ProgressStyle style);
  ~CliFrontEnd() override;
  CliFrontEnd(const CliFrontEnd&) = delete;
  CliFrontEnd& operator=(const CliFrontEnd&) = delete;

  // Writes the text on its own line. OK boxes answer OK; the other boxes take the next preset
  // answer, else their default button (a failed step is not retried forever).
  Answer ShowMessage(const std::string& text, Buttons buttons) override;
  std::optional<std::string> AskText(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
  void SetClipboard(const std::string&) override {}
  // There are no window events; a command that watches something else (Ctrl+C) looks here.
  void ProcessPendingEvents() override {
    if (pendingEvents) pendingEvents();
  }
  void Progress(const std::string& what, std::int64_t done, std::int64_t total) override;
  void ShowReadingProgress(const ReadingProgress& progress) override;

  ProgressStyle progressStyle() const { return style_; }
  void SetProgressStyle(ProgressStyle style) { style_ = style; }

  // Clears the progress line, if one is showing.
  void FinishProgress();

  std::deque<Answer> answers;                          // for OK/Cancel and Retry/Cancel boxes
  std::deque<std::optional<std::string>> textAnswers;  // for text prompts; empty = cancelled
  // Run at every event check of a long run.
  std::function<void()> pendingEvents;

 private:
  using Clock = std::chrono::steady_clock;

  // Starts timing `stage` when it is not the one being timed; true when it is new.
  bool EnterStage(const std::string& stage, std::int64_t done);
  double StageSeconds() const;
  // Shows `line`: a new stage at once on a terminal, else no more often than the style allows.
  void Show(const std::string& line, bool newStage);

  std::FILE* out_;
  ProgressStyle style_;
  std::string progressLine_;  // what the terminal line shows now; empty when none
  std::string stage_;         // the caption or file whose progress is shown
  Clock::time_point stageStart_{};
  std::int64_t stageDone0_ = 0;  // units done when the stage began
  std::optional<Clock::time_point> lastShown_;
};

}  // namespace vbm::cli
