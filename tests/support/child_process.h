// Runs a piece of a test in a forked child, for what must not touch the test process itself: a
// lowered limit (open files, file size) or a dropped identity. The child reports back in words.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vbm::test {

// Runs `body` in a child process and returns what it reported: "" when all went well, else what
// went wrong (also when the child died without a report). `body` returns its report; the child
// leaves with _exit, so nothing of the test process is run or flushed twice.
template <typename Body>
std::string RunInChild(Body body) {
  int channel[2];
  if (::pipe(channel) != 0) return "cannot make a pipe";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return "cannot fork";
  }
  if (pid == 0) {
    ::close(channel[0]);
    const std::string report = body();
    const std::string message = "done:" + report;
    std::size_t written = 0;
    while (written < message.size()) {
      const ssize_t n = ::write(channel[1], message.data() + written, message.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got.rfind("done:", 0) != 0) return "the child ended without a report (status " + std::to_string(status) + ")";
  return got.substr(5);
}

}  // namespace vbm::test
