#include "chess/move_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // (pair value << 16 | window) for every window, ascending: the windows of a pair value.
  std::array<std::uint32_t, kWindows> windows{};
  // The windows of pair value v are windows[firstOfPair[v]] up to windows[firstOfPair[v + 1]]:
  // one load where a search of the 384 would take nine unpredictable steps.
  std::array<std::uint16_t, 65537> firstOfPair{};
};

KeyPairTables BuildTables() {
  KeyPairTables t;
  for (int o = 0; o < kWindows; ++o) {
    t.pair[o] = static_cast<std::uint16_t>(kKeyTable[o] << 8 | kKeyTable[o + 1]);
    t.present[t.pair[o] / 64] |= std::uint64_t{1} << (t.pair[o] % 64);
    t.windows[o] = static_cast<std::uint32_t>(t.pair[o]) << 16 | static_cast<std::uint32_t>(o);
  }
  std::sort(t.windows.begin(), t.windows.end());
  std::size_t w = 0;
  for (std::uint32_t v = 0; v <= 65536; ++v) {
    while (w < t.windows.size() && (t.windows[w] >> 16) < v) ++w;
    t.firstOfPair[v] = static_cast<std::uint16_t>(w);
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

struct OwnPieces {
  std::uint64_t squares = 0;  // bit s: a piece of the side to move stands on s
  bool oddCodes = false;      // some square holds a code that is neither a piece nor empty
};

// Sixteen squares at a time where the instructions allow: a walk asks this at every position.
OwnPieces FindOwnPieces(const Position& pos) {
  OwnPieces out;
  const bool white = pos.sideToMove == kWhite;
#if defined(__SSE2__)
  const __m128i five = _mm_set1_epi8(5);
  const __m128i eleven = _mm_set1_epi8(11);
  const __m128i empty = _mm_set1_epi8(static_cast<char>(kEmpty));
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.board.data() + 16 * q));
    const auto whites = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, five), v)));
    const auto pieces = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, eleven), v)));
    const auto empties = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, empty)));
    out.oddCodes = out.oddCodes || ((pieces | empties) != 0xFFFF);
    out.squares |= std::uint64_t{white ? whites : pieces & ~whites} << (16 * q);
  }
#else
  for (int s = 0; s < 64; ++s) {
    const PieceCode code = pos.board[s];
    if (code == kEmpty) continue;
    out.oddCodes = out.oddCodes || code >= 12;
    if (code < 12 && (code < 6) == white) out.squares |= std::uint64_t{1} << s;
  }
#endif
  return out;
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

  const OwnPieces own = FindOwnPieces(pos);
  // Reused: a move list is a few kilobytes to clear.
  static thread_local MoveList list;
  // Codes beyond the twelve pieces hash their moves to zero: left to the full generation, as is
  // a position whose list could overflow (found below, on the way).
  if (own.oddCodes || side > kBlack) {
    GenerateMoves(pos, list);
    FilterGenerated(pos, list, keys, out);
    return;
  }
  const int firstCode = side == kBlack ? 6 : 0;
  int mostMoves = 0;
  for (std::uint64_t m = own.squares; m != 0; m &= m - 1) {
    const int from = std::countr_zero(m);
    const int type = pos.board[from] - firstCode;
    mostMoves += kMostMoves[type];
    const std::uint16_t mine = t.pair[64 * type + (from ^ mirror)];
    // The piece's moves that could carry a wanted key: a window b with pair[b] = mine ^ key names
    // the target square and the piece after the move.
    Move candidates[4];
    int count = 0;
    for (const std::uint16_t k : keys) {
      const std::uint16_t need = mine ^ k;
      if (!(t.present[need / 64] & (std::uint64_t{1} << (need % 64)))) continue;
      for (int w = t.firstOfPair[need]; w < t.firstOfPair[need + 1]; ++w) {
        const int b = static_cast<int>(t.windows[static_cast<std::size_t>(w)] & 0xFFFF);
        const int after = b / 64;
        if (after != type && (type != kPawn || after == kKing || after == kPawn)) continue;  // no such move
        if (count < 4) candidates[count] = Move(from, (b % 64) ^ mirror, after == type ? 0 : after);
        ++count;
      }
    }
    if (count == 0) continue;
    if (count == 1) {
      // One candidate: whether the piece has that move at all.
      if (IsPieceMove(pos, candidates[0])) out.push_back(candidates[0].Word());
      continue;
    }
    // Several: the piece's moves in their order.
    GeneratePieceMoves(pos, from, list);
    for (int i = 0; i < list.moveCount; ++i) {
      const MoveListEntry& e = list[i];
      const int t2 = e.promotion != 0 ? e.promotion : type;
      const auto key = static_cast<std::uint16_t>(mine ^ t.pair[64 * t2 + (e.to ^ mirror)]);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) out.push_back(e.word());
    }
  }
  if (mostMoves > kMoveListSlots) {
    // The full list may have dropped some of these moves.
    out.clear();
    GenerateMoves(pos, list);
    FilterGenerated(pos, list, keys, out);
  }
}

}  // namespace vbm
