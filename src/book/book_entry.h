// The 12-byte book record, laid out exactly as in the book file:
// bytes 0-5 position key, 6-7 move key, 8-9 value (signed, little-endian), 10 flags, 11 weight.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "chess/hash.h"

namespace vbm {

static_assert(std::endian::native == std::endian::little, "book records are read and written as little-endian memory");

inline constexpr std::int16_t kNoValue = -32768;

// Flag bits; bits 5-7 hold the comment code (flags / 32).
inline constexpr std::uint8_t kFlagPriority = 1;
inline constexpr std::uint8_t kFlagTournamentPriority = 2;
inline constexpr std::uint8_t kFlagNever = 4;
inline constexpr std::uint8_t kFlagTournamentNever = 8;
inline constexpr std::uint8_t kFlagFlag = 16;
inline constexpr std::uint8_t kPriorityFlags = kFlagPriority | kFlagTournamentPriority;
inline constexpr std::uint8_t kNeverFlags = kFlagNever | kFlagTournamentNever;

// The comment marks by comment code (flags / 32); code 0 has none.
inline constexpr std::array<std::string_view, 8> kCommentMarks = {"", "!", "!!", "?", "??", "!?", "?!", "*"};

// The comment code of a mark: 1 ("!") .. 7 ("*"), or 0 for anything else.
inline int CommentCodeOfMark(std::string_view mark) {
  for (int code = 1; code < static_cast<int>(kCommentMarks.size()); ++code) {
    if (mark == kCommentMarks[code]) return code;
  }
  return 0;
}

using EntryKey = std::array<std::uint8_t, 8>;

struct BookEntry {
  std::uint8_t key[8];  // 6 position-hash bytes, then 2 move-hash bytes
  std::int16_t value;   // stored with the opposite sign of what the user sees; -32768 = none
  std::uint8_t flags;
  std::uint8_t weight;

  EntryKey Key() const {
    EntryKey k;
    std::memcpy(k.data(), key, 8);
    return k;
  }
};
static_assert(sizeof(BookEntry) == 12, "a book record is 12 bytes");

// The sort key as a number: the 8 key bytes read big-endian, so that numeric order equals the
// byte-by-byte unsigned order of the keys.
inline std::uint64_t KeyNumber(const std::uint8_t* key) {
  std::uint64_t v;
  std::memcpy(&v, key, 8);
  return __builtin_bswap64(v);
}
inline std::uint64_t KeyNumber(const BookEntry& e) { return KeyNumber(e.key); }
inline std::uint64_t KeyNumber(const EntryKey& k) { return KeyNumber(k.data()); }

// The inverse of KeyNumber.
inline EntryKey EntryKeyOfNumber(std::uint64_t n) {
  EntryKey k;
  for (int b = 0; b < 8; ++b) k[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(n >> (8 * (7 - b)));
  return k;
}

// The key of a (position, move) pair: position hash bytes 0-5, move hash bytes 0-1.
inline EntryKey MakeEntryKey(const Hash8& position, const Hash8& move) {
  return EntryKey{position[0], position[1], position[2], position[3], position[4], position[5], move[0], move[1]};
}

}  // namespace vbm
