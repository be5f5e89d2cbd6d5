/*
 * Reads and writes a book's statistics file. Open checks the header on the calling thread, then
 * hands the open descriptor, the body's length, count and checksum and a shared stop flag to
 * CheckBody through std::async. MatchBook compares fingerprints and waits for that check only when
 * they differ; Finish waits for it and wraps the checked body in BookStats. EncodeStats copies a
 * canonical body or encodes the positions through a Cursor, then fills in the header.
 * SaveStatsFile deletes the file for empty statistics and otherwise writes the encoded bytes
 * atomically under a temporary name.
 */
#include "book/book_stats_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "book/book_file.h"
#include "book/stats_codec.h"
#include "platform/atomic_file.h"
#include "platform/little_endian.h"

namespace vbm {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'B', 'M', 'S', 'T', 'A', 'T', 0x1A};
// 8 bytes of magic, two 4-byte fields and five 8-byte fields: 8 + 8 + 40 = 56.
constexpr std::size_t kHeaderBytes = 56;
// The body is read in pieces of whole checksum blocks, each summed while it is in the cache.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

std::string Reason(int err) { return std::strerror(err); }

// Reads up to `count` bytes at `offset`; the bytes read, or -1 with errno.
ssize_t ReadAt(int fd, std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  // Short reads are continued and EINTR is retried, so fewer than `count` bytes come back only
  // when the file ends first.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Move-only: a moved-from object holds -1, so each descriptor is closed exactly once, by its last
// owner.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(OwnedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd& operator=(OwnedFd&&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

using Outcome = StatsFileReading::Outcome;

Outcome Fail(Outcome::Fault fault, std::string reason) {
  Outcome out;
  out.fault = fault;
  out.reason = std::move(reason);
  return out;
}

const char* FaultReason(PositionFault fault) {
  switch (fault) {
    case PositionFault::kOutOfOrder: return "its positions are out of order";
    case PositionFault::kResultDamaged: return "a position's result is damaged";
    case PositionFault::kCountsDamaged: return "a position's counts are damaged";
    // Any other fault is treated as the body ending partway through a position.
    default: return "it ends inside a position";
  }
}

// The worker's part: the body read whole and summed, then every position decoded once, to check
// it and to note every kSampleEvery-th one's place.
Outcome CheckBody(const OwnedFd& file, std::uint64_t bodyBytes, std::uint64_t count, std::uint64_t checksum,
                  const std::atomic<bool>& stop) {
  using Fault = Outcome::Fault;
  auto stats = std::make_shared<EncodedStats>();
  try {
    // The memory is left uninitialised because every byte is read over; a failed allocation is
    // reported with the ENOMEM message.
    stats->body = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bodyBytes));
  } catch (const std::bad_alloc&) {
    return Fail(Fault::kBody, Reason(ENOMEM));
  }
  std::uint8_t* body = stats->body.get();
  stats->bodyBytes = static_cast<std::size_t>(bodyBytes);
  Checksum sum;
  for (std::uint64_t done = 0; done < bodyBytes;) {
    // Checked before each piece, so Cancel waits for at most one 1 MiB read. The empty reason is
    // never shown, because Cancel throws the outcome away.
    if (stop.load(std::memory_order_relaxed)) return Fail(Fault::kBody, "");
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, bodyBytes - done));
    const ssize_t got = ReadAt(file.fd, body + done, piece, kHeaderBytes + done);
    if (got < 0) return Fail(Fault::kBody, Reason(errno));
    if (static_cast<std::size_t>(got) < piece) return Fail(Fault::kBody, "it is cut short or has bytes past its end");
    // Only whole 32-byte blocks are summed here. kReadPiece is a multiple of 32, so only the last
    // piece can leave a remainder, and Finish sums it. Example: 1,048,600 bytes gives a whole
    // first piece and a 24-byte second piece with no blocks, and those 24 bytes become `tail`.
    sum.AddBlocks(body + done, piece / 32 * 32);
    done += piece;
  }
  std::uint8_t extra = 0;
  // Any byte after the body refuses the file, even if the file grew after Open took its length.
  const ssize_t past = ReadAt(file.fd, &extra, 1, kHeaderBytes + bodyBytes);
  if (past < 0) return Fail(Fault::kBody, Reason(errno));
  if (past > 0) return Fail(Fault::kBody, "it is cut short or has bytes past its end");
  const std::size_t tail = static_cast<std::size_t>(bodyBytes % 32);
  if (sum.Finish(body + bodyBytes - tail, tail) != checksum) return Fail(Fault::kBody, "its checksum is wrong");

  // Every position takes at least 4 bytes, which bounds what a forged count can make us reserve.
  if (count > bodyBytes / 4) return Fail(Fault::kPositions, "its number of positions does not match its length");
  stats->count = static_cast<std::size_t>(count);
  // One sample per 32 positions, counting the first: 100 positions give samples at 0, 32, 64 and
  // 96.
  stats->samples.reserve(static_cast<std::size_t>(count / EncodedStats::kSampleEvery + 1));
  const std::uint8_t* at = body;
  const std::uint8_t* end = body + bodyBytes;
  std::uint64_t key = 0;
  bool canonical = true;
  PositionEvidence e;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* begin = at;
    // Each position's key is carried forward from the one before, because the body stores
    // distances between keys. The first position starts from 0.
    if (const PositionFault fault = DecodePosition(at, end, i == 0, key, e, canonical); fault != PositionFault::kNone) {
      return Fail(Fault::kPositions, FaultReason(fault));
    }
    if (i % EncodedStats::kSampleEvery == 0) {
      // The sample holds the decoded key together with the offset where that position begins, so a
      // lookup can start decoding there.
      stats->samples.push_back({key, static_cast<std::size_t>(begin - body)});
      // Only tested on sampled positions: every multiple of 2^20 is also a multiple of 32.
      if (i % (1u << 20) == 0 && stop.load(std::memory_order_relaxed)) return Fail(Fault::kBody, "");
    }
  }
  // All `count` positions decoded cleanly, but unread bytes remain.
  if (at != end) return Fail(Fault::kPositions, "it has bytes past its last position");
  stats->canonical = canonical;
  Outcome out;
  out.stats = std::move(stats);
  return out;
}

}  // namespace

