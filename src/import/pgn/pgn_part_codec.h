// The records and moves of a part file (and of a reading's runs) as bytes. Items come sorted by
// key, so a key is written as its difference from the one before; the numbers are varints, and a
// record names in a bit mask which of its fields are not zero and writes only those. The same
// Elo expectation sums come back again and again (one game at one Elo difference), so the last
// sum seen at each of 16,384 slots is kept on both sides and a repeat is written as its
// slot. Both sides keep this state over a whole section.
//
// The keys and the other fields go to two streams of their own, so that the compression finds
// the fields' repeats without the keys' random bytes between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_new_moves.h"

namespace vbm {

// The most bytes one record or one move takes, key and fields.
inline constexpr std::size_t kMostRecordCodeBytes = 192;
inline constexpr std::size_t kMostMoveCodeBytes = 32;

// Bytes to be read, [at, end).
struct CodeStream {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  bool done() const { return at == end; }
};

class PartRecordCodec {
 public:
  // `deepSums`: the records carry the evaluations of the deepest search (a deepest-only reading);
  // otherwise those are neither written nor read.
  explicit PartRecordCodec(bool deepSums) : deepSums_(deepSums) {}

  // Writes `r`'s key at `key` and its other fields at `fields`, moving both on (room for
  // kMostRecordCodeBytes in all).
  void Encode(const PgnPositionRecord& r, std::uint8_t*& key, std::uint8_t*& fields);
  // Reads one record, moving both streams on; false when their bytes are not one.
  bool Decode(CodeStream& keys, CodeStream& fields, PgnPositionRecord& r);

 private:
  static constexpr std::size_t kSlots = 16384;
  static std::size_t SlotOf(const ScoreSum& s);

  bool deepSums_;
  std::uint64_t lastKey_ = 0;
  std::array<ScoreSum, kSlots> recentScores_{};
};

class PartMoveCodec {
 public:
  void Encode(const PgnNewMove& m, std::uint8_t*& key, std::uint8_t*& fields);
  bool Decode(CodeStream& keys, CodeStream& fields, PgnNewMove& m);

 private:
  std::uint64_t lastKey_ = 0;
};

}  // namespace vbm
