// One external engine as a child process: its standard input is one pipe, its standard output and
// standard error go into another. Reads and writes never block, so a single-threaded caller stays
// responsive whatever the engine does; the caller waits for output on `outputDescriptor()` with
// its own event loop (a socket notifier, poll(2)).
//
// The engine runs in a process group of its own, so ending it also ends whatever it started (a
// shell script's children), and it is always reaped: no zombie outlives a run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vbm {

enum class StartResult { kStarted, kPipeFailed, kSpawnFailed };

enum class ReadStatus {
  kData,     // `text` holds what was waiting
  kNothing,  // nothing is waiting now
  kEnded,    // the engine closed its output (it ended or crashed)
  kFailed,   // the read failed for another reason
};

struct ReadResult {
  ReadStatus status = ReadStatus::kNothing;
  std::string text;
};

class EngineProcess {
 public:
  // How long an engine that was told to quit may take to leave before it is killed.
  static constexpr std::chrono::milliseconds kQuitGrace{500};
  // Commands that the engine has not read yet are queued up to this many bytes; a command that
  // does not fit whole is dropped whole, so the engine never sees half a command.
  static constexpr std::size_t kMaxQueuedInput = 64 * 1024;

  EngineProcess() = default;
  ~EngineProcess();  // Terminate()
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Starts the program at `path` (the whole text is the program's path; no shell reads it, so no
  // quoting or word splitting applies). A process still running from before is terminated first.
  StartResult Start(const std::string& path);

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }  // -1 when no engine runs
  // -1 when no engine runs. Becomes readable when output waits or the engine closed its output.
  int outputDescriptor() const { return outputFd_; }
  // -1 when no engine runs. Worth watching for writability only while `HasQueuedInput()`.
  int inputDescriptor() const { return inputFd_; }

  // Reads at most `maxBytes` of what is waiting, without blocking.
  ReadResult Read(std::size_t maxBytes);
  // Waits up to `timeout` for output (or its end). True when a read would not block.
  bool WaitForOutput(std::chrono::milliseconds timeout) const;

  // Writes `command` and one line feed, without blocking. Without a running engine, or once the
  // engine stopped reading, the command goes nowhere. Returns false when it was dropped.
  bool WriteLine(std::string_view command);
  // Hands queued commands to the engine as far as its input pipe takes them.
  void FlushInput();
  bool HasQueuedInput() const { return !queued_.empty(); }

  // True once the process has ended (then it has also been reaped).
  bool HasEnded();

  // Ends the run: closes the engine's input (a UCI engine takes that as "quit" too), gives it
  // `grace` to leave while its output is read and thrown away, then kills its process group, and
  // reaps it. Safe to call at any time, also twice or without a run.
  void Terminate(std::chrono::milliseconds grace = kQuitGrace);

  // How the last run ended if it ended by itself before Terminate had to kill it: "ended with exit
  // status 3" or "was killed by signal 11 (Segmentation fault)". Empty while it runs, when it had
  // to be killed, and before any run.
  const std::string& endText() const { return endText_; }

 private:
  void CloseInput();
  void CloseOutput();

  pid_t pid_ = -1;  // the engine until it has been reaped
  int outputFd_ = -1;
  int inputFd_ = -1;
  std::string queued_;
  std::string endText_;
};

}  // namespace vbm
