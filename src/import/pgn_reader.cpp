// A PGN file read into the buffer: the games are replayed on reading threads and their steps
// recorded here, in file order.
#include "import/pgn_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/decompressing_source.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "core/session.h"
#include "core/session_guards.h"
#include "import/import_errors.h"
#include "import/pgn_game_ops.h"
#include "import/pgn_read_ahead.h"
#include "import/pgn_numbers.h"
#include "import/pgn_range.h"

namespace vbm {

namespace {

// Progress and pending events at most this often, so that the window costs no reading speed.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// The buffer starts at the size a file of this length usually needs (engine games give a new
// position for about every 23 bytes), but never larger than this: a file that repeats its
// positions does not take more than it fills. Beyond that it expects the rest of the file to
// bring new positions at the rate read so far, up to the larger limit or a share of its memory
// cap, and grows in steps towards that (pgn_buffer.h).
constexpr std::int64_t kBytesPerPosition = 23;
constexpr std::int64_t kMostReserved = std::int64_t{1} << 18;
constexpr std::int64_t kMostExpected = std::int64_t{1} << 23;
constexpr std::int64_t kLimitBytesPerExpected = 128;
// PGN files shrink to a third or less when compressed: a compressed file's length is taken this
// many times for the sizes above, so that the buffer does not grow (and copy itself) on the way.
constexpr std::int64_t kCompressionRatio = 4;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(DivideRounded(std::min(done, total) * 100, total));
}

class ProgressThrottle {
 public:
  ProgressThrottle(Session& session, const PgnProgress& progress, ReadingProgress counts)
      : session_(session), progress_(progress), counts_(std::move(counts)) {}

  void Report(std::int64_t bytesDone, std::int64_t games, const PgnBuffer& buffer, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < kReportInterval) return;
    last_ = now;
    counts_.bytesDone = bytesDone;
    counts_.games = games;
    counts_.positions = buffer.size();
    counts_.bufferBytes = static_cast<std::int64_t>(buffer.bytes());
    counts_.bufferLimit = static_cast<std::int64_t>(buffer.memoryLimit());
    counts_.runs = static_cast<std::int64_t>(buffer.runs().runs().size());
    if (progress_) progress_(1, Percent(bytesDone, counts_.bytesTotal));
    session_.frontEnd().ShowReadingProgress(counts_);
    session_.ProcessEventsAndCheckCancel();
  }

