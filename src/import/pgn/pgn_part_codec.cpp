/*
 * Turns part records and new moves into compact byte streams and back. PartRecordCodec writes each
 * record's key as a varint difference from the previous key into one stream. Into a second stream
 * it writes a field mask, then only the nonzero fields. Expectation sums are remembered in a
 * hashed table of recent values, so a repeat costs only its slot number. PartMoveCodec spreads a
 * move over four streams; when its position is among the records' positions given by
 * RecordPositions, it writes a step count and 16 bits instead of the key. Both codecs carry state
 * from item to item, so a decoder must see a section's items in encoding order, starting from a
 * fresh codec.
 */
#include "import/pgn/pgn_part_codec.h"

#include <cstring>
#include <limits>

#include "book/book_entry.h"

namespace vbm {

namespace {

using Wide = __int128;
using UWide = unsigned __int128;

// Which fields of a record follow its mask.
enum : std::uint32_t {
  // Each set bit means one field follows in the fields stream, in the order of these bits, and
  // Encode and Decode both keep that order.
  kEloSum = 1u << 0,
  kEloCount = 1u << 1,
  kYear = 1u << 2,
  kScoreSlot = 1u << 3,  // the expectation sum is the one last seen at the slot that follows
  kScore = 1u << 4,      // ... or follows itself
  // Bits 5 to 8 flag resultCounts[0] to resultCounts[3], which is why the next bit is 9.
  kCount0 = 1u << 5,     // kCount0 << i: games of result i
  kValueCount = 1u << 9,
  kValueSum = 1u << 10,
  kDepth = 1u << 11,
  kDeepCount = 1u << 12,
  kDeepSum = 1u << 13,
  // Decode refuses any mask with a bit above these 14.
  kAllFields = (1u << 14) - 1,
};

// Little-endian base 128: seven bits per byte, with the high bit set on every byte but the last.
// Example: 300 is written 0xAC 0x02, that is 0x2C with the high bit, then 2.
std::uint8_t* PutVarint(std::uint8_t* p, UWide v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}

// Reads a varint of at most `bits` bits; nullptr when the bytes end first or it is longer.
const std::uint8_t* GetVarint(const std::uint8_t* p, const std::uint8_t* end, int bits, UWide& v) {
  v = 0;
  // At most ceil(bits/7) bytes are read, so a 64-bit value takes at most ten bytes.
  for (int shift = 0; shift < bits; shift += 7) {
    if (p == end) return nullptr;
    const std::uint8_t byte = *p++;
    const UWide part = static_cast<UWide>(byte & 0x7F) << shift;
    // Refuses a byte whose bits would fall off the 128-bit value or land at or above bit `bits`;
    // for 64 bits the tenth byte may therefore carry only bit 63.
    if ((part >> shift) != (byte & 0x7F) || (bits < 128 && (part >> bits) != 0)) return nullptr;
    v |= part;
    if ((byte & 0x80) == 0) return p;
  }
  // Every allowed byte had its continuation bit set, so the varint is longer than `bits` allows.
  return nullptr;
}

template <class T>
const std::uint8_t* GetNumber(const std::uint8_t* p, const std::uint8_t* end, T& out) {
  UWide v = 0;
  // digits is the count of value bits (32 for std::uint32_t, 64 for std::uint64_t), so a value too
  // wide for T is refused rather than cut.
  p = GetVarint(p, end, std::numeric_limits<T>::digits, v);
  if (p != nullptr) out = static_cast<T>(v);
  return p;
}

// A 96-bit sum as the count of its low zero bits and the rest, sign folded into bit 0: the
// evaluations are whole centipawns times 2^52 and so end in many zero bits.
template <class Sum>
std::uint8_t* PutSum(std::uint8_t* p, const Sum& s) {
  // Only the first 12 written bytes, read little-endian, are coded: the 96 bits of the sum.
  std::uint8_t bytes[Sum::kBytes];
  s.Write(bytes);
  UWide u = 0;
  for (int b = 11; b >= 0; --b) u = (u << 8) | bytes[b];
  const Wide v = static_cast<Wide>(u << 32) >> 32;  // sign-extended from bit 95
  int zeros = 0;
  while (((v >> zeros) & 1) == 0) ++zeros;  // v is not 0
  const Wide rest = v >> zeros;
  *p++ = static_cast<std::uint8_t>(zeros);
  // Zigzag fold: 0, -1, 1, -2 become 0, 1, 2, 3. Example: 5·2^52 is written as the byte 52 and the
  // varint 10, and -5·2^52 as 52 and 9.
  return PutVarint(p, (static_cast<UWide>(rest) << 1) ^ static_cast<UWide>(rest >> 127));
}

template <class Sum>
const std::uint8_t* GetSum(const std::uint8_t* p, const std::uint8_t* end, Sum& s) {
  // A count of zero bits above 95 cannot belong to a nonzero 96-bit sum.
  if (p == end || *p > 95) return nullptr;
  const int zeros = *p++;
  UWide folded = 0;
  // The folded rest can need at most 96 - zeros bits, so any longer varint is refused.
  p = GetVarint(p, end, 96 - zeros, folded);
  if (p == nullptr) return nullptr;
  // Unfolds the zigzag: even values give non-negative rests and odd ones negative rests, so 9
  // gives -5.
  const Wide rest = static_cast<Wide>(folded >> 1) ^ -static_cast<Wide>(folded & 1);
  // rest holds at most 96 - zeros bits with its sign, so the sum fits 96 bits.
  const UWide u = static_cast<UWide>(rest) << zeros;
  std::uint8_t bytes[Sum::kBytes];
  // Only the low 12 bytes are stored, so the sign-extension bits above bit 95 are dropped.
  for (int b = 0; b < 12; ++b) bytes[b] = static_cast<std::uint8_t>(u >> (8 * b));
  s = Sum::Read(bytes);
  return p;
}

}  // namespace

// An FNV-style hash of the sum's written bytes, with a final xor-shift, taken modulo 16,384.
// Encoder and decoder call the same function, so equal sums land in the same slot on both sides.
std::size_t PartRecordCodec::SlotOf(const ScoreSum& s) {
  std::uint8_t bytes[ScoreSum::kBytes];
  s.Write(bytes);
  std::uint64_t h = 0;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ULL;
  return static_cast<std::size_t>((h ^ (h >> 29)) % kSlots);
}

void PartRecordCodec::Encode(const PgnPositionRecord& r, std::uint8_t*& key, std::uint8_t*& fields) {
  const std::uint64_t number = KeyNumber(r.key.data());
  std::uint32_t mask = 0;
  if (r.eloSum != 0) mask |= kEloSum;
  if (r.eloCount != 0) mask |= kEloCount;
  if (r.latestYear != 0) mask |= kYear;
  std::size_t slot = 0;
  // A zero sum is simply left out of the mask and touches no slot.
  if (!r.expectedScoreSum.isZero()) {
    slot = SlotOf(r.expectedScoreSum);
    // A hit means the decoder's table holds the same sum at this slot. The table is updated either
    // way, as Decode does for a written sum, so both tables stay equal.
    mask |= recentScores_[slot] == r.expectedScoreSum ? kScoreSlot : kScore;
    recentScores_[slot] = r.expectedScoreSum;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (r.resultCounts[i] != 0) mask |= kCount0 << i;
  }
  if (r.valueCount != 0) mask |= kValueCount;
  if (!r.valueSum.isZero()) mask |= kValueSum;
  if (r.searchDepth != 0) mask |= kDepth;
  // Without deepSums_ the deep fields are left out, and Decode refuses any mask that names them.
  if (deepSums_ && r.deep.count != 0) mask |= kDeepCount;
  if (deepSums_ && !r.deep.sum.isZero()) mask |= kDeepSum;

  key = PutVarint(key, number - lastKey_);  // keys rise: the difference is small
  lastKey_ = number;
  // The mask goes first so that the reader knows which fields follow.
  std::uint8_t* p = PutVarint(fields, mask);
  // Zigzag keeps small negative sums short: -3 is written as 5 and 3 as 6.
  if (mask & kEloSum)
    p = PutVarint(p, (static_cast<std::uint64_t>(r.eloSum) << 1) ^ static_cast<std::uint64_t>(r.eloSum >> 63));
  // Counts are written as their 32-bit pattern: a negative count takes five bytes and reads back
  // unchanged through the int32 cast in Decode.
  if (mask & kEloCount) p = PutVarint(p, static_cast<std::uint32_t>(r.eloCount));
  if (mask & kYear) p = PutVarint(p, r.latestYear);
  if (mask & kScoreSlot) p = PutVarint(p, slot);
  if (mask & kScore) p = PutSum(p, r.expectedScoreSum);
  for (std::size_t i = 0; i < 4; ++i) {
    if (mask & (kCount0 << i)) p = PutVarint(p, static_cast<std::uint32_t>(r.resultCounts[i]));
  }
  if (mask & kValueCount) p = PutVarint(p, static_cast<std::uint32_t>(r.valueCount));
  if (mask & kValueSum) p = PutSum(p, r.valueSum);
  // The depth is one raw byte, and Decode reads exactly one byte for it.
  if (mask & kDepth) *p++ = r.searchDepth;
  if (mask & kDeepCount) p = PutVarint(p, static_cast<std::uint32_t>(r.deep.count));
  if (mask & kDeepSum) p = PutSum(p, r.deep.sum);
  fields = p;
}

// keys.at and key change only when a whole varint was read; on false both are left as they were.
bool PartRecordCodec::NextKey(CodeStream& keys, std::uint64_t& key) {
  // GetVarint's rule for 64 bits, in 64-bit steps: every key of a moves' part passes here twice.
  std::uint64_t delta = 0;
  const std::uint8_t* p = keys.at;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == keys.end) return false;
    const std::uint8_t byte = *p++;
    // The tenth byte sits at bit 63 and may add only that bit. If it still has a continuation bit,
    // the loop ends and the key is refused.
    if (shift == 63 && (byte & 0x7E) != 0) return false;
    delta |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      keys.at = p;
      key += delta;
      return true;
    }
  }
  return false;
}

