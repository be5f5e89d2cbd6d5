#include "chess/hash.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chess/steps.h"

namespace vbm {
namespace {

static_assert(std::endian::native == std::endian::little, "a hash number is stored as its bytes, the low byte first");

// The key windows as 64-bit numbers, hash byte i in bits 8i to 8i + 7, so that one XOR adds a
// whole window. Built once from the key table; the walk hashes every position it enters.
struct WindowKeys {
  std::uint64_t piece[12][64];    // by piece code and square
  std::uint64_t castling[16];     // by castling rights: the windows of the rights that are missing
  std::uint64_t enPassant[2][8];  // by side to move and file of the en-passant square
};

// Byte i of the window starting at `start`: key start + i, or key start + 7 - i backwards.
std::uint64_t Window(int start, bool backwards) {
  std::uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= std::uint64_t{kKeyTable[backwards ? start + 7 - i : start + i]} << (8 * i);
  return w;
}

// The window whose byte i is key first + stride * i.
std::uint64_t StridedWindow(int first, int stride) {
  std::uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w |= std::uint64_t{kKeyTable[first + stride * i]} << (8 * i);
  return w;
}

WindowKeys BuildWindowKeys() {
  WindowKeys k{};
  for (int t = 0; t < 6; ++t) {
    for (int s = 0; s < 64; ++s) {
      k.piece[t][s] = Window(64 * t + s, true);              // white pieces read their window backwards
      k.piece[t + 6][s] = Window(64 * t + (s ^ 56), false);  // black ones forwards, from the mirrored square
    }
  }
  const std::uint64_t whiteKingSide = StridedWindow(28, -4);
  const std::uint64_t whiteQueenSide = StridedWindow(32, -4);
  const std::uint64_t blackKingSide = StridedWindow(0, 4);
  const std::uint64_t blackQueenSide = StridedWindow(4, 4);
  for (int rights = 0; rights < 16; ++rights) {
    std::uint64_t w = 0;
    if (!(rights & kWhiteKingSide)) w ^= whiteKingSide;
    if (!(rights & kWhiteQueenSide)) w ^= whiteQueenSide;
    if (!(rights & kBlackKingSide)) w ^= blackKingSide;
    if (!(rights & kBlackQueenSide)) w ^= blackQueenSide;
    k.castling[rights] = w;
  }
  for (int f = 0; f < 8; ++f) {
    k.enPassant[kWhite][f] = StridedWindow(2 * f, 2);
    k.enPassant[kBlack][f] = StridedWindow(2 * (f + 7), -2);
  }
  return k;
}

const WindowKeys& Keys() {
  static const WindowKeys keys = BuildWindowKeys();
  return keys;
}

// True when a pawn of the side to move stands diagonally beside the en-passant square, ready to take.
bool EnPassantUsable(const Position& pos) {
  const int e = pos.epSquare;
  if (e == kNoSquare || e > 63) return false;
  const Colour side = pos.sideToMove == kWhite ? kWhite : kBlack;
  const PieceCode pawn = MakePiece(side, kPawn);
  // Seen from the square taken, the pawn stands in the other colour's capture directions.
  for (const int k : kPawnCaptureDirections[1 - side]) {
    if (HasStep(e, k) && pos.board[e + kKingSteps[k]] == pawn) return true;
  }
  return false;
}

// The window of a piece code on a square; empty squares (and codes no piece has) add nothing.
std::uint64_t PieceKey(const WindowKeys& keys, PieceCode code, int s) { return code < 12 ? keys.piece[code][s] : 0; }

// What the castling rights and a usable en-passant square add.
std::uint64_t ExtraKeys(const WindowKeys& keys, const Position& pos) {
  std::uint64_t extra = keys.castling[pos.castlingRights & 15];
  if (EnPassantUsable(pos)) extra ^= keys.enPassant[pos.sideToMove == kWhite ? kWhite : kBlack][pos.epSquare % 8];
  return extra;
}

// The hash bytes of the XOR sum: with White to move they are read in the opposite order.
Hash8 Finish(std::uint64_t raw, const Position& pos) {
  if (pos.sideToMove == kWhite) raw = __builtin_bswap64(raw);
  Hash8 out;
  std::memcpy(out.data(), &raw, 8);  // byte i holds bits 8i to 8i + 7
  return out;
}

// Bit s set: square s holds something else on the two boards. A move changes two to four.
std::uint64_t ChangedSquares(const std::array<PieceCode, 64>& a, const std::array<PieceCode, 64>& b) {
  std::uint64_t changed = 0;
#if defined(__SSE2__)
  for (int q = 0; q < 4; ++q) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + 16 * q));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + 16 * q));
    const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    changed |= std::uint64_t{~same & 0xFFFFu} << (16 * q);
  }
#else
  for (int s = 0; s < 64; ++s) changed |= std::uint64_t{a[s] != b[s]} << s;
#endif
  return changed;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Hash8 ComputePositionHash(const Position& pos) {
  const WindowKeys& keys = Keys();
  std::uint64_t raw = 0;
  for (int s = 0; s < 64; ++s) raw ^= PieceKey(keys, pos.board[s], s);
  return Finish(raw ^ ExtraKeys(keys, pos), pos);
}

Hash8 PositionHasher::operator()(const Position& pos) {
  const WindowKeys& keys = Keys();
  std::uint64_t raw;
  if (!valid_) {
    raw = 0;
    for (int s = 0; s < 64; ++s) raw ^= PieceKey(keys, pos.board[s], s);
  } else {
    // Only the squares that differ from the board hashed last.
    raw = lastPieces_;
    for (std::uint64_t changed = ChangedSquares(lastBoard_, pos.board); changed != 0; changed &= changed - 1) {
      const int s = std::countr_zero(changed);
      raw ^= PieceKey(keys, lastBoard_[s], s) ^ PieceKey(keys, pos.board[s], s);
    }
  }
  lastBoard_ = pos.board;
  lastPieces_ = raw;
  valid_ = true;
  return Finish(raw ^ ExtraKeys(keys, pos), pos);
}

Hash8 ComputeMoveHash(const Position& pos, std::uint16_t moveWord) {
  const int from = moveWord & 63;
  const int to = (moveWord / 64) & 63;
  const int promo = (moveWord / 4096) & 7;
  Hash8 m{};
  const PieceCode code = pos.board[from];
  if (code == kEmpty || code > 11) return m;
  const int t = code % 6;
  // Promotion codes above 4 do not occur in moves; keep the window inside the table regardless.
  const int t2 = (promo != 0 && promo <= 4) ? promo : t;
  const int mirror = pos.sideToMove == kBlack ? 56 : 0;
  const int a = 64 * t + (from ^ mirror);
  const int b = 64 * t2 + (to ^ mirror);
  for (int i = 0; i < 8; ++i) m[i] = kKeyTable[a + i] ^ kKeyTable[b + i];
  return m;
}

std::string HashToText(const Hash8& h) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int i = 7; i >= 0; --i) {
    text += kDigits[h[i] >> 4];
    text += kDigits[h[i] & 15];
  }
  return text;
}

bool ParseHashText(std::string_view text, Hash8& target) {
  if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return false;
  for (int k = 0; k < 8; ++k) {
    const int high = HexDigitValue(text[2 + 2 * k]);
    if (high < 0) return false;
    target[7 - k] = static_cast<std::uint8_t>(high * 16);
    const int low = HexDigitValue(text[3 + 2 * k]);
    if (low < 0) return false;
    target[7 - k] = static_cast<std::uint8_t>(target[7 - k] + low);
  }
  return true;
}

}  // namespace vbm
