#include "engine/engine_probe.h"

#include <algorithm>
#include <string_view>

#include "engine/engine_process.h"
#include "platform/text.h"

namespace vbm {
namespace {

using Clock = std::chrono::steady_clock;

// Output beyond this many bytes without "uciok" is no UCI engine's answer to "uci".
constexpr std::size_t kMostAnswerBytes = 1 << 20;

// How long the probe waits at a time before it lets a window handle its events.
constexpr std::chrono::milliseconds kWaitSlice{20};

}  // namespace

EngineProbe ProbeUciEngine(const std::string& path, std::chrono::milliseconds answerTime,
                           const std::function<void()>& whileWaiting) {
  EngineProbe probe;
  EngineProcess process;
  if (process.Start(path) != StartResult::kStarted) return probe;
  probe.outcome = EngineProbe::Outcome::kNoAnswer;
  process.WriteLine("uci");
  const Clock::time_point deadline = Clock::now() + answerTime;
  std::string pending;  // output not yet split into lines
  std::size_t total = 0;
  bool answered = false;
  while (!answered && total < kMostAnswerBytes) {
    process.FlushInput();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (!process.WaitForOutput(whileWaiting ? std::min(left, kWaitSlice) : left)) {
      if (whileWaiting) whileWaiting();
      continue;  // the deadline is checked above
    }
    ReadResult read = process.Read(16 * 1024);
    if (read.status != ReadStatus::kData) {
      if (read.status == ReadStatus::kNothing) continue;
      break;  // ended or failed
    }
    total += read.text.size();
    pending += read.text;
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string_view line = TrimChars(std::string_view(pending).substr(0, end), " \t\r");
      if (line == "uciok") answered = true;
      if (line.rfind("id name ", 0) == 0) probe.name = std::string(TrimChars(line.substr(8), " \t"));
      pending.erase(0, end + 1);
    }
  }
  if (answered) probe.outcome = EngineProbe::Outcome::kUci;
  process.WriteLine("quit");
  process.Terminate();
  return probe;
}

}  // namespace vbm