// Works on a copy of the key stream and on a local field pointer, so nothing moves until the mask
// has passed its checks.
bool PartRecordCodec::Decode(CodeStream& keys, CodeStream& fields, PgnPositionRecord& r) {
  // Starts from an all-zero record, so fields absent from the mask stay zero.
  r = PgnPositionRecord{};
  CodeStream keysLeft = keys;
  std::uint64_t key = lastKey_;
  if (!NextKey(keysLeft, key)) return false;
  const std::uint8_t* p = fields.at;
  const std::uint8_t* const end = fields.end;
  std::uint32_t mask = 0;
  if ((p = GetNumber(p, end, mask)) == nullptr) return false;
  // A mask with unknown bits, with both forms of the score, or with deep fields in a codec without
  // them is not one that Encode writes.
  if ((mask & ~kAllFields) != 0 || ((mask & kScoreSlot) && (mask & kScore)) ||
      (!deepSums_ && (mask & (kDeepCount | kDeepSum)) != 0)) {
    return false;
  }
  // Only from here on do the key stream and lastKey_ move forward.
  keys = keysLeft;
  lastKey_ = key;
  r.key = EntryKeyOfNumber(lastKey_);
  std::uint64_t eloSum = 0;
  std::uint32_t u32 = 0;
  const auto number = [&](std::uint32_t bit, auto& field) {
    // After any failed read p stays nullptr and every later step is skipped; the check at the end
    // reports the failure.
    if (p != nullptr && (mask & bit)) p = GetNumber(p, end, field);
  };
  number(kEloSum, eloSum);
  // Inverse of the encoder's zigzag: ~(x & 1) + 1 is either 0 or all ones, so 5 gives -3 and 6
  // gives 3.
  r.eloSum = static_cast<std::int64_t>((eloSum >> 1) ^ (~(eloSum & 1) + 1));
  if (p != nullptr && (mask & kEloCount) && (p = GetNumber(p, end, u32)) != nullptr)
    r.eloCount = static_cast<std::int32_t>(u32);
  number(kYear, r.latestYear);
  if (p != nullptr && (mask & kScoreSlot)) {
    std::size_t slot = 0;
    p = GetNumber(p, end, slot);
    // A slot never filled on this side cannot be the target of a repeat that the encoder wrote.
    if (p == nullptr || slot >= kSlots || recentScores_[slot].isZero()) return false;
    r.expectedScoreSum = recentScores_[slot];
  }
  if (p != nullptr && (mask & kScore)) {
    p = GetSum(p, end, r.expectedScoreSum);
    // Stores the sum where the encoder stored it, so later slot references resolve to the same
    // value.
    if (p != nullptr) recentScores_[SlotOf(r.expectedScoreSum)] = r.expectedScoreSum;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (p != nullptr && (mask & (kCount0 << i)) && (p = GetNumber(p, end, u32)) != nullptr) {
      r.resultCounts[i] = static_cast<std::int32_t>(u32);
    }
  }
  if (p != nullptr && (mask & kValueCount) && (p = GetNumber(p, end, u32)) != nullptr)
    r.valueCount = static_cast<std::int32_t>(u32);
  if (p != nullptr && (mask & kValueSum)) p = GetSum(p, end, r.valueSum);
  if (p != nullptr && (mask & kDepth)) {
    // The depth byte is read without GetNumber, so the end of the stream is checked here.
    if (p == end) return false;
    r.searchDepth = *p++;
  }
  if (p != nullptr && (mask & kDeepCount) && (p = GetNumber(p, end, u32)) != nullptr)
    r.deep.count = static_cast<std::int32_t>(u32);
  if (p != nullptr && (mask & kDeepSum)) p = GetSum(p, end, r.deep.sum);
  if (p == nullptr) return false;
  fields.at = p;
  return true;
}

