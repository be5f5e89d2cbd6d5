#include "engine/engine_link.h"

#include <poll.h>

#include <algorithm>

#include "core/settings.h"
#include "engine/engine_choice.h"
#include "platform/text.h"

namespace vbm {
namespace {

constexpr const char* kEnginePathKey = "EnginePath";

}  // namespace

EngineLink::EngineLink(Session& session) : session_(session) {
  session_.SetEngineName(RememberedEngineName());
  // Without a run the commands go nowhere: the process has no input then.
  session_.SetEngineInput([this](const std::string& command) {
    // From a new position on, the summary speaks of that one.
    if (command.rfind("position ", 0) == 0) {
      summary_.Reset(session_.position());
      session_.SetEngineSummary({});
    }
    process_.WriteLine(command);
  });
}

EngineLink::~EngineLink() {
  QuitEngine();
  session_.SetEngineInput(nullptr);
}

void EngineLink::Tell(const std::string& text) { session_.frontEnd().ShowMessage(text, Buttons::kOk); }

void EngineLink::ClearOutput() { session_.ClearEngineOutput(); }

void EngineLink::RunClicked() {
  const bool checked = !session_.view().engine.runChecked;
  session_.SetEngineRunChecked(checked);
  session_.SetEngineSendCommandEnabled(checked);
  if (checked) {
    // The engine analyses the position on the board at once, not only after the next move.
    if (RunEngine()) session_.SendPosition();
    session_.SetEngineSendCommandEnabled(session_.view().engine.runChecked);
  } else {
    StopEngine();
  }
}

bool EngineLink::RunEngine() { return RunEngine(ReadSetting(kEnginePathKey, "")); }

bool EngineLink::RunEngine(const std::string& path) {
  ClearOutput();
  reader_.Reset();
  summary_.Reset(session_.position());
  session_.SetEngineSummary({});
  readFailed_ = false;
  session_.ForgetEngineNumber();
  if (path.empty()) {
    Tell("ERROR: Specify \"EnginePath\" in the settings.ini file!");
    session_.SetEngineRunChecked(false);
    return false;
  }
  if (!FileExists(path)) {
    Tell("ERROR: File \"" + path + "\" doesn't exist!");
    session_.SetEngineRunChecked(false);
    return false;
  }
  engineRunning_ = true;
  switch (process_.Start(path)) {
    case StartResult::kStarted: return true;
    case StartResult::kPipeFailed: Tell("CreatePipe failed Error!"); break;
    case StartResult::kSpawnFailed: Tell("Error while starting process!"); break;
  }
  engineRunning_ = false;
  session_.SetEngineRunChecked(false);
  return false;
}

void EngineLink::StopEngine() {
  process_.WriteLine("quit");
  engineRunning_ = false;
  stopDeadline_ = std::chrono::steady_clock::now() + EngineProcess::kQuitGrace;
  // What is waiting now is still read and shown; with nothing waiting the run ends here.
  if (running() && !process_.WaitForOutput(std::chrono::milliseconds(0))) EndRun();
}

void EngineLink::SendCommand() {
  ClearOutput();
  const std::optional<std::string> command = session_.frontEnd().AskText("Command:", "", "");
  process_.WriteLine(command.value_or(""));
}

void EngineLink::QuitEngine() {
  process_.WriteLine("quit");
  engineRunning_ = false;
  EndRun();
}

void EngineLink::EndRun() {
  process_.Terminate();
  engineRunning_ = false;
}

bool EngineLink::ReadOutput() {
  if (!running()) return false;
  process_.FlushInput();
  ReadResult read = process_.Read(kReadSlice);
  switch (read.status) {
    case ReadStatus::kData: {
      bool numberRead = false;
      const bool hideCurrmove = session_.view().engine.hideCurrmoveLines;
      session_.AddEngineOutput([&](std::deque<std::string>& output) {
        numberRead = reader_.Add(read.text, output, hideCurrmove, [this](std::string_view line) { OutputLine(line); });
      });
      if (numberRead) session_.SetEngineNumber(reader_.number());
      session_.SetEngineSummary(summary_.Text());
    }
      // A stopped engine that goes on printing is cut off after the grace period.
      if (!engineRunning_ && (std::chrono::steady_clock::now() >= stopDeadline_ ||
                              !process_.WaitForOutput(std::chrono::milliseconds(0)))) {
        EndRun();
      }
      break;
    case ReadStatus::kNothing:
      if (!engineRunning_ || process_.HasEnded()) EndRun();
      break;
    case ReadStatus::kEnded:  // the engine ended or closed its output: the check mark stays
      EndRun();
      break;
    case ReadStatus::kFailed:
      // A broken channel would fail again on every pass: the run ends instead.
      EndRun();
      readFailed_ = true;
      Tell("ReadFile failed!");
      break;
  }
  return running();
}

void EngineLink::OutputLine(std::string_view line) {
  summary_.Line(line);
  // An engine asked "uci" (Send Command) names itself: the title of the output follows.
  constexpr std::string_view kIdName = "id name ";
  if (line.rfind(kIdName, 0) == 0) session_.SetEngineName(std::string(TrimChars(line.substr(kIdName.size()), " \t\r")));
}

bool EngineLink::WaitAndRead(std::chrono::milliseconds timeout) {
  if (!running()) return false;
  pollfd watched[2] = {{process_.outputDescriptor(), POLLIN, 0}, {inputDescriptor(), POLLOUT, 0}};
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 1'000'000));
  ::poll(watched, watched[1].fd >= 0 ? 2 : 1, ms);
  if (watched[1].revents != 0) process_.FlushInput();
  if (watched[0].revents != 0) return ReadOutput();
  if (!engineRunning_ || process_.HasEnded()) EndRun();
  return running();
}

}  // namespace vbm
