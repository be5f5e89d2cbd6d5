#include "engine/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vbm {
namespace {

using Clock = std::chrono::steady_clock;

// A write into a pipe whose reader has gone raises SIGPIPE, which would end this program; with the
// signal ignored the write fails with EPIPE instead. A handler someone else installed stays.
void IgnoreBrokenPipes() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Moves a descriptor above the standard ones, so that giving it to the child as 0, 1 or 2 is a
// real duplication (which clears close-on-exec) and never a no-op.
bool LiftAboveStandard(int& fd) {
  if (fd > STDERR_FILENO) return true;
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  fd = lifted;
  return lifted >= 0;
}

bool MakePipe(int ends[2]) {
  ends[0] = ends[1] = -1;
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  if (LiftAboveStandard(ends[0]) && LiftAboveStandard(ends[1])) return true;
  CloseDescriptor(ends[0]);
  CloseDescriptor(ends[1]);
  return false;
}

void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Spawns `path` with the given standard descriptors, in a new process group, with SIGPIPE back at
// its default. Returns the child's id, or -1.
pid_t Spawn(const std::string& path, int input, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  // Descriptors that libraries opened without close-on-exec would otherwise go to the engine too,
  // and could keep a file or a pipe of ours open for as long as it runs.
  bool ready = ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
               ::posix_spawnattr_setflags(
                   &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
               ::posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
               ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
               ::posix_spawnattr_setsigmask(&attributes, &noneBlocked) == 0;
  pid_t pid = -1;
  if (ready) {
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0) pid = -1;
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// True once the child has ended; it is left unreaped, so its id (and its process group's) cannot be
// handed to another process before we kill the group and reap it.
bool HasExited(pid_t pid) {
  siginfo_t info{};
  while (true) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // no such child: nothing left to wait for
  }
}

std::string EndTextOf(int status) {
  if (WIFEXITED(status)) return "ended with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = ::strsignal(signal);
    return "was killed by signal " + std::to_string(signal) + (name != nullptr ? " (" + std::string(name) + ")" : "");
  }
  return {};
}

}  // namespace

EngineProcess::~EngineProcess() { Terminate(); }

StartResult EngineProcess::Start(const std::string& path) {
  Terminate();
  endText_.clear();
  IgnoreBrokenPipes();
  int output[2];
  int input[2];
  if (!MakePipe(output)) return StartResult::kPipeFailed;
  if (!MakePipe(input)) {
    CloseDescriptor(output[0]);
    CloseDescriptor(output[1]);
    return StartResult::kPipeFailed;
  }
  const pid_t pid = Spawn(path, input[0], output[1]);
  // The child's ends belong to the child alone: with them closed here, the engine's end of its
  // output is what ends our reads, and our closing its input is what it sees as the end.
  CloseDescriptor(input[0]);
  CloseDescriptor(output[1]);
  if (pid <= 0) {
    CloseDescriptor(input[1]);
    CloseDescriptor(output[0]);
    return StartResult::kSpawnFailed;
  }
  pid_ = pid;
  outputFd_ = output[0];
  inputFd_ = input[1];
  SetNonBlocking(outputFd_);
  SetNonBlocking(inputFd_);
  return StartResult::kStarted;
}

ReadResult EngineProcess::Read(std::size_t maxBytes) {
  ReadResult result;
  if (outputFd_ < 0) {
    result.status = ReadStatus::kEnded;
    return result;
  }
  result.text.resize(std::max<std::size_t>(maxBytes, 1));
  while (true) {
    const ssize_t n = ::read(outputFd_, result.text.data(), result.text.size());
    if (n > 0) {
      result.text.resize(static_cast<std::size_t>(n));
      result.status = ReadStatus::kData;
      return result;
    }
    result.text.clear();
    if (n == 0) {
      result.status = ReadStatus::kEnded;
      return result;
    }
    if (errno == EINTR) continue;
    result.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadStatus::kNothing : ReadStatus::kFailed;
    return result;
  }
}

bool EngineProcess::WaitForOutput(std::chrono::milliseconds timeout) const {
  if (outputFd_ < 0) return false;
  pollfd watched{outputFd_, POLLIN, 0};
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 1'000'000));
  const int ready = ::poll(&watched, 1, ms);
  return ready > 0;
}

bool EngineProcess::WriteLine(std::string_view command) {
  if (inputFd_ < 0) return false;
  FlushInput();
  if (inputFd_ < 0 || queued_.size() + command.size() + 1 > kMaxQueuedInput) return false;
  queued_.append(command);
  queued_ += '\n';
  FlushInput();
  return true;
}

void EngineProcess::FlushInput() {
  while (inputFd_ >= 0 && !queued_.empty()) {
    const ssize_t n = ::write(inputFd_, queued_.data(), queued_.size());
    if (n > 0) {
      queued_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the pipe is full: later
    // The engine closed its input (EPIPE) or the pipe broke: nothing written from now on arrives.
    CloseInput();
  }
}

bool EngineProcess::HasEnded() { return pid_ <= 0 || HasExited(pid_); }

void EngineProcess::Terminate(std::chrono::milliseconds grace) {
  CloseInput();
  if (pid_ <= 0) {
    CloseOutput();
    return;
  }
  const Clock::time_point deadline = Clock::now() + grace;
  while (!HasExited(pid_) && Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto slice = std::clamp(left, std::chrono::milliseconds(1), std::chrono::milliseconds(10));
    // Output is read and dropped meanwhile, so an engine writing into a full pipe can still leave.
    if (outputFd_ >= 0 && WaitForOutput(slice)) {
      if (Read(64 * 1024).status == ReadStatus::kEnded) CloseOutput();
    } else if (outputFd_ < 0) {
      std::this_thread::sleep_for(slice);
    }
  }
  const bool endedByItself = HasExited(pid_);
  // The group's id is still held by the unreaped leader, so this reaches only the engine's own.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped = -1;
  while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  endText_ = endedByItself && reaped == pid_ ? EndTextOf(status) : std::string();
  pid_ = -1;
  CloseOutput();
}

void EngineProcess::CloseInput() {
  CloseDescriptor(inputFd_);
  queued_.clear();
}

void EngineProcess::CloseOutput() { CloseDescriptor(outputFd_); }

}  // namespace vbm
