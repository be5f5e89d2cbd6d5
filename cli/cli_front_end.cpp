#include "cli_front_end.h"

#include <unistd.h>

#include <algorithm>

namespace vbm::cli {

namespace {

constexpr int kBarWidth = 30;
// Moves to the start of the line and erases it.
constexpr const char* kClearLine = "\r\033[K";

// The core writes line breaks as CR LF for its message boxes; a terminal wants LF only.
std::string WithPlainLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

std::string ProgressLineText(const std::string& what, std::int64_t done, std::int64_t total) {
  if (total <= 0) return done > 0 ? what + " " + std::to_string(done) : what;
  const std::int64_t clamped = std::clamp<std::int64_t>(done, 0, total);
  const int filled = static_cast<int>(clamped * kBarWidth / total);
  const int percent = static_cast<int>(clamped * 100 / total);
  std::string percentText = std::to_string(percent);
  percentText.insert(0, 3 - std::min<std::size_t>(3, percentText.size()), ' ');
  return what + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " + percentText + "%";
}

CliFrontEnd::CliFrontEnd() : CliFrontEnd(stderr, ::isatty(STDERR_FILENO) == 1) {}

CliFrontEnd::CliFrontEnd(std::FILE* messages, bool progressTerminal)
    : out_(messages), progressTerminal_(progressTerminal) {}

CliFrontEnd::~CliFrontEnd() { FinishProgress(); }

Answer CliFrontEnd::ShowMessage(const std::string& text, Buttons buttons) {
  FinishProgress();
  std::fputs(WithPlainLineBreaks(text).c_str(), out_);
  std::fflush(out_);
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

void CliFrontEnd::Progress(const std::string& what, std::int64_t done, std::int64_t total) {
  if (!progressTerminal_) return;
  if (total > 0 && done >= total) {
    FinishProgress();
    return;
  }
  std::string line = ProgressLineText(what, done, total);
  if (line == progressLine_) return;  // redraw only when the text changes
  std::fputs(kClearLine, out_);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  progressLine_ = std::move(line);
}

void CliFrontEnd::FinishProgress() {
  if (progressLine_.empty()) return;
  std::fputs(kClearLine, out_);
  std::fflush(out_);
  progressLine_.clear();
}

}  // namespace vbm::cli
