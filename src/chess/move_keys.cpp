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
#include "chess/steps.h"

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
  // What the board must show for a candidate to be a move, besides its piece on `from`.
  enum class Rule : std::uint8_t {
    kStep,      // king step, knight jump or slide: `between` empty, no own piece on `to`
    kPawnPush,  // `between` and `to` empty
    kPawnTake,  // an enemy piece on `to`, or `to` the en-passant square without an own piece
    kCastling,  // the right `castling` held (White's bit; Black's is two places up), `between` empty
  };
  struct Candidate {
    std::uint64_t between;  // squares that must be empty, as seen from White
    std::uint8_t type;
    std::uint8_t from;
    std::uint8_t to;
    std::uint8_t promotion;
    Rule rule;
    std::uint8_t castling;
  };
  // Every move a piece could make on some board, as seen from White (Black's squares mirrored),
  // by the key bytes it hashes to: the moves of key k are candidates[firstCandidate[k]] up to
  // candidates[firstCandidate[k + 1]]. 3,906 moves spread over 65,536 keys, so a key names one
  // possible move, rarely two.
  std::vector<Candidate> candidates;
  std::vector<std::uint16_t> firstCandidate;
};

std::uint64_t Bit(int square) { return std::uint64_t{1} << square; }

// The squares strictly between two squares on one line (rank, file or diagonal) that a piece can
// run along without leaving the board; none for squares not so joined.
std::uint64_t SquaresBetween(int from, int to) {
  for (int k = 0; k < 8; ++k) {
    std::uint64_t between = 0;
    int c = from;
    for (int n = RayLength(from, k); n > 0; --n) {
      c += kKingSteps[k];
      if (c == to) return between;
      between |= Bit(c);
    }
  }
  return 0;
}

// The moves of a white piece of type t alone on f (king with every castling right, pawn with
// something to take on both sides): a superset of what that piece can do on any board.
void AddPieceCandidates(PieceType t, int f, std::vector<std::pair<std::uint16_t, KeyPairTables::Candidate>>& out,
                        const KeyPairTables& tables) {
  Position pos;
  pos.board[static_cast<std::size_t>(f)] = MakePiece(kWhite, t);
  pos.castlingRights = kWhiteKingSide | kWhiteQueenSide;
  if (t == kPawn) {
    for (const int k : kPawnCaptureDirections[kWhite]) {
      if (HasStep(f, k)) pos.board[static_cast<std::size_t>(f + kKingSteps[k])] = MakePiece(kBlack, kKnight);
    }
  }
  MoveList list;
  GeneratePieceMoves(pos, f, list);
  for (int i = 0; i < list.moveCount; ++i) {
    const MoveListEntry& e = list[i];
    const int after = e.promotion != 0 ? e.promotion : static_cast<int>(t);
    const auto key = static_cast<std::uint16_t>(tables.pair[static_cast<std::size_t>(64 * t + f)] ^
                                                tables.pair[static_cast<std::size_t>(64 * after + e.to)]);
    KeyPairTables::Candidate c{SquaresBetween(f, e.to),
                               static_cast<std::uint8_t>(t),
                               static_cast<std::uint8_t>(f),
                               e.to,
                               e.promotion,
                               KeyPairTables::Rule::kStep,
                               0};
    if (t == kPawn) {
      c.rule = e.to == f + 8 || e.to == f + 16 ? KeyPairTables::Rule::kPawnPush : KeyPairTables::Rule::kPawnTake;
      c.between = e.to == f + 16 ? Bit(f + 8) : 0;
    } else if (t == kKing && f == kE1 && (e.to == kH1 || e.to == kA1)) {
      c.rule = KeyPairTables::Rule::kCastling;
      c.castling = e.to == kH1 ? kWhiteKingSide : kWhiteQueenSide;
      c.between = e.to == kH1 ? Bit(kF1) | Bit(kG1) : Bit(kB1) | Bit(kC1) | Bit(kD1);
    }
    out.push_back({key, c});
  }
}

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
  std::vector<std::pair<std::uint16_t, KeyPairTables::Candidate>> all;
  for (int type = 0; type < 6; ++type) {
    for (int f = 0; f < 64; ++f) AddPieceCandidates(static_cast<PieceType>(type), f, all, t);
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  t.firstCandidate.assign(65537, 0);
  std::size_t c = 0;
  for (std::uint32_t v = 0; v <= 65536; ++v) {
    while (c < all.size() && all[c].first < v) ++c;
    t.firstCandidate[v] = static_cast<std::uint16_t>(c);
  }
  for (const auto& [key, candidate] : all) t.candidates.push_back(candidate);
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
  std::uint64_t squares = 0;   // bit s: a piece of the side to move stands on s
  std::uint64_t occupied = 0;  // bit s: s is not empty
  int pieces = 0;              // of the side to move
  int pawns = 0;
  int queens = 0;
  bool oddCodes = false;  // some square holds a code that is neither a piece nor empty
};

