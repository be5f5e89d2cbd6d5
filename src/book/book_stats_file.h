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
#pragma once

#include <cstdint>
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
// the file and the reason in `error`; `stats` is then empty.
StatsLoadResult LoadStatsFile(const std::string& path, std::uint64_t fingerprint, BookStats& stats, std::string& error);

// Writes `stats` to `path` through a temporary file beside it that is synced and renamed over the
// old one. Empty statistics remove the file instead. False with `error` when that failed; the old
// file is then left as it was.
bool SaveStatsFile(const std::string& path, const BookStats& stats, std::uint64_t fingerprint, std::string& error);

// The bytes of a statistics file (header and body), as SaveStatsFile writes them.
std::string EncodeStats(const BookStats& stats, std::uint64_t fingerprint);

}  // namespace vbm
