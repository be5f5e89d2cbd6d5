#include "chess/move_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "chess/hash.h"
#include "chess/movegen.h"

namespace vbm {
namespace {

// The move hash of a piece of type t from `from` to `to` (colour-mirrored for Black) XORs the key
// windows at 64 t + from and 64 t2 + to, t2 being the promotion piece or t. Its first two bytes
// are therefore pair[a] ^ pair[b] with pair[o] = key[o] << 8 | key[o + 1].
constexpr int kWindows = 384;

struct KeyPairTables {
  std::array<std::uint16_t, kWindows> pair{};
  std::array<std::uint64_t, 65536 / 64> present{};  // bit v: some window has pair value v
};

KeyPairTables BuildTables() {
  KeyPairTables t;
  for (int o = 0; o < kWindows; ++o) {
    t.pair[o] = static_cast<std::uint16_t>(kKeyTable[o] << 8 | kKeyTable[o + 1]);
    t.present[t.pair[o] / 64] |= std::uint64_t{1} << (t.pair[o] % 64);
  }
  return t;
}

const KeyPairTables& Tables() {
  static const KeyPairTables tables = BuildTables();
  return tables;
}

// The most moves GenerateMoves can list for one piece of each type (a king with both castlings,
// a pawn promoting on three squares).
constexpr int kMostMoves[6] = {10, 27, 14, 13, 8, 12};

void FilterGenerated(const Position& pos, const MoveList& list, std::span<const std::uint16_t> keys,
                     std::vector<std::uint16_t>& out) {
  for (int i = 0; i < list.moveCount; ++i) {
    const std::uint16_t word = list[i].word();
    if (std::find(keys.begin(), keys.end(), MoveKeyBytes(pos, word)) != keys.end()) out.push_back(word);
  }
}

}  // namespace

std::uint16_t MoveKeyBytes(const Position& pos, std::uint16_t moveWord) {
  const Hash8 h = ComputeMoveHash(pos, moveWord);
  return static_cast<std::uint16_t>(h[0] << 8 | h[1]);
}

void MovesWithKeyBytes(const Position& pos, std::span<const std::uint16_t> keys, std::vector<std::uint16_t>& out) {
  out.clear();
  if (keys.empty()) return;
  const KeyPairTables& t = Tables();
  const int side = pos.sideToMove;
  const int mirror = side == kBlack ? 56 : 0;

  std::array<std::uint8_t, 64> own;
  int ownCount = 0;
  int mostMoves = 0;
  bool plainCodes = true;
  for (int s = 0; s < 64; ++s) {
    const PieceCode code = pos.board[s];
    if (code == kEmpty) continue;
    plainCodes = plainCodes && code < 12;
    if (ColourOfCode(code) != side) continue;
    own[ownCount++] = static_cast<std::uint8_t>(s);
    mostMoves += kMostMoves[code % 6];
  }
  // Reused: a move list is a few kilobytes to clear.
  static thread_local MoveList list;
  // Codes beyond the twelve pieces hash their moves to zero, and a list that could overflow
  // drops moves: both are left to the full generation.
  if (!plainCodes || mostMoves > kMoveListSlots) {
    GenerateMoves(pos, list);
    FilterGenerated(pos, list, keys, out);
    return;
  }
  for (int i = 0; i < ownCount; ++i) {
    const int from = own[i];
    const std::uint16_t mine = t.pair[64 * (pos.board[from] % 6) + (from ^ mirror)];
    bool candidate = false;
    for (const std::uint16_t k : keys) {
      const std::uint16_t need = mine ^ k;
      if (t.present[need / 64] & (std::uint64_t{1} << (need % 64))) {
        candidate = true;
        break;
      }
    }
    if (!candidate) continue;
    GeneratePieceMoves(pos, from, list);
    FilterGenerated(pos, list, keys, out);
  }
}

}  // namespace vbm
