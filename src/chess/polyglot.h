// The Polyglot opening-book format, read and written by most chess engines and programs: 16-byte
// entries (position key, move, weight, learn), every field big-endian, sorted by key.
//
// The key is a Zobrist hash over a published table of 781 random numbers (pieces by kind and
// square, the four castling rights, the en-passant file, the side to move). Moves are 16-bit
// words: to file, to row, from file, from row (3 bits each, a1 = file 0 row 0) and a promotion
// piece (1 knight, 2 bishop, 3 rook, 4 queen); castling is the king taking its own rook, e1h1,
// as this program stores it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chess/position.h"

namespace vbm {

inline constexpr std::size_t kPolyglotEntryBytes = 16;

// The random numbers: 768 piece-square numbers, then castling (768..771), en passant (772..779)
// and white to move (780). Generated from the format's description, see polyglot_random.cpp.
extern const std::array<std::uint64_t, 781> kPolyglotRandom;

struct PolyglotEntry {
  std::uint64_t key = 0;
  std::uint16_t move = 0;
  std::uint16_t weight = 0;
  std::uint32_t learn = 0;
  friend bool operator==(const PolyglotEntry&, const PolyglotEntry&) = default;
};

// The position key. The en-passant number counts only when a pawn of the side to move stands
// beside the pawn that has just advanced two squares, whether or not taking it is legal.
std::uint64_t PolyglotKey(const Position& pos);

// The 16 bytes of an entry, big-endian, and back.
void EncodePolyglotEntry(const PolyglotEntry& entry, std::uint8_t* bytes);
PolyglotEntry DecodePolyglotEntry(const std::uint8_t* bytes);

// A move as a Polyglot move word; castling stays the king's move onto its rook's square.
std::uint16_t EncodePolyglotMove(const Move& move);
// The move of a Polyglot move word, or nothing when its promotion code is not 0..4 or its top bit
// is set. A king written with its castling target (e1g1) is left as it is: only the position
// tells whether it castles (StoredCastlingTarget).
std::optional<Move> DecodePolyglotMove(std::uint16_t word);

}  // namespace vbm
