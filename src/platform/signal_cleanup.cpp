#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vbm {

namespace {

struct Entry {
  std::string path;
  bool folder = false;
};

// Never destroyed: the cleanup thread may still use it while static objects are torn down.
struct Registry {
  std::mutex mutex;
  std::map<std::uint64_t, Entry> entries;
  std::uint64_t next = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);  // async-signal-safe
  errno = saved;
}

void Remove(const Entry& e) {
  std::error_code ec;
  if (!e.folder) {
    ::unlink(e.path.c_str());
    return;
  }
  // A thread of the run may be writing into the folder at this moment: a file made after the
  // listing keeps the folder from going, so a few rounds.
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove_all(e.path, ec);
    if (!std::filesystem::exists(std::filesystem::symlink_status(e.path, ec))) break;
  }
}

void CleanUpAndEnd() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n == 1) break;
    if (n == 0 || errno != EINTR) return;
  }
  const int sig = byte;
  Registry& r = TheRegistry();
  // Held to the end: no new registration can slip in after the removal.
  r.mutex.lock();
  for (const auto& [ticket, entry] : r.entries) Remove(entry);
  // Ended by the signal itself, as if no handler had been installed.
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

std::uint64_t RemoveOnSignal(std::string path, bool folder) {
  Registry& r = TheRegistry();
  const std::lock_guard lock(r.mutex);
  const std::uint64_t ticket = r.next++;
  r.entries.emplace(ticket, Entry{std::move(path), folder});
  return ticket;
}

void ForgetOnSignal(std::uint64_t ticket) {
  Registry& r = TheRegistry();
  const std::lock_guard lock(r.mutex);
  r.entries.erase(ticket);
}

void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    TheRegistry();
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;  // no cleanup then, the default ending stays
    try {
      std::thread(CleanUpAndEnd).detach();
    } catch (const std::system_error&) {
      return;  // no thread may start (a task limit): the same, and the command says why it fails
    }
    for (const int sig : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(sig, &action, nullptr);
    }
  });
}

}  // namespace vbm
