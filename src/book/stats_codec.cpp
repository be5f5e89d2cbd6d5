/*
 * Encodes one position of a statistics body as a run of variable-length numbers, decodes it with
 * checks, and sums a body with a four-lane checksum. Keys are stored as the distance from the
 * previous key, so the encoder and decoder must walk positions in ascending key order, carrying
 * the key from one call to the next. A one-game position shrinks to a single shape byte. The
 * decoder reports whether the bytes it read are the ones the encoder would write, so a caller
 * knows when a save must re-encode. PeekKeyDistance reads a position's leading distance without
 * moving the caller's pointer.
 */
#include "book/stats_codec.h"

#include <cstring>

namespace vbm {

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMost32 = 0xFFFFFFFFu;
constexpr int kYearBase = 2000;

// Seven bits per byte, low bits first, with the high bit set on every byte but the last; 300
// becomes AC 02.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads a number of at most 10 bytes; false at the end of the body or for an over-long one.
// `canonical` is cleared for a number PutVarint would write otherwise.
inline bool GetVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& v, bool& canonical) {
  // The common one-byte number skips the loop.
  if (p != end && *p < 0x80) {
    v = *p++;
    return true;
  }
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const std::uint8_t byte = *p++;
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      // A closing zero byte after earlier bytes means a shorter form existed (80 00 for 0). At
      // shift 63 only bit 0 of the byte still fits in 64 bits.
      if (byte == 0 || (shift == 63 && byte > 1)) canonical = false;
      return true;
    }
  }
  // Ten bytes that all carry the continue bit are too long for 64 bits.
  return false;
}

// Code 0 means no year; other years are zigzagged around 2000 so that nearby years stay one byte:
// 2000 gives 1, 2001 gives 3, 1999 gives 2.
std::uint64_t YearCode(std::uint16_t year) {
  if (year == 0) return 0;
  const std::int64_t d = std::int64_t{year} - kYearBase;
  return 1 + (d >= 0 ? static_cast<std::uint64_t>(2 * d) : static_cast<std::uint64_t>(-2 * d - 1));
}

bool YearOfCode(std::uint64_t code, std::uint16_t& year) {
  if (code == 0) {
    year = 0;
    return true;
  }
  const std::uint64_t z = code - 1;
  // The inverse of YearCode: code 2 gives z 1, which is odd, so d is -1 and the year is 1999.
  // Results outside 1..65535 are rejected.
  const std::int64_t d = (z & 1) != 0 ? -static_cast<std::int64_t>((z + 1) / 2) : static_cast<std::int64_t>(z / 2);
  const std::int64_t y = kYearBase + d;
  if (y < 1 || y > 65535) return false;
  year = static_cast<std::uint16_t>(y);
  return true;
}

// The single-game byte: the result and whether the mover's Elo is known.
int SingleShape(const PositionEvidence& e) {
  // Only one game with at most one result and at most one Elo fits the byte. Result 3 stands for
  // no result, and 4 is added when the Elo is known, so a white win with Elo gives 4.
  if (e.games != 1 || e.eloCount > 1 || e.whiteWins + e.draws + e.blackWins > 1) return -1;
  const int result = e.whiteWins == 1 ? 0 : e.draws == 1 ? 1 : e.blackWins == 1 ? 2 : 3;
  return result + (e.eloCount == 1 ? 4 : 0);
}

}  // namespace

// The field order here is the order DecodePosition reads; eloSum is written only when eloCount is
// non-zero.
void EncodePosition(std::string& out, std::uint64_t keyBefore, std::uint64_t key, const PositionEvidence& e) {
  PutVarint(out, key - keyBefore);
  PutVarint(out, e.games);
  const int shape = SingleShape(e);
  if (shape >= 0) {
    out.push_back(static_cast<char>(shape));
  } else {
    PutVarint(out, e.whiteWins);
    PutVarint(out, e.draws);
    PutVarint(out, e.blackWins);
    PutVarint(out, e.eloCount);
  }
  if (e.eloCount > 0) PutVarint(out, e.eloSum);
  PutVarint(out, YearCode(e.latestYear));
}