void PartMoveCodec::Encode(const PgnNewMove& m, RecordPositions& positions,
                           std::array<std::uint8_t*, kMoveStreams>& out) {
  // The top 48 bits of the key are its position and the low 16 bits are the move.
  const std::uint64_t position = m.key >> 16;
  std::uint64_t steps = 0;
  std::uint64_t next = 0;
  // Moves arrive in key order and the records' positions rise, so every position below this move's
  // position can be passed for good.
  while (positions.Peek(next) && next < position) {
    positions.Step();
    ++steps;
  }
  if (positions.Peek(next) && next == position) {
    // Steps are written plus one so that 0 can mean that the whole key follows. Example: with
    // positions 10, 12 and 15 ahead and a move at 15, two steps are taken and 3 is written. The
    // next move at 15 needs no step and is written as 1.
    out[kMoveSteps] = PutVarint(out[kMoveSteps], UWide{steps} + 1);
    *out[kMoveBits]++ = static_cast<std::uint8_t>(m.key >> 8);
    *out[kMoveBits]++ = static_cast<std::uint8_t>(m.key);
  } else {
    // No record of its position (the first position, or records written elsewhere): the reader
    // steps over the positions below its key as well.
    *out[kMoveSteps]++ = 0;
    out[kMoveKeys] = PutVarint(out[kMoveKeys], m.key - lastKey_);
  }
  // Set in both branches, so a whole key's difference is always taken from the previous move,
  // whichever form that move used.
  lastKey_ = m.key;
  out[kMoveFields] = PutVarint(out[kMoveFields], m.games);
  out[kMoveFields] = PutVarint(out[kMoveFields], m.ply);
}

