// A PGN file read into the buffer: the games are replayed on reading threads and their steps
// recorded here, in file order.
#include "import/pgn/pgn_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/decompressing_source.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "core/run_guards.h"
#include "import/import_errors.h"
#include "import/pgn/pgn_game_ops.h"
#include "import/pgn/pgn_read_ahead.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_range.h"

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
  ProgressThrottle(RunContext& session, const PgnProgress& progress, ReadingProgress counts)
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
  RunContext& session_;
  const PgnProgress& progress_;
  ReadingProgress counts_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The message for data that ended early: the file, the reason, where it stopped and what becomes
// of the games before.
std::string EarlyEndText(const std::string& name, const PgnReadAhead::EarlyEnd& end, EarlyEndUse use) {
  std::string where;
  if (end.game == 0) {
    where = "The reading stopped before the first game";
  } else {
    where = std::string("The reading stopped ") + (end.insideGame ? "in" : "after") + " game " +
            std::to_string(end.game) + " of the file";
  }
  switch (use) {
    case EarlyEndUse::kKept: where += end.game == 0 ? "." : "; the games before it were read."; break;
    case EarlyEndUse::kDropped: where += "; nothing was imported: the book is unchanged."; break;
    case EarlyEndUse::kUnused: where += "; no statistics were written."; break;
    case EarlyEndUse::kMerged:
      where += end.game == 0 ? "." : "; the games before it are merged into the book.";
      return "WARNING: " + name + ": " + end.reason + "\r\n" + where;
  }
  return CannotLoadText(name + ": " + end.reason + "\r\n" + where);
}

// The warning for data from which no game at all could be read.
std::string NoGameText(const std::string& name, bool binary) {
  return "WARNING: No game could be read from " + name + ".\r\n" +
         (binary ? "It is not text: a damaged compressed file, or no PGN file."
                 : "It holds no game whose movetext starts at move 1.");
}

// Where a reading starts and ends, and where its new moves go.
struct ReadingPlan {
  std::int64_t begin = 0;  // a game start (pgn_range.h); the source stands there
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
  const std::string* part = nullptr;  // the new moves go into this part with the records, not the book
  PartOrigin origin;                  // what the part is read from
  EarlyEndUse use = EarlyEndUse::kKept;

  // Gets the keys of the new entries, which no undo step records then.
  std::vector<std::uint64_t>* newEntries = nullptr;
};

// Why the part of `path` must not be written: the file's size is not the one it was read at.
std::string ChangedWhileRead(const std::string& path, std::int64_t size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "Cannot read " + path + ": " + std::strerror(errno);
  if (info.st_size == size) return {};
  return path + " changed while it was read (" + std::to_string(size) + " bytes at the start, " +
         std::to_string(info.st_size) + " at the end): no part was written";
}

