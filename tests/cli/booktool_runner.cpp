/*
 * Starts the booktool binary at BOOKTOOL_PATH as a child process and collects its exit code,
 * stdout and stderr, with stdin taken from /dev/null, a given path or a pipe. Output goes into
 * unlinked temporary files that are rewound and read back only after the child has been reaped.
 * Most runners use posix_spawn. Runners that must change limits or identity in the child fork
 * instead, run a set-up callable, then execve, and turn a failed set-up into exit code 127.
 * BackgroundBooktool keeps one child alive for writes and signals until Wait reaps it. The
 * remaining helpers build book keys, raw record bytes and throwaway folders for the tests.
 */
#include "booktool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "chess/hash.h"
#include "chess/position.h"
#include "chess/types.h"
#include "support/unprivileged_user.h"

// The process environment, handed unchanged to every child so that variables such as the sanitizer
// options reach booktool.
extern char** environ;

namespace vbm::testing {

namespace {

// argv[0] is the binary path, followed by `args` and a terminating null. For example,
// {"hash","--fen","x"} gives path, "hash", "--fen", "x", nullptr. The pointers point into
// `storage`, so `storage` must outlive the returned vector and must not grow while it is in use.
std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(BOOKTOOL_PATH);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// A child killed by a signal did not exit normally, so it maps to -1, the same value RunResult
// starts with.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs with stdin from `inputPath`, stdout into `outFd` and stderr into `errFd`; returns the
// child's pid.
pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd, const char* inputPath = "/dev/null") {
  // The file actions run in the child in this order: open the input as fd 0, then copy the capture
  // descriptors onto 1 and 2.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(args, storage);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value rather than errno, so only `rc` is
  // checked.
  const int rc = posix_spawn(&pid, BOOKTOOL_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start booktool");
  return pid;
}

// Forks a child that runs `setUp` (only async-signal-safe calls: the child of a process that may
// have threads) and then booktool with stdin from /dev/null; exit code 127 when `setUp` failed.
template <typename SetUp>
pid_t ForkWithSetUp(const std::vector<std::string>& args, int outFd, int errFd, SetUp setUp) {
  // argv is built before the fork so that the child, a copy of a possibly multithreaded process,
  // does no allocation.
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(args, storage);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    // Any failed step, including `setUp` returning false, ends the child with 127 before exec.
    // Using _exit skips the parent's atexit handlers and stdio buffers that were copied into the
    // child.
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || !setUp()) ::_exit(127);
    ::execve(BOOKTOOL_PATH, argv.data(), environ);
    ::_exit(127);
  }
  return pid;
}

// The name is unlinked right after mkstemp, so the file is reachable only through the descriptor
// and disappears once the last descriptor to it closes.
int TempFile() {
  char name[] = "/tmp/booktool_capture_XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("cannot create a capture file");
  ::unlink(name);
  return fd;
}

// The child wrote through a duplicate that shares this descriptor's file offset, which is left at
// the end of the output. The file must therefore be rewound first. Reading stops at end of file or
// on the first error.
std::string ReadAllFrom(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// waitpid is retried when a signal interrupts it, so that the exit status is never read from an
// unreaped child.
int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCodeOf(status);
}

}  // namespace

// getline drops the empty piece after a final newline. For example, "a\nb\n" gives {"a","b"}, and
// empty output gives an empty vector.
std::vector<std::string> RunResult::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

RunResult RunBooktool(const std::vector<std::string>& args) { return RunBooktoolWithInput(args, "/dev/null"); }

RunResult RunBooktoolWithInput(const std::vector<std::string>& args, const std::string& inputPath) {
  // Files rather than pipes: a large output can never block the child while the test waits.
  const int outFd = TempFile();
  const int errFd = TempFile();
  RunResult r;
  // The child is reaped before either file is read, so everything it wrote is already in the
  // files.
  r.exitCode = Wait(Spawn(args, outFd, errFd, inputPath.c_str()));
  r.out = ReadAllFrom(outFd);
  r.err = ReadAllFrom(errFd);
  ::close(outFd);
  ::close(errFd);
  return r;
}

