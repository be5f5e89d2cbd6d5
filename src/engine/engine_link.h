// The engine beside the board: the Engine menu's "Run" and "Send Command", the position sent after
// every redraw, the output list and the engine number, on one session.
//
// A run does not block: RunEngine starts the engine and returns, and the front end calls
// ReadOutput whenever `outputDescriptor()` is readable (the windows through a socket notifier,
// booktool through poll). Each call reads one bounded slice, so a flooding engine cannot starve
// other events, and ends the run once the engine has ended, or has been stopped and nothing
// more is waiting.
#pragma once

#include <chrono>
#include <string>

#include "core/session.h"
#include "engine/engine_output.h"
#include "engine/engine_process.h"
#include "engine/engine_summary.h"

namespace vbm {

class EngineLink {
 public:
  // Largest piece read by one pass.
  static constexpr std::size_t kReadSlice = 16 * 1024;

  // Routes the session's engine input (SendPosition) to the engine of this link.
  explicit EngineLink(Session& session);
  ~EngineLink();  // QuitEngine
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // "Run": its check mark is inverted, "Send Command" follows it, then the engine is started
  // (check mark set) or stopped (check mark removed).
  void RunClicked();
  // Starts the engine at EnginePath from settings.ini, or at `path`. Shows the error message and
  // returns false when no engine runs afterwards; a missing or unset path also removes the check
  // mark of "Run".
  bool RunEngine();
  bool RunEngine(const std::string& path);
  // Writes "quit"; the run ends once no more output is waiting (at most a short grace later).
  void StopEngine();
  // "Send Command": asks for one command and writes it (a cancelled prompt writes an empty line).
  void SendCommand();
  // Program exit and Close: writes "quit", gives the engine a short grace to leave, then ends it.
  void QuitEngine();

  // True from a successful start until the run's end has been handled.
  bool running() const { return process_.started(); }
  // Whether the last run ended because the engine's output could not be read ("ReadFile failed!").
  bool readFailed() const { return readFailed_; }
  // Readable while a run goes on and output (or its end) waits: then call ReadOutput.
  int outputDescriptor() const { return process_.outputDescriptor(); }
  // Worth watching for writability while commands wait to be handed over: then call FlushInput.
  int inputDescriptor() const { return process_.HasQueuedInput() ? process_.inputDescriptor() : -1; }
  void FlushInput() { process_.FlushInput(); }

  // One pass of the read loop. Returns whether the run goes on.
  bool ReadOutput();
  // Waits up to `timeout` for output or for room in the engine's input, then makes one pass.
  // For front ends without an event loop of their own. Returns whether the run goes on.
  bool WaitAndRead(std::chrono::milliseconds timeout);

 private:
  void ClearOutput();
  void EndRun();
  void Tell(const std::string& text);

  Session& session_;
  EngineProcess process_;
  EngineOutputReader reader_;
  EngineSummary summary_;
  bool engineRunning_ = false;  // false once stopped: the run then ends when no output waits
  bool readFailed_ = false;
  std::chrono::steady_clock::time_point stopDeadline_{};
};

}  // namespace vbm
