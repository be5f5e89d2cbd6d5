// The positions of a statistics file's body, one at a time, and the checksum the file keeps of
// it. BOOK.stats (book_stats_file.h) lays the positions out; the statistics in memory keep them
// in this form, so both read them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "book/book_stats.h"

namespace vbm {

// Appends the position `key` (after `keyBefore`, 0 for the first) with its statistics.
void EncodePosition(std::string& out, std::uint64_t keyBefore, std::uint64_t key, const PositionEvidence& e);

enum class PositionFault { kNone, kOutOfOrder, kEndsInside, kResultDamaged, kCountsDamaged };

// Reads the position at `at`: `key` holds the key before it on entry (0 for the first, when
// `first`) and its own after. `canonical` is cleared when EncodePosition would not write these
// bytes for what was read (an over-long number), so a save must encode them again.
PositionFault DecodePosition(const std::uint8_t*& at, const std::uint8_t* end, bool first, std::uint64_t& key,
                             PositionEvidence& e, bool& canonical);

// The key distance that begins the position at `at`; false past the end.
bool PeekKeyDistance(const std::uint8_t* at, const std::uint8_t* end, std::uint64_t& distance);

// Four lanes of multiply-and-fold over 8-byte words, so that a 120 MB body is summed at memory
// speed; the length and the tail bytes are folded in at the end. Fed in pieces of whole 32-byte
// blocks, it sums a file while it is read.
class Checksum {
 public:
  // `count` a multiple of 32.
  void AddBlocks(const std::uint8_t* bytes, std::size_t count);
  // The checksum of everything added and the `tailCount` (< 32) bytes at `tail`.
  std::uint64_t Finish(const std::uint8_t* tail, std::size_t tailCount) const;
  // All in one.
  static std::uint64_t Of(const std::uint8_t* bytes, std::size_t count);

 private:
  std::uint64_t lane_[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
  std::uint64_t blockBytes_ = 0;
};

}  // namespace vbm
