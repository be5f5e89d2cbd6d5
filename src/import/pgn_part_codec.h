// The records and moves of a part file (and of a reading's runs) as bytes. Items come sorted by
// key, so a key is written as its difference from the one before; the numbers are varints, and a
// record names in a bit mask which of its fields are not zero and writes only those. The same
// Elo expectation sums come back again and again (one game at one Elo difference), so the last
// sum seen at each of a few thousand slots is kept on both sides and a repeat is written as its
// slot. Both sides keep this state over a whole section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "import/pgn_buffer.h"
#include "import/pgn_new_moves.h"

namespace vbm {

// The most bytes one record or one move takes.
inline constexpr std::size_t kMostRecordCodeBytes = 192;
inline constexpr std::size_t kMostMoveCodeBytes = 32;

class PartRecordCodec {
 public:
  // `deepSums`: the records carry the evaluations of the deepest search (a deepest-only reading);
  // otherwise those are neither written nor read.
  explicit PartRecordCodec(bool deepSums) : deepSums_(deepSums) {}

  // Writes `r` at `out` (room for kMostRecordCodeBytes); the bytes written.
  std::size_t Encode(const PgnPositionRecord& r, std::uint8_t* out);
  // Reads one record from [in, end); the bytes taken, 0 when they are not one.
  std::size_t Decode(const std::uint8_t* in, const std::uint8_t* end, PgnPositionRecord& r);

 private:
  static constexpr std::size_t kSlots = 4096;
  static std::size_t SlotOf(const ScoreSum& s);

  bool deepSums_;
  std::uint64_t lastKey_ = 0;
  std::array<ScoreSum, kSlots> recentScores_{};
};

class PartMoveCodec {
 public:
  std::size_t Encode(const PgnNewMove& m, std::uint8_t* out);
  std::size_t Decode(const std::uint8_t* in, const std::uint8_t* end, PgnNewMove& m);

 private:
  std::uint64_t lastKey_ = 0;
};

}  // namespace vbm