PositionFault DecodePosition(const std::uint8_t*& at, const std::uint8_t* end, bool first, std::uint64_t& key,
                             PositionEvidence& e, bool& canonical) {
  std::uint64_t distance = 0, games = 0, w = 0, d = 0, b = 0, eloCount = 0, eloSum = 0, yearCode = 0;
  // A zero distance after the first position would repeat a key, and a distance above ~key would
  // carry key past 2^64 - 1.
  if (!GetVarint(at, end, distance, canonical) || (!first && distance == 0) || distance > ~key) {
    return PositionFault::kOutOfOrder;
  }
  key += distance;
  if (!GetVarint(at, end, games, canonical)) return PositionFault::kEndsInside;
  // With one game the shape byte stands for the three result counts and eloCount; result 3 sets
  // none of them.
  if (games == 1) {
    if (at == end || *at > 7) return PositionFault::kResultDamaged;
    const std::uint8_t shape = *at++;
    const int result = shape & 3;
    w = result == 0;
    d = result == 1;
    b = result == 2;
    eloCount = shape >> 2;
  } else if (!GetVarint(at, end, w, canonical) || !GetVarint(at, end, d, canonical) ||
             !GetVarint(at, end, b, canonical) || !GetVarint(at, end, eloCount, canonical)) {
    return PositionFault::kEndsInside;
  }
  if (eloCount > 0 && !GetVarint(at, end, eloSum, canonical)) return PositionFault::kEndsInside;
  if (!GetVarint(at, end, yearCode, canonical)) return PositionFault::kEndsInside;
  std::uint16_t year = 0;
  // The 64-bit values are checked before being cut to the 32-bit fields.
  if (games > kMost32 || w + d + b > games || eloCount > games || !YearOfCode(yearCode, year)) {
    return PositionFault::kCountsDamaged;
  }
  // Counts whose sum wrapped round are kept cut to 32 bits, as they always were; written again
  // they take other bytes.
  if (w > kMost32 || d > kMost32 || b > kMost32) canonical = false;
  e.games = static_cast<std::uint32_t>(games);
  e.whiteWins = static_cast<std::uint32_t>(w);
  e.draws = static_cast<std::uint32_t>(d);
  e.blackWins = static_cast<std::uint32_t>(b);
  e.eloCount = static_cast<std::uint32_t>(eloCount);
  e.eloSum = eloSum;
  e.latestYear = year;
  return PositionFault::kNone;
}

// `at` is taken by value, so the caller's position does not move, and the canonical flag is not
// passed back.
bool PeekKeyDistance(const std::uint8_t* at, const std::uint8_t* end, std::uint64_t& distance) {
  bool canonical = true;
  return GetVarint(at, end, distance, canonical);
}

// Each 32-byte block gives one 8-byte word to each lane; memcpy reads the words whatever their
// alignment.
void Checksum::AddBlocks(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i + 32 <= count; i += 32) {
    for (int l = 0; l < 4; ++l) {
      std::uint64_t w;
      std::memcpy(&w, bytes + i + 8 * l, 8);
      lane_[l] = (lane_[l] ^ w) * kMul;
      lane_[l] ^= lane_[l] >> 31;
    }
  }
  // Only whole blocks are counted, matching what the loop consumed.
  blockBytes_ += count / 32 * 32;
}

std::uint64_t Checksum::Finish(const std::uint8_t* tail, std::size_t tailCount) const {
  // Seeding with the total length makes bodies of different lengths start apart before lanes and
  // tail are mixed in.
  std::uint64_t h = blockBytes_ + tailCount;
  for (int l = 0; l < 4; ++l) h = ((h ^ lane_[l]) * kMul) ^ (h >> 29);
  for (std::size_t i = 0; i < tailCount; ++i) h = ((h ^ tail[i]) * kMul) ^ (h >> 29);
  return h ^ (h >> 32);
}

std::uint64_t Checksum::Of(const std::uint8_t* bytes, std::size_t count) {
  Checksum sum;
  // 70 bytes, for instance, give 64 block bytes and a 6-byte tail.
  const std::size_t blocks = count / 32 * 32;
  sum.AddBlocks(bytes, blocks);
  return sum.Finish(bytes + blocks, count - blocks);
}

}  // namespace vbm