#if defined(__SSE2__)
// The sum of the byte lanes of v.
int SumLanes(__m128i v) {
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
}
#endif

// Sixteen squares at a time where the instructions allow: a walk asks this at every position.
OwnPieces FindOwnPieces(const Position& pos) {
  OwnPieces out;
  const bool white = pos.sideToMove == kWhite;
#if defined(__SSE2__)
  const __m128i five = _mm_set1_epi8(5);
  const __m128i eleven = _mm_set1_epi8(11);
  const __m128i empty = _mm_set1_epi8(static_cast<char>(kEmpty));
  const __m128i pawn = _mm_set1_epi8(static_cast<char>(MakePiece(white ? kWhite : kBlack, kPawn)));
  const __m128i queen = _mm_set1_epi8(static_cast<char>(MakePiece(white ? kWhite : kBlack, kQueen)));
  // Counted lane by lane (a matching lane is -1) and summed once at the end.
  __m128i ownCount = _mm_setzero_si128();
  __m128i pawnCount = _mm_setzero_si128();
  __m128i queenCount = _mm_setzero_si128();
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.board.data() + 16 * q));
    const __m128i whiteLanes = _mm_cmpeq_epi8(_mm_min_epu8(v, five), v);
    const __m128i pieceLanes = _mm_cmpeq_epi8(_mm_min_epu8(v, eleven), v);
    const __m128i ownLanes = white ? whiteLanes : _mm_andnot_si128(whiteLanes, pieceLanes);
    const auto pieces = static_cast<std::uint32_t>(_mm_movemask_epi8(pieceLanes));
    const auto empties = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, empty)));
    out.oddCodes = out.oddCodes || ((pieces | empties) != 0xFFFF);
    out.squares |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(ownLanes))} << (16 * q);
    out.occupied |= std::uint64_t{~empties & 0xFFFFu} << (16 * q);
    ownCount = _mm_sub_epi8(ownCount, ownLanes);
    pawnCount = _mm_sub_epi8(pawnCount, _mm_cmpeq_epi8(v, pawn));
    queenCount = _mm_sub_epi8(queenCount, _mm_cmpeq_epi8(v, queen));
  }
  out.pieces = SumLanes(ownCount);
  out.pawns = SumLanes(pawnCount);
  out.queens = SumLanes(queenCount);
#else
  for (int s = 0; s < 64; ++s) {
    const PieceCode code = pos.board[s];
    if (code == kEmpty) continue;
    out.occupied |= std::uint64_t{1} << s;
    out.oddCodes = out.oddCodes || code >= 12;
    if (code < 12 && (code < 6) == white) {
      out.squares |= std::uint64_t{1} << s;
      out.pieces += 1;
      out.pawns += code % 6 == kPawn;
      out.queens += code % 6 == kQueen;
    }
  }
#endif
  return out;
}

