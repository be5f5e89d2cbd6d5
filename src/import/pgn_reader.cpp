// A PGN file read into the buffer: the games are replayed on reading threads and their steps
// recorded here, in file order.
#include "import/pgn_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "platform/memory.h"
#include "platform/paths.h"
#include "core/session.h"
#include "core/session_guards.h"
#include "import/pgn_game_ops.h"
#include "import/pgn_read_ahead.h"
#include "import/pgn_numbers.h"
#include "import/pgn_range.h"

namespace vbm {

namespace {

constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";
// Progress and pending events at most this often, so that the window costs no reading speed.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// The buffer starts at the size a file of this length usually needs (engine games give a new
// position for about every 23 bytes), but never larger than this: a huge file grows it as it
// shows it needs it.
constexpr std::int64_t kBytesPerPosition = 23;
constexpr std::int64_t kMostReserved = std::int64_t{1} << 18;

class ProgressThrottle {
 public:
  ProgressThrottle(Session& session, const PgnProgress& progress) : session_(session), progress_(progress) {}

  void Report(int percent, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < kReportInterval) return;
    last_ = now;
    if (progress_) progress_(1, percent);
    session_.ProcessEventsAndCheckCancel();
  }

 private:
  Session& session_;
  const PgnProgress& progress_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

int Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(DivideRounded(done * 100, total));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the games of `range` (the whole file without one) into `buffer`; the new moves go into
// the book, or, with `part`, into the part of that path with the buffer's records.
PgnReadReport ReadGames(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                        const PgnProgress& progress, const PgnByteRange* range, const std::string* part) {
  PgnReadReport report;
  CancellableRun run(session);
  std::unique_ptr<std::FILE, FileCloser> file;
  std::int64_t length = 0;
  if (FileExists(path)) {
    std::error_code ec;
    length = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    if (!ec) file.reset(std::fopen(path.c_str(), "rb"));
  }
  if (!file) {
    session.frontEnd().ShowMessage(kCannotLoadMessage, Buttons::kOk);
    return report;
  }
  report.loaded = true;
  std::int64_t begin = 0;
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
  if (range != nullptr) {
    begin = FindGameStart(file.get(), length, range->begin);
    end = range->end;
    if (begin < 0 || ::fseeko(file.get(), static_cast<off_t>(begin), SEEK_SET) != 0) {
      report.error = "Cannot read " + path + ": " + std::strerror(errno);
      return report;
    }
    length = std::max<std::int64_t>(0, std::min(length, end) - begin);
  }

  ProgressThrottle throttle(session, progress);
  throttle.Report(0, true);
  {
    GameRecorder recorder(session.book, buffer, options, report);
    buffer.Reserve(static_cast<std::size_t>(buffer.size() + std::min(length / kBytesPerPosition, kMostReserved)));
    PgnReadAhead reading(file.get(), options, begin, end);
    std::vector<GameOp> ops;
    std::int64_t bytesRead = 0;
    while (reading.Next(ops, bytesRead)) {
      if (session.cancelRequested()) {
        // What was read so far stays in the buffer and the book; the reading thread is stopped.
        report.cancelled = true;
        break;
      }
      // Each move looks its position up in the buffer's table: the lookups a few moves ahead are
      // started early, so that their cache misses overlap.
      constexpr std::size_t kAhead = 24;
      for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i + kAhead < ops.size()) recorder.Prefetch(ops[i + kAhead]);
        recorder.Apply(ops[i]);
      }
      if (recorder.failed()) break;
      throttle.Report(Percent(bytesRead, length), false);
    }
    // The buffer stays as the reading left it: the merge looks positions up, and whoever needs
    // the records in key order drains them.
    if (part == nullptr) {
      recorder.Finish();
    } else if (!report.cancelled) {
      recorder.FinishIntoPart(*part);
    }
  }
  // The reading threads' blocks are free now; the merge and the book need the room.
  ReturnFreeMemory();
  if (!report.error.empty()) {
    // A run could not be written: what the buffer held is lost, so none of it is kept.
    buffer.Reset();
    if (part == nullptr) session.frontEnd().ShowMessage(report.error, Buttons::kOk);
  } else if (report.bookFull) {
    session.frontEnd().ShowMessage(kFullBookMessage, Buttons::kOk);
  }
  throttle.Report(100, true);
  // New entries may belong to the position on the board.
  if (session.displayUpdatesOn) session.GenerateMoves();
  return report;
}

}  // namespace

PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                          const PgnProgress& progress) {
  return ReadGames(session, buffer, path, options, progress, nullptr, nullptr);
}

PgnReadReport ReadPgnRangeToPart(Session& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress) {
  PgnBuffer buffer;
  if (memoryLimit > 0) buffer.SetMemoryLimit(memoryLimit);
  return ReadGames(session, buffer, path, options, progress, &range, &part);
}

}  // namespace vbm
