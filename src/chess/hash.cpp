#include "chess/hash.h"

#include "chess/movegen.h"

namespace vbm {
namespace {

void XorWindowBackwards(Hash8& h, int start) {
  for (int i = 0; i < 8; ++i) h[i] ^= kKeyTable[start + 7 - i];
}

void XorWindowForwards(Hash8& h, int start) {
  for (int i = 0; i < 8; ++i) h[i] ^= kKeyTable[start + i];
}

// True when a pawn of the side to move stands diagonally beside the en-passant square, ready to take.
bool EnPassantUsable(const Position& pos) {
  const int e = pos.epSquare;
  if (e == kNoSquare || e > 63) return false;
  if (pos.sideToMove == kWhite) {
    return (CanStep(e, -7) && pos.board[e - 7] == 5) || (CanStep(e, -9) && pos.board[e - 9] == 5);
  }
  return (CanStep(e, 7) && pos.board[e + 7] == 11) || (CanStep(e, 9) && pos.board[e + 9] == 11);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Hash8 ComputePositionHash(const Position& pos) {
  Hash8 h{};
  for (int s = 0; s < 64; ++s) {
    const PieceCode code = pos.board[s];
    if (code == kEmpty || code > 11) continue;
    const int t = code % 6;
    if (code < 6) {
      XorWindowBackwards(h, 64 * t + s);
    } else {
      XorWindowForwards(h, 64 * t + (s ^ 56));
    }
  }

  const std::uint8_t rights = pos.castlingRights;
  for (int i = 0; i < 8; ++i) {
    if (!(rights & kWhiteKingSide)) h[i] ^= kKeyTable[28 - 4 * i];
    if (!(rights & kWhiteQueenSide)) h[i] ^= kKeyTable[32 - 4 * i];
    if (!(rights & kBlackKingSide)) h[i] ^= kKeyTable[4 * i];
    if (!(rights & kBlackQueenSide)) h[i] ^= kKeyTable[4 * i + 4];
  }

  if (EnPassantUsable(pos)) {
    const int f = pos.epSquare % 8;
    for (int i = 0; i < 8; ++i) {
      h[i] ^= pos.sideToMove == kWhite ? kKeyTable[2 * (f + i)] : kKeyTable[2 * (f + 7 - i)];
    }
  }

  if (pos.sideToMove == kWhite) {
    for (int i = 0; i < 4; ++i) std::swap(h[i], h[7 - i]);
  }
  return h;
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