 private:
  Session& session_;
  const PgnProgress& progress_;
  ReadingProgress counts_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The lines below "ERROR: Couldn't load file!" for data that ended early.
std::string EarlyEndText(const std::string& name, const PgnReadAhead::EarlyEnd& end) {
  std::string where;
  if (end.game == 0) {
    where = "The reading stopped before the first game.";
  } else {
    where = std::string("The reading stopped ") + (end.insideGame ? "in" : "after") + " game " +
            std::to_string(end.game) + " of the file; the games before it were read.";
  }
  return name + ": " + end.reason + "\r\n" + where;
}

// Where a reading starts and ends, and where its new moves go.
struct ReadingPlan {
  std::int64_t begin = 0;  // a game start (pgn_range.h); the source stands there
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
  const std::string* part = nullptr;  // the new moves go into this part with the records, not the book
};

// Reads `source` (decompressed already) as planned.
PgnReadReport ReadSource(Session& session, PgnBuffer& buffer, ByteSource& source, Compression format,
                         const std::string& name, const PgnReadOptions& options, const PgnProgress& progress,
                         const ReadingPlan& plan) {
  PgnReadReport report;
  CancellableRun run(session);
  // The entries the reading adds to the book are one step of the undo history.
  const UndoableRun undoable(session);
  if (undoable.declined()) return report;
  report.loaded = true;
  const std::int64_t length = std::min(source.sourceSize(), plan.end) - std::min(source.sourceSize(), plan.begin);
  const std::int64_t textLength = format == Compression::kNone ? length : length * kCompressionRatio;

  ReadingProgress counts;
  counts.name = name;
  counts.bytesTotal = length;
  ProgressThrottle throttle(session, progress, counts);
  std::int64_t bytesRead = 0;
  std::int64_t bytesRecorded = 0;  // of the games recorded: where a cancelled reading stopped
  {
    GameRecorder recorder(session.writableBook(), buffer, options, report);
    const std::int64_t positions = textLength / kBytesPerPosition;
    buffer.Reserve(static_cast<std::size_t>(buffer.size() + std::min(positions, kMostReserved)));
    const std::int64_t mostExpected =
        std::min(kMostExpected, static_cast<std::int64_t>(buffer.memoryLimit()) / kLimitBytesPerExpected);
    buffer.ExpectPositions(static_cast<std::size_t>(buffer.size() + std::min(positions, mostExpected)));
    // The first report shows the memory the buffer took for the file.
    throttle.Report(0, 0, buffer, true);
    PgnReadAhead reading(source, options, plan.begin, plan.end);
    std::vector<GameOp> ops;
    bool more = true;
    std::int64_t newPositions = 0;  // added by this reading, whatever went out to runs
    std::int64_t sizeBefore = buffer.size();
    while ((more = reading.Next(ops, bytesRead))) {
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
      newPositions += std::max<std::int64_t>(0, buffer.size() - sizeBefore);
      sizeBefore = buffer.size();
      const std::int64_t read = bytesRead - std::min(bytesRead, plan.begin);
      if (read > 0 && read < length) {
        const auto rest = static_cast<std::int64_t>(static_cast<double>(newPositions) * (length - read) / read);
        buffer.ExpectPositions(static_cast<std::size_t>(buffer.size() + std::min(rest, mostExpected)));
      }
      bytesRecorded = bytesRead;
      throttle.Report(bytesRead, report.games, buffer, false);
    }
    if (!more && !reading.earlyEnd().reason.empty()) {
      report.readError = CannotLoadText(EarlyEndText(name, reading.earlyEnd()));
    }
    // The buffer stays as the reading left it: the merge looks positions up, and whoever needs
    // the records in key order drains them.
    if (plan.part == nullptr) {
      recorder.Finish();
    } else if (!report.cancelled && report.readError.empty()) {
      recorder.FinishIntoPart(*plan.part);
    }
  }
  // The reading threads' blocks are free now; the merge and the book need the room.
  ReturnFreeMemory();
  if (!report.error.empty()) {
    // A run could not be written: what the buffer held is lost, so none of it is kept.
    buffer.Reset();
    if (plan.part == nullptr) session.frontEnd().ShowMessage(report.error, Buttons::kOk);
  } else {
    if (!report.readError.empty()) session.frontEnd().ShowMessage(report.readError, Buttons::kOk);
    if (report.bookFull) session.frontEnd().ShowMessage(kFullBookMessage, Buttons::kOk);
  }
  // A reading that stopped early shows where it stopped, one that ran to the end its whole length.
  const bool whole = !report.cancelled && report.readError.empty() && report.error.empty();
  throttle.Report(whole ? length : bytesRecorded, report.games, buffer, true);
  if (report.cancelled) session.frontEnd().Progress("Reading cancelled", 0, 0);
  // New entries may belong to the position on the board.
  if (session.displayUpdatesOn()) session.GenerateMoves();
  return report;
}

// The file a reading starts from, or null (the message shown) when it cannot be opened.
std::unique_ptr<FileSource> OpenPgnFile(Session& session, const std::string& path) {
  if (!FileExists(path)) {
    session.frontEnd().ShowMessage(kCannotLoadMessage, Buttons::kOk);
    return nullptr;
  }
  auto file = std::make_unique<FileSource>(path);
  if (!file->ok()) {
    session.frontEnd().ShowMessage(CannotLoadText(file->error()), Buttons::kOk);
    return nullptr;
  }
  return file;
}

}  // namespace

PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                          const PgnProgress& progress) {
  std::unique_ptr<FileSource> file = OpenPgnFile(session, path);
  if (!file) return {};
  return ReadPgnInput(session, buffer, std::move(file), path, options, progress);
}

PgnReadReport ReadPgnInput(Session& session, PgnBuffer& buffer, std::unique_ptr<ByteSource> input,
                           const std::string& name, const PgnReadOptions& options, const PgnProgress& progress) {
  Compression format = Compression::kNone;
  const std::unique_ptr<ByteSource> source = Decompressed(std::move(input), &format);
  return ReadSource(session, buffer, *source, format, name, options, progress, ReadingPlan{});
}

PgnReadReport ReadPgnRangeToPart(Session& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress) {
  std::unique_ptr<FileSource> file = OpenPgnFile(session, path);
  if (!file) return {};
  const std::int64_t length = file->sourceSize();
  Compression format = Compression::kNone;
  std::unique_ptr<ByteSource> source = Decompressed(std::move(file), &format);
  PgnBuffer buffer;
  if (memoryLimit > 0) buffer.SetMemoryLimit(memoryLimit);
  ReadingPlan plan;
  plan.part = &part;
  const bool whole = range.begin == 0 && range.end >= length;
  if (format != Compression::kNone || whole) {
    // A compressed file cannot be entered in the middle: it is one range.
    if (!whole) {
      PgnReadReport refused;
      refused.loaded = true;
      refused.error = path + " is compressed: it is read whole, not in byte ranges";
      return refused;
    }
    return ReadSource(session, buffer, *source, format, path, options, progress, plan);
  }
  // A plain file: the range's first game is looked for, and the file read from there.
  source.reset();
  PgnReadReport failed;
  failed.loaded = true;
  std::unique_ptr<std::FILE, FileCloser> search(std::fopen(path.c_str(), "rb"));
  plan.begin = search ? FindGameStart(search.get(), length, range.begin) : -1;
  plan.end = range.end;
  const int fd = plan.begin < 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::lseek(fd, static_cast<off_t>(plan.begin), SEEK_SET) != static_cast<off_t>(plan.begin)) {
    failed.error = "Cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return failed;
  }
  FileSource positioned(fd, true);
  return ReadSource(session, buffer, positioned, Compression::kNone, path, options, progress, plan);
}

}  // namespace vbm