std::string StatsPathOf(const std::string& bookPath) { return bookPath + ".stats"; }

std::uint64_t BookFingerprint(const Book& book) {
  return Checksum::Of(reinterpret_cast<const std::uint8_t*>(book.data()),
                      static_cast<std::size_t>(book.entryCount()) * sizeof(BookEntry));
}

std::string EncodeStats(const BookStats& stats, std::uint64_t fingerprint) {
  std::string out(kHeaderBytes, '\0');
  const EncodedStats* read = stats.encoded();
  if (read != nullptr && read->canonical) {
    // Statistics as a file held them: the body is what encoding them again would give.
    out.append(reinterpret_cast<const char*>(read->body.get()), read->bodyBytes);
  } else {
    // About 12 bytes per position, the single-game size given in the format description.
    out.reserve(kHeaderBytes + 12 * stats.size());
    // Starts at 0 so the first key is written as its distance from 0.
    std::uint64_t last = 0;
    BookStats::Cursor cursor(stats);
    for (BookStats::Item item; cursor.Next(item);) {
      EncodePosition(out, last, item.first, item.second);
      last = item.first;
    }
  }
  // The header is filled in last, because it needs the count, the body's length and the body's
  // checksum.
  auto* header = reinterpret_cast<std::uint8_t*>(out.data());
  std::memcpy(header, kMagic.data(), kMagic.size());
  PutU32(header + 8, kStatsFormatVersion);
  PutU32(header + 12, 0);
  PutU64(header + 16, stats.size());
  PutU64(header + 24, fingerprint);
  const std::size_t bodyBytes = out.size() - kHeaderBytes;
  PutU64(header + 32, bodyBytes);
  PutU64(header + 40, Checksum::Of(header + kHeaderBytes, bodyBytes));
  // This checksum covers bytes 0-47, which include the body's checksum, so damage to either field
  // is caught.
  PutU64(header + 48, Checksum::Of(header, 48));
  return out;
}

StatsFileReading& StatsFileReading::operator=(StatsFileReading&& other) noexcept {
  if (this != &other) {
    // This object's own check is stopped and awaited before the other object's future replaces it.
    Cancel();
    path_ = std::move(other.path_);
    fingerprint_ = other.fingerprint_;
    stop_ = std::move(other.stop_);
    outcome_ = std::move(other.outcome_);
  }
  return *this;
}

void StatsFileReading::Cancel() {
  // No check was started, or its outcome has already been taken.
  if (!outcome_.valid()) return;
  stop_->store(true, std::memory_order_relaxed);
  // The outcome is waited for and discarded, so the worker has finished with its descriptor and
  // stop flag before this returns.
  outcome_.wait();
  outcome_ = {};
}

StatsLoadResult StatsFileReading::Refuse(const std::string& reason, std::string& error) {
  error = "The statistics file " + path_ + " was not loaded: " + reason + ". The book opens without statistics.";
  return StatsLoadResult::kRefused;
}

