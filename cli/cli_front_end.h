// The core's front end for the command line: messages go to stderr, questions take preset
// answers (or the cautious default), and long runs draw a progress line when stderr is a terminal.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/front_end.h"

namespace vbm::cli {

class CliFrontEnd : public FrontEnd {
 public:
  // Progress is drawn only when `progressTerminal` is true; by default, when stderr is a terminal.
  CliFrontEnd();
  CliFrontEnd(std::FILE* messages, bool progressTerminal);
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

  // Clears the progress line, if one is showing.
  void FinishProgress();

  std::deque<Answer> answers;                          // for OK/Cancel and Retry/Cancel boxes
  std::deque<std::optional<std::string>> textAnswers;  // for text prompts; empty = cancelled
  // Run at every event check of a long run.
  std::function<void()> pendingEvents;

 private:
  std::FILE* out_;
  bool progressTerminal_;
  std::string progressLine_;  // what the progress line shows now; empty when none
};

// The progress line for `what`, `done` of `total` (total 0 when unknown): a bar with the percentage.
std::string ProgressLineText(const std::string& what, std::int64_t done, std::int64_t total);

}  // namespace vbm::cli
