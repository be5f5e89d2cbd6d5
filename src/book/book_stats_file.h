// BOOK.stats: the game statistics of a book, in a file beside it.
//
//   offset  size
//   0       8     magic "VBMSTAT" and 0x1A
//   8       4     format version (1)
//   12      4     0
//   16      8     number of positions N
//   24      8     fingerprint of the book the statistics were saved with (BookFingerprint)
//   32      8     length B of the body
//   40      8     checksum of the body
//   48      8     checksum of bytes 0-47
//   56      B     the positions in ascending key order, each as unsigned LEB128 numbers:
//                 the key's distance from the key before (from 0 for the first), games; for one
//                 game a byte of its result (0 white won, 1 draw, 2 black won, 3 unknown) + 4 when
//                 the mover's Elo is known, else white wins, draws, black wins and Elo count;
//                 the Elo sum when the count is above 0; the latest year as 0 for none, else
//                 1 + the zig-zag code of year - 2000.
//
// A position of a single game takes about 12 bytes, most of them the key's distance.
// Numbers in the header are little-endian. The file is written under a temporary name and
// renamed, after the book itself, so a statistics file is never newer than its book; one whose
// fingerprint is not the book's (another book's, or one whose save failed after the book's) is
// refused when the book opens, as is one of another version or a damaged one.
//
// Opening reads and checks the header at once; the body is read, summed and checked on a worker
// thread while the book itself is read (StatsFileReading), and kept in memory as it is on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "book/book_stats.h"
#include "book/book_store.h"

namespace vbm {

inline constexpr std::uint32_t kStatsFormatVersion = 1;

// Where the statistics of the book at `bookPath` live.
std::string StatsPathOf(const std::string& bookPath);

// A 64-bit checksum of the book's records as the file holds them.
std::uint64_t BookFingerprint(const Book& book);

enum class StatsLoadResult { kNoFile, kLoaded, kRefused };

// Reads the statistics at `path` for a book with `fingerprint`. kRefused with a message naming
// the file and the reason in `error`; `stats` is then empty. The steps of StatsFileReading, one
// after the other.
StatsLoadResult LoadStatsFile(const std::string& path, std::uint64_t fingerprint, BookStats& stats, std::string& error);

// A statistics file being read in steps, so that its body is read and checked beside the book:
// Open (the header, at once; the body's check begins on a worker thread), MatchBook once the
// book is read (the fingerprint), Finish when the statistics are needed (waits for the body).
// Each refusal names the file and the reason in `error`, the same reason LoadStatsFile gives.
class StatsFileReading {
 public:
  StatsFileReading() = default;
  StatsFileReading(StatsFileReading&& other) noexcept = default;
  StatsFileReading& operator=(StatsFileReading&& other) noexcept;
  // A check still running is stopped and waited for.
  ~StatsFileReading() { Cancel(); }

  // kNoFile, kRefused, or kLoaded when the header is sound and the body's check has begun.
  StatsLoadResult Open(const std::string& path, std::string& error);
  // kLoaded while the body's check goes on, or kRefused when the file is not of the book with
  // `fingerprint` (the body's check is waited for: a damaged file is named as damaged).
  StatsLoadResult MatchBook(std::uint64_t fingerprint, std::string& error);
  // Whether a body's check was begun and its outcome not yet taken.
  bool pending() const { return outcome_.valid(); }
  // Waits for the body's check: kLoaded with the statistics in `stats`, or kRefused.
  StatsLoadResult Finish(BookStats& stats, std::string& error);

  struct Outcome {
    // kBody: the body could not be read whole or its checksum is wrong; the file's identity is
    // only judged after those. kPositions: its positions are not sound.
    enum class Fault { kNone, kBody, kPositions } fault = Fault::kNone;
    std::string reason;
    std::shared_ptr<const EncodedStats> stats;
  };

 private:
  void Cancel();
  StatsLoadResult Refuse(const std::string& reason, std::string& error);

  std::string path_;
  std::uint64_t fingerprint_ = 0;  // the header's
  std::shared_ptr<std::atomic<bool>> stop_;
  std::future<Outcome> outcome_;
};

// Writes `stats` to `path` through a temporary file beside it that is synced and renamed over the
// old one. Empty statistics remove the file instead. False with `error` when that failed; the old
// file is then left as it was.
bool SaveStatsFile(const std::string& path, const BookStats& stats, std::uint64_t fingerprint, std::string& error);

// The bytes of a statistics file (header and body), as SaveStatsFile writes them.
std::string EncodeStats(const BookStats& stats, std::uint64_t fingerprint);

}  // namespace vbm
