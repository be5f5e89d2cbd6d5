// Runs the real booktool binary and captures what it wrote, and builds book files byte by byte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "book/book_entry.h"

namespace vbm::testing {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const;
};

// Runs booktool with `args`; stdin is empty, stdout and stderr are captured apart.
RunResult RunBooktool(const std::vector<std::string>& args);
// The same, with SIGINT (Ctrl+C) sent to it once the file `readyFile` exists (at most 30 s on).
RunResult RunBooktoolAndInterrupt(const std::vector<std::string>& args, const std::string& readyFile);
// The same with stderr on a pseudo-terminal; `err` holds what the terminal received.
RunResult RunBooktoolWithTerminal(const std::vector<std::string>& args);
// The same with stdin read from `inputPath` (a file, or a folder, whose reads fail).
RunResult RunBooktoolWithInput(const std::vector<std::string>& args, const std::string& inputPath);
// The same with the file-size limit (RLIMIT_FSIZE, what `ulimit -f` sets) at `bytes`.
RunResult RunBooktoolWithFileSizeLimit(const std::vector<std::string>& args, std::uint64_t bytes);
// The same as the user `uid` in the group `gid` with no other groups; exitCode is -1 when the
// child could not take that identity.
RunResult RunBooktoolAs(const std::vector<std::string>& args, uid_t uid, gid_t gid);
// The same with that user allowed one task only (RLIMIT_NPROC), so that the program itself runs
// but no thread of it can start; LeakSanitizer, which needs a thread of its own, is left off.
// exitCode is 127 with no output when the child could not take that identity or start booktool.
RunResult RunBooktoolAsWithoutThreads(const std::vector<std::string>& args, uid_t uid, gid_t gid);

// booktool running beside the test, its stdin a pipe the test writes, stdout and stderr captured.
// The destructor kills it if it still runs.
class BackgroundBooktool {
 public:
  explicit BackgroundBooktool(const std::vector<std::string>& args);
  ~BackgroundBooktool();
  BackgroundBooktool(const BackgroundBooktool&) = delete;
  BackgroundBooktool& operator=(const BackgroundBooktool&) = delete;

  // Writes to its stdin; false when it no longer reads.
  bool Write(const std::string& text);
  void CloseInput();
  void Signal(int sig);
  // Waits for its end; exitCode is -1 when a signal ended it, and endSignal() tells which.
  RunResult Wait();
  int endSignal() const { return endSignal_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int endSignal_ = 0;
};

// Waits up to 30 s for `done` to hold, looking every few milliseconds.
bool WaitUntil(const std::function<bool()>& done);

// A fresh folder removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct Record {
  EntryKey key{};
  std::int16_t value = kNoValue;  // as stored
  std::uint8_t flags = 0;
  std::uint8_t weight = 1;
};

// The book key of the coordinate move `move` (stored form: castling e1h1) in the FEN position.
EntryKey KeyOf(const std::string& fen, const std::string& move);
// The 12-byte records written out by hand: key, value low byte first, flags, weight.
std::string RecordBytes(const std::vector<Record>& records);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace vbm::testing