bool PartMoveCodec::Decode(std::array<CodeStream, kMoveStreams>& in, RecordPositions& positions, PgnNewMove& m) {
  std::uint64_t steps = 0;
  // Reads the step count first. 0 means the key is in kMoveKeys; n means n - 1 positions are
  // passed and the key's position is the next one.
  const std::uint8_t* p = GetNumber(in[kMoveSteps].at, in[kMoveSteps].end, steps);
  if (p == nullptr) return false;
  in[kMoveSteps].at = p;
  std::uint64_t key = 0;
  if (steps == 0) {
    std::uint64_t delta = 0;
    if ((p = GetNumber(in[kMoveKeys].at, in[kMoveKeys].end, delta)) == nullptr) return false;
    in[kMoveKeys].at = p;
    key = lastKey_ + delta;
    // Passes the same positions that Encode passed before it wrote a whole key, keeping both sides
    // in step.
    std::uint64_t next = 0;
    while (positions.Peek(next) && next < (key >> 16)) positions.Step();
  } else {
    std::uint64_t position = 0;
    // Each Peek loads the next position if needed, so a missing position fails here.
    for (std::uint64_t i = 1; i < steps; ++i) {
      if (!positions.Peek(position)) return false;
      positions.Step();
    }
    if (!positions.Peek(position) || in[kMoveBits].end - in[kMoveBits].at < 2) return false;
    // The two move bytes were written high byte first.
    key = (position << 16) | (std::uint64_t{in[kMoveBits].at[0]} << 8) | in[kMoveBits].at[1];
    in[kMoveBits].at += 2;
  }
  if ((p = GetNumber(in[kMoveFields].at, in[kMoveFields].end, m.games)) == nullptr ||
      (p = GetNumber(p, in[kMoveFields].end, m.ply)) == nullptr) {
    return false;
  }
  in[kMoveFields].at = p;
  lastKey_ = key;
  m.key = key;
  return true;
}

}  // namespace vbm
