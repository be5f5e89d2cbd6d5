/*
 * Implements the command-line front end, which writes messages to a stream with CR LF turned into
 * LF and answers questions from preset queues in order. Progress and ShowReadingProgress time each
 * stage from the moment its caption changes and estimate the time left from the units done since
 * then. Show then throttles and draws the text according to the style. FinishProgress erases the
 * terminal line and forgets the stage. Every message calls it first, so text never lands after a
 * half-drawn progress line.
 */
#include "cli_front_end.h"

#include <unistd.h>

#include "platform/resident_memory.h"
#include "progress_line.h"

namespace vbm::cli {

namespace {

// Moves to the start of the line and erases it.
constexpr const char* kClearLine = "\r\033[K";
// At most 10 terminal redraws a second.
constexpr auto kTerminalInterval = std::chrono::milliseconds(100);
// Plain lines come at least 5 seconds apart, for logs.
constexpr auto kPlainInterval = std::chrono::seconds(5);

// The core writes line breaks as CR LF for its message boxes; a terminal wants LF only.
std::string WithPlainLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only when an LF follows: "a\r\nb" becomes "a\nb", and a lone "\r" is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  // A final LF is added when missing, so an empty text prints one empty line.
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

// Terminal style only when stderr is a terminal, else none. The plain style is set only through
// SetProgressStyle.
CliFrontEnd::CliFrontEnd()
    : CliFrontEnd(stderr, ::isatty(STDERR_FILENO) == 1 ? ProgressStyle::kTerminal : ProgressStyle::kNone) {}

CliFrontEnd::CliFrontEnd(std::FILE* messages, ProgressStyle style) : out_(messages), style_(style) {}

// Erases a progress line still showing when the front end goes away.
CliFrontEnd::~CliFrontEnd() { FinishProgress(); }

Answer CliFrontEnd::ShowMessage(const std::string& text, Buttons buttons) {
  FinishProgress();
  std::fputs(WithPlainLineBreaks(text).c_str(), out_);
  std::fflush(out_);
  // An OK box never takes a preset answer, so the queue is kept for the questions.
  if (buttons == Buttons::kOk) return Answer::kOk;
  if (answers.empty()) return DefaultAnswer(buttons);
  const Answer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> CliFrontEnd::AskText(const std::string&, const std::string&, const std::string&) {
  if (textAnswers.empty()) return std::nullopt;
  std::optional<std::string> a = textAnswers.front();
  textAnswers.pop_front();
  return a;
}

bool CliFrontEnd::EnterStage(const std::string& stage, std::int64_t done) {
  // The same caption keeps its start time, so the estimate of time left keeps its base.
  if (stage == stage_) return false;
  stage_ = stage;
  stageStart_ = Clock::now();
  stageDone0_ = done;
  return true;
}

double CliFrontEnd::StageSeconds() const { return std::chrono::duration<double>(Clock::now() - stageStart_).count(); }

void CliFrontEnd::Progress(const std::string& what, std::int64_t done, std::int64_t total) {
  if (style_ == ProgressStyle::kNone) return;
  // Reaching the total erases the line instead of drawing 100%.
  if (total > 0 && done >= total) {
    FinishProgress();
    return;
  }
  const bool newStage = EnterStage(what, done);
  Show(ProgressLineText(what, done, total) +
           RunFiguresText(ResidentMemoryBytes(), SecondsLeft(StageSeconds(), stageDone0_, done, total)),
       newStage);
}

void CliFrontEnd::ShowReadingProgress(const ReadingProgress& p) {
  if (style_ == ProgressStyle::kNone) return;
  if (p.bytesTotal > 0 && p.bytesDone >= p.bytesTotal) {
    FinishProgress();
    return;
  }
  const bool newStage = EnterStage("Reading " + p.name, p.bytesDone);
  const double seconds = StageSeconds();
  Show(ReadingLineText(p, seconds) +
           RunFiguresText(ResidentMemoryBytes(), SecondsLeft(seconds, stageDone0_, p.bytesDone, p.bytesTotal)),
       newStage);
}

void CliFrontEnd::Show(const std::string& line, bool newStage) {
  const Clock::time_point now = Clock::now();
  if (style_ == ProgressStyle::kPlain) {
    // The plain style ignores newStage: at most one line every 5 seconds.
    if (lastShown_ && now - *lastShown_ < kPlainInterval) return;
    std::fputs((line + "\n").c_str(), out_);
  } else {
    if (!newStage && lastShown_ && now - *lastShown_ < kTerminalInterval) return;
    // An unchanged text is not redrawn and does not move lastShown_.
    if (line == progressLine_) return;
    std::fputs(kClearLine, out_);
    std::fputs(line.c_str(), out_);
    progressLine_ = line;
  }
  std::fflush(out_);
  lastShown_ = now;
}

void CliFrontEnd::FinishProgress() {
  // The next run starts its own stage, even under the same caption.
  stage_.clear();
  // Nothing is written when no line is showing, so calling this repeatedly is harmless.
  if (progressLine_.empty()) return;
  std::fputs(kClearLine, out_);
  std::fflush(out_);
  progressLine_.clear();
}

}  // namespace vbm::cli
