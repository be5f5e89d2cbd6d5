// Position and move hashes. Both are XOR sums of 8-byte windows of one fixed 392-byte key
// table; the table, the window indexes and the byte order are part of the book file format.
// The construction is colour-symmetric: a position and its colour-mirrored image hash alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/position.h"

namespace vbm {

using Hash8 = std::array<std::uint8_t, 8>;

extern const std::array<std::uint8_t, 392> kKeyTable;

Hash8 ComputePositionHash(const Position& pos);

// ComputePositionHash for positions that follow one another, as the positions of a game or a
// walk do: each is hashed from the one hashed before it, looking up again only the squares that
// changed (two to four for a move). Gives exactly what ComputePositionHash gives.
class PositionHasher {
 public:
  Hash8 operator()(const Position& pos);

 private:
  std::array<PieceCode, 64> lastBoard_{};
  std::uint64_t lastPieces_ = 0;  // the XOR of the piece windows of lastBoard_
  bool valid_ = false;
};

// The move hash of a move of `pos` (before it is made). A move from an empty square hashes to
// all zero bytes; the caller reports that case.
Hash8 ComputeMoveHash(const Position& pos, std::uint16_t moveWord);

// "0x" and 16 upper-case hex digits, byte 7 first: the bytes read as a little-endian number.
std::string HashToText(const Hash8& h);

// The inverse of HashToText, converting into `target` byte by byte from byte 7 down. On a
// malformed text it returns false and the bytes converted before the fault keep their values.
bool ParseHashText(std::string_view text, Hash8& target);

}  // namespace vbm