StatsLoadResult StatsFileReading::Open(const std::string& path, std::string& error) {
  Cancel();
  path_ = path;
  std::error_code ec;
  // An error while testing whether the file exists is also reported as kNoFile.
  if (!std::filesystem::exists(path, ec)) return StatsLoadResult::kNoFile;
  OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return Refuse(Reason(errno), error);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return Refuse(Reason(errno), error);
  std::array<std::uint8_t, kHeaderBytes> header{};
  const ssize_t got = ReadAt(file.fd, header.data(), header.size(), 0);
  if (got < 0) return Refuse(Reason(errno), error);
  const std::uint8_t* p = header.data();
  // A file shorter than the header is refused as not a statistics file.
  if (static_cast<std::size_t>(got) < kHeaderBytes || std::memcmp(p, kMagic.data(), kMagic.size()) != 0) {
    return Refuse("it is not a statistics file", error);
  }
  // The version first: another version's header need not be laid out as this one's.
  const std::uint32_t version = GetU32(p + 8);
  if (version != kStatsFormatVersion) {
    return Refuse("it is of format version " + std::to_string(version) + "; this program reads version " +
                      std::to_string(kStatsFormatVersion),
                  error);
  }
  if (GetU64(p + 48) != Checksum::Of(p, 48)) return Refuse("its header is damaged", error);
  const std::uint64_t bodyBytes = GetU64(p + 32);
  // The file must be exactly the header plus B bytes: a body of 1,000 bytes needs a 1,056-byte
  // file.
  if (static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) - kHeaderBytes != bodyBytes) {
    return Refuse("it is cut short or has bytes past its end", error);
  }
  fingerprint_ = GetU64(p + 24);
  const std::uint64_t count = GetU64(p + 16);
  const std::uint64_t checksum = GetU64(p + 40);
  // A fresh flag for each Open, shared with the worker so that Cancel can reach it even after this
  // object has been moved.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // A worker when one can be started, else the check runs when its outcome is asked for.
  outcome_ = std::async(std::launch::async | std::launch::deferred,
                        [file = std::move(file), bodyBytes, count, checksum, stop = stop_] {
                          // The lambda owns the descriptor, which stays open while the check runs
                          // and is closed when the task is destroyed.
                          return CheckBody(file, bodyBytes, count, checksum, *stop);
                        });
  return StatsLoadResult::kLoaded;
}

StatsLoadResult StatsFileReading::MatchBook(std::uint64_t fingerprint, std::string& error) {
  // A match returns without waiting, so the body's check can keep running until Finish.
  if (fingerprint == fingerprint_) return StatsLoadResult::kLoaded;
  // A body that cannot be read or whose checksum is wrong is named so before its identity.
  const Outcome out = outcome_.get();
  // A kPositions fault is not reported here; such a file is named as belonging to another book.
  if (out.fault == Outcome::Fault::kBody) return Refuse(out.reason, error);
  return Refuse("it belongs to another book, or to another state of this one", error);
}

StatsLoadResult StatsFileReading::Finish(BookStats& stats, std::string& error) {
  // get() consumes the future, so pending() is false afterwards.
  const Outcome out = outcome_.get();
  if (out.fault != Outcome::Fault::kNone) return Refuse(out.reason, error);
  // The BookStats shares the checked EncodedStats rather than copying it.
  stats = BookStats(out.stats);
  return StatsLoadResult::kLoaded;
}

StatsLoadResult LoadStatsFile(const std::string& path, std::uint64_t fingerprint, BookStats& stats,
                              std::string& error) {
  // Cleared first, so every result other than kLoaded leaves `stats` empty.
  stats = BookStats{};
  StatsFileReading reading;
  StatsLoadResult result = reading.Open(path, error);
  // Each step runs only if the one before it loaded; the first refusal's message is what stays in
  // `error`.
  if (result == StatsLoadResult::kLoaded) result = reading.MatchBook(fingerprint, error);
  if (result == StatsLoadResult::kLoaded) result = reading.Finish(stats, error);
  return result;
}

bool SaveStatsFile(const std::string& path, const BookStats& stats, std::uint64_t fingerprint, std::string& error) {
  RemoveStaleSaveFiles(path);
  const auto fail = [&](const std::string& reason) {
    error = "Couldn't save the statistics file: " + path + "\r\n" + reason;
    return false;
  };
  if (stats.empty()) {
    // A file that is already missing counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(Reason(errno));
    return true;
  }
  const std::string bytes = EncodeStats(stats, fingerprint);
  // Shared by every call in the process; together with the pid prefix, this gives each temporary
  // name it hands out a different number. The index WriteFileAtomically passes is ignored.
  static std::atomic<unsigned> counter{0};
  const std::string prefix = path + kSaveTempInfix + std::to_string(::getpid()) + "-";
  const int err =
      WriteFileAtomically(path, bytes, [&](unsigned) { return prefix + std::to_string(counter++) + ".tmp"; });
  if (err != 0) return fail(Reason(err));
  return true;
}

}  // namespace vbm