// Works like RunBooktoolWithInput, but forks so that `setUp` runs in the child before exec; stdin
// is always /dev/null.
template <typename SetUp>
RunResult RunBooktoolWithSetUp(const std::vector<std::string>& args, SetUp setUp) {
  const int outFd = TempFile();
  const int errFd = TempFile();
  RunResult r;
  r.exitCode = Wait(ForkWithSetUp(args, outFd, errFd, setUp));
  r.out = ReadAllFrom(outFd);
  r.err = ReadAllFrom(errFd);
  ::close(outFd);
  ::close(errFd);
  return r;
}

BackgroundBooktool::BackgroundBooktool(const std::vector<std::string>& args) {
  int pipeFds[2];
  // O_CLOEXEC keeps the original pipe ends out of the child. Otherwise the child would hold the
  // write end itself and never see end of file on stdin.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  outFd_ = TempFile();
  errFd_ = TempFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 on fd 0 has no close-on-exec flag, so it survives exec while the
  // originals close.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outFd_, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd_, 2);
  std::vector<std::string> storage;
  std::vector<char*> argv = Argv(args, storage);
  const int rc = posix_spawn(&pid_, BOOKTOOL_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  input_ = pipeFds[1];
  if (rc != 0) throw std::runtime_error("cannot start booktool");
}

// Closing the input comes first. A child that is still unreaped is then killed and reaped, so none
// outlives the object as a zombie.
BackgroundBooktool::~BackgroundBooktool() {
  CloseInput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool BackgroundBooktool::Write(const std::string& text) {
  // Its end of the pipe may be gone: a write error, not SIGPIPE, then.
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  // Loops because one write may take only part of the text. An interrupted write is retried, and
  // any other error or a zero result stops the loop.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  // True only when every byte went into the pipe; the old SIGPIPE handling has already been
  // restored.
  return done == text.size();
}

// Can be called more than once. Closing the last write end gives the child end of file on stdin.
void BackgroundBooktool::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void BackgroundBooktool::Signal(int sig) {
  // After Wait has reaped the child, pid_ is -1, so no signal can reach a process that later
  // reuses the pid.
  if (pid_ > 0) ::kill(pid_, sig);
}

// Reaps at most once. A later call skips waitpid, returns exitCode -1 and reads the same output
// again, because ReadAllFrom rewinds. endSignal_ keeps the value from the first call.
RunResult BackgroundBooktool::Wait() {
  RunResult r;
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    r.exitCode = ExitCodeOf(status);
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  r.out = ReadAllFrom(outFd_);
  r.err = ReadAllFrom(errFd_);
  return r;
}

bool WaitUntil(const std::function<bool()>& done) {
  // The counter advances only by the sleep time and ignores the time spent in `done`. That gives
  // up to 15000 checks 2 ms apart plus one final check, and the real wait can run past 30 s.
  for (int waited = 0; waited < 30'000; waited += 2) {
    if (done()) return true;
    ::usleep(2'000);
  }
  return done();
}

RunResult RunBooktoolWithFileSizeLimit(const std::vector<std::string>& args, std::uint64_t bytes) {
  return RunBooktoolWithSetUp(args, [bytes] {
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // The soft and hard limits are both set, so the child cannot raise the limit again. A write
    // past it raises SIGXFSZ, or fails with EFBIG if that signal is ignored or handled.
    limit.rlim_max = static_cast<rlim_t>(bytes);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
}

RunResult RunBooktoolAs(const std::vector<std::string>& args, uid_t uid, gid_t gid) {
  RunResult r = RunBooktoolWithSetUp(args, [uid, gid] { return test::BecomeUser(test::UserIds{uid, gid}); });
  // When the child ends with 127 and has written nothing, that is treated as the set-up failing to
  // take the identity. An exec failure looks the same and is also reported as -1.
  if (r.exitCode == 127 && r.out.empty() && r.err.empty()) r.exitCode = -1;
  return r;
}

RunResult RunBooktoolAsWithoutThreads(const std::vector<std::string>& args, uid_t uid, gid_t gid) {
  // Made before the fork: the child only sets it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  return RunBooktoolWithSetUp(args, [uid, gid, &options] {
    struct rlimit limit {};
    // With a limit of one task for the user the child becomes, that process counts as the one
    // task, so it runs but can start no thread or further process.
    limit.rlim_cur = 1;
    limit.rlim_max = 1;
    return ::setenv("ASAN_OPTIONS", options.c_str(), 1) == 0 && ::setrlimit(RLIMIT_NPROC, &limit) == 0 &&
           test::BecomeUser(test::UserIds{uid, gid});
  });
}

RunResult RunBooktoolAndInterrupt(const std::vector<std::string>& args, const std::string& readyFile) {
  const int outFd = TempFile();
  const int errFd = TempFile();
  // Uses the default input of /dev/null.
  const pid_t pid = Spawn(args, outFd, errFd);
  // Ctrl+C reaches the whole foreground group; the program itself is what must handle it.
  std::optional<int> code;
  // Every 10 ms, checks whether the child has already exited and whether the ready file exists,
  // for at most 30 s of sleeping.
  for (int waited = 0; waited < 30'000 && !code; waited += 10) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) code = ExitCodeOf(status);
    if (!code && ::access(readyFile.c_str(), F_OK) == 0) break;
    if (!code) ::usleep(10'000);
  }
  RunResult r;
  // SIGINT goes only to the child's pid, not to a process group. A child that exited before the
  // ready file appeared keeps its own code and gets no signal.
  if (!code) {
    ::kill(pid, SIGINT);
    r.exitCode = Wait(pid);
  } else {
    r.exitCode = *code;
  }
  r.out = ReadAllFrom(outFd);
  r.err = ReadAllFrom(errFd);
  ::close(outFd);
  ::close(errFd);
  return r;
}

RunResult RunBooktoolWithTerminal(const std::vector<std::string>& args) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
  // O_NOCTTY stops the test process from taking the terminal as its controlling terminal.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) throw std::runtime_error("no pty slave");
  const int outFd = TempFile();
  // Only stderr is the terminal, so isatty on fd 2 is true in the child while stdout still goes to
  // a file.
  const pid_t pid = Spawn(args, outFd, slave);
  ::close(slave);

  // Drain the terminal while the child runs, so it never blocks on a full pty buffer.
  RunResult r;
  std::optional<int> code;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Waits up to 50 ms for terminal data. Data is appended and read again at once; the loop
    // leaves only after the child has been reaped and nothing more arrives.
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        r.err.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (code) break;  // EIO: the child's side is closed and everything has been read
    } else if (code) {
      break;
    }
    int status = 0;
    // The child is polled only until its code is known, so it is reaped exactly once.
    if (!code && ::waitpid(pid, &status, WNOHANG) == pid) code = ExitCodeOf(status);
  }
  ::close(master);
  // Both exits from the loop require `code`, so it always holds a value here.
  r.exitCode = *code;
  r.out = ReadAllFrom(outFd);
  ::close(outFd);
  return r;
}

TempFolder::TempFolder() {
  char name[] = "/tmp/booktool_test_XXXXXX";
  // mkdtemp replaces the X characters in `name` and creates the folder with owner-only access.
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("cannot create a temp folder");
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

EntryKey KeyOf(const std::string& fen, const std::string& move) {
  const std::optional<Position> pos = ParseFen(fen);
  // Only the position and the length of `move` are checked here; whether the move is legal in that
  // position is not checked.
  if (!pos || move.size() < 4) throw std::invalid_argument("bad test position or move: " + fen + " " + move);
  const int from = SquareFromText(move.substr(0, 2));
  const int to = SquareFromText(move.substr(2, 2));
  // An optional fifth character is the promotion letter, and 0 stands for no promotion. For
  // example, "e7e8q" passes 'q' to PromotionFromLetter.
  const int promotion = move.size() > 4 ? PromotionFromLetter(move[4]) : 0;
  return MakeEntryKey(ComputePositionHash(*pos), ComputeMoveHash(*pos, MoveWord(from, to, promotion)));
}

std::string RecordBytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) {
    for (std::uint8_t b : r.key) bytes += static_cast<char>(b);
    // Casting to uint16 keeps the two's-complement bit pattern, so a stored -1 is written as 0xFF
    // then 0xFF.
    const auto v = static_cast<std::uint16_t>(r.value);
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(r.flags);
    bytes += static_cast<char>(r.weight);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // An existing file is truncated. Failure is detected once, after the write, through the stream
  // state.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A missing or unreadable file yields an empty string rather than an error.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace vbm::testing