// Reads `source` (decompressed already) as planned.
PgnReadReport ReadSource(RunContext& session, PgnBuffer& buffer, ByteSource& source, Compression format,
                         const std::string& name, const PgnReadOptions& options, const PgnProgress& progress,
                         const ReadingPlan& plan) {
  PgnReadReport report;
  CancellableRun run(session);
  // The entries the reading adds to the book are one step of the undo history, unless the caller
  // keeps their keys to take them back itself.
  std::optional<UndoableRun> undoable;
  if (plan.newEntries == nullptr) {
    undoable.emplace(session);
    if (undoable->declined()) return report;
  }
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
    GameRecorder recorder(session.writableBook(), buffer, options, report, plan.newEntries);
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
      report.readError = EarlyEndText(name, reading.earlyEnd(), plan.use);
    }
    // Games set up elsewhere or left out by the filters are games all the same; a range may hold
    // none.
    const bool nothingFound = report.games == 0 && report.setupSkipped == 0 && report.filteredResult == 0 &&
                              report.filteredElo == 0 && report.filteredTime == 0 && report.filteredDate == 0;
    if (!more && report.readError.empty() && nothingFound && reading.sawData() && plan.begin == 0 &&
        plan.end == std::numeric_limits<std::int64_t>::max()) {
      report.warning = NoGameText(name, reading.looksBinary());
    }
    // The buffer stays as the reading left it: the merge looks positions up, and whoever needs
    // the records in key order drains them.
    if (plan.part == nullptr) {
      recorder.Finish();
      session.CountChanges(recorder.insertedEntries());
    } else if (!report.cancelled && report.readError.empty()) {
      for (const auto& [path, size] : plan.origin.files) {
        if (report.error.empty()) report.error = ChangedWhileRead(path, size);
      }
      if (report.error.empty()) recorder.FinishIntoPart(*plan.part, plan.origin);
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
    if (!report.warning.empty()) session.frontEnd().ShowMessage(report.warning, Buttons::kOk);
    if (report.bookFull) session.frontEnd().ShowMessage(kFullBookMessage, Buttons::kOk);
  }
  // A reading that stopped early shows where it stopped, one that ran to the end its whole length.
  const bool whole = !report.cancelled && report.readError.empty() && report.error.empty();
  throttle.Report(whole ? length : bytesRecorded, report.games, buffer, true);
  if (report.cancelled) session.frontEnd().Progress("Reading cancelled", 0, 0);
  // New entries may belong to the position on the board.
  if (session.displayUpdatesOn()) session.RefreshMoveList();
  return report;
}

// The file a reading starts from, or null (the message shown) when it cannot be opened.
std::unique_ptr<FileSource> OpenPgnFile(RunContext& session, const std::string& path) {
  if (!FileExists(path)) {
    session.frontEnd().ShowMessage(CannotLoadFileText(path), Buttons::kOk);
    return nullptr;
  }
  auto file = std::make_unique<FileSource>(path);
  if (!file->ok()) {
    session.frontEnd().ShowMessage(CannotLoadText(path + ": " + file->error()), Buttons::kOk);
    return nullptr;
  }
  return file;
}

}  // namespace

PgnReadReport ReadPgnFile(RunContext& session, PgnBuffer& buffer, const std::string& path,
                          const PgnReadOptions& options, const PgnProgress& progress, EarlyEndUse use,
                          std::vector<std::uint64_t>* newEntries) {
  std::unique_ptr<FileSource> file = OpenPgnFile(session, path);
  if (!file) return {};
  return ReadPgnInput(session, buffer, std::move(file), path, options, progress, use, newEntries);
}

PgnReadReport ReadPgnInput(RunContext& session, PgnBuffer& buffer, std::unique_ptr<ByteSource> input,
                           const std::string& name, const PgnReadOptions& options, const PgnProgress& progress,
                           EarlyEndUse use, std::vector<std::uint64_t>* newEntries) {
  Compression format = Compression::kNone;
  const std::unique_ptr<ByteSource> source = Decompressed(std::move(input), &format);
  ReadingPlan plan;
  plan.use = use;
  plan.newEntries = newEntries;
  return ReadSource(session, buffer, *source, format, name, options, progress, plan);
}

PgnReadReport ReadPgnRangeToPart(RunContext& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress) {
  std::unique_ptr<FileSource> file = OpenPgnFile(session, path);
  if (!file) return {};
  const std::int64_t length = file->sourceSize();
  Compression format = Compression::kNone;
  std::unique_ptr<ByteSource> source = Decompressed(std::move(file), &format);
  if (range.begin > length) {
    PgnReadReport refused;
    refused.loaded = true;
    refused.error = path + ": the range starts at byte " + std::to_string(range.begin) +
                    ", past the end of the file (" + std::to_string(length) + " bytes)";
    return refused;
  }
  PgnBuffer buffer;
  if (memoryLimit > 0) buffer.SetMemoryLimit(memoryLimit);
  ReadingPlan plan;
  plan.part = &part;
  plan.use = EarlyEndUse::kUnused;
  plan.origin.files.emplace(path, length);
  // Which moves an only-existing reading records depends on the book's keys.
  if (options.onlyExistingEntries) plan.origin.book = BookKeysFingerprint(session.book());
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
