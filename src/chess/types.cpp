/*
 * Converts squares, promotion codes and moves to and from text, following the numbering with h1 =
 * 0.
 */
#include "chess/types.h"

namespace vbm {

std::string SquareToText(int s) {
  std::string text(2, ' ');
  // Column 0 is the h-file, so s = 3 gives 'a' + 7 - 3 = 'e' and rank '1'.
  text[0] = static_cast<char>('a' + 7 - s % 8);
  text[1] = static_cast<char>('1' + s / 8);
  return text;
}

int SquareFromText(std::string_view text) {
  if (text.size() < 2) return -1;
  // There is no range check: "e1" gives (7 - 4) + 0 = 3, but other characters give numbers off the
  // board.
  return (7 - (text[0] - 'a')) + (text[1] - '1') * 8;
}

bool IsSquareText(std::string_view text) {
  return text.size() >= 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

std::string PromotionSuffix(int promotion) {
  if (promotion < 1 || promotion > 4) return {};
  return std::string(1, kPromotionLetters[promotion]);
}

int PromotionFromLetter(char c) {
  switch (c) {
    case 'q': return 1;
    case 'r': return 2;
    case 'b': return 3;
    case 'n': return 4;
    default: return 0;
  }
}

std::string MoveText(const Move& m) { return SquareToText(m.from) + SquareToText(m.to) + PromotionSuffix(m.promotion); }

}  // namespace vbm