// Up to this many keys the moves are looked up by key; for more, asking each own piece is cheaper.
constexpr std::size_t kMostKeysByCandidate = 8;

// An upper bound of what GenerateMoves can list for the side to move: a pawn has at most 12
// moves, a queen 27, any other piece 14.
int MostMoves(const OwnPieces& own) {
  const int others = own.pieces - own.pawns - own.queens;
  return 12 * own.pawns + 27 * own.queens + 14 * others;
}

// Whether the candidate, its piece in place, is a move GeneratePieceMoves lists: the same rules
// as IsPieceMove, the geometry settled when the table was built.
bool CandidateHolds(const Position& pos, std::uint64_t occupied, const KeyPairTables::Candidate& m, int to) {
  const bool black = pos.sideToMove == kBlack;
  const std::uint64_t between = black ? __builtin_bswap64(m.between) : m.between;  // ranks mirrored
  if (occupied & between) return false;
  const int colour = pos.ColourAt(to);
  switch (m.rule) {
    case KeyPairTables::Rule::kStep: return colour != pos.sideToMove;
    case KeyPairTables::Rule::kPawnPush: return colour == kNoColour;
    case KeyPairTables::Rule::kPawnTake: return colour != pos.sideToMove && (colour != kNoColour || to == pos.epSquare);
    case KeyPairTables::Rule::kCastling: return (pos.castlingRights & (black ? m.castling << 2 : m.castling)) != 0;
  }
  return false;
}

// The moves of `keys` found from the candidates of each key: the side to move has the piece on
// the candidate's square and the piece has the move. Sorted into generation order: by square, and
// a piece's several moves in the order it generates them. False when too many were found.
bool MovesByCandidate(const Position& pos, std::uint64_t occupied, std::span<const std::uint16_t> keys,
                      const KeyPairTables& t, std::vector<std::uint16_t>& out) {
  struct Found {
    int from;
    std::uint16_t word;
  };
  constexpr int kMostFound = 32;
  Found found[kMostFound];
  int n = 0;
  const int mirror = pos.sideToMove == kBlack ? 56 : 0;
  const int firstCode = pos.sideToMove == kBlack ? 6 : 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint16_t k = keys[i];
    if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), k) !=
        keys.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;  // asked twice
    }
    for (int c = t.firstCandidate[k]; c < t.firstCandidate[k + 1u]; ++c) {
      const KeyPairTables::Candidate& m = t.candidates[static_cast<std::size_t>(c)];
      const int from = m.from ^ mirror;
      if (pos.board[static_cast<std::size_t>(from)] != firstCode + m.type) continue;
      const Move move(from, m.to ^ mirror, m.promotion);
      if (!CandidateHolds(pos, occupied, m, move.to)) continue;
      if (n == kMostFound) return false;
      found[n++] = Found{from, move.Word()};
    }
  }
  if (n > 1) std::sort(found, found + n, [](const Found& a, const Found& b) { return a.from < b.from; });
  for (int i = 0; i < n;) {
    int end = i + 1;
    while (end < n && found[end].from == found[i].from) ++end;
    if (end - i > 1) {
      // One piece, several moves: in the order the piece generates them.
      static thread_local MoveList pieceMoves;
      GeneratePieceMoves(pos, found[i].from, pieceMoves);
      for (int g = 0; g < pieceMoves.moveCount; ++g) {
        const std::uint16_t word = pieceMoves[g].word();
        if (std::any_of(found + i, found + end, [word](const Found& f) { return f.word == word; })) out.push_back(word);
      }
    } else {
      out.push_back(found[i].word);
    }
    i = end;
  }
  return true;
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
  // A book walk asks for one key, or a few, in most positions: each key names its possible moves.
  if (keys.size() <= kMostKeysByCandidate && MostMoves(own) <= kMoveListSlots &&
      MovesByCandidate(pos, own.occupied, keys, t, out)) {
    return;
  }
  out.clear();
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
