// Board layout in twips (1/1440 inch). The front end scales these units to pixels.
#pragma once

namespace vbm {

inline constexpr float kBoardScale = 0.5f;
inline constexpr float kSquareSize = 960 * kBoardScale;   // S = 480
inline constexpr float kBoardMargin = 300 * kBoardScale;  // M = 150, left of the a-file
inline constexpr float kBoardWidth = kBoardMargin + 8 * kSquareSize;
inline constexpr float kBoardHeight = 8 * kSquareSize + kBoardMargin;

// The square whose place on the screen square s takes. Turned round, the board puts every square
// where the one opposite it stands (h1 <-> a8), so black plays up the screen; the strip for the
// coordinates stays left and below.
constexpr int DisplaySquare(int s, bool flipped) { return flipped ? 63 - s : s; }

// Left and top edge of the image of square s: the a-file left and rank 8 on top, or the h-file
// left and rank 1 on top when the board is flipped.
constexpr float SquareLeft(int s, bool flipped = false) {
  return kBoardMargin + (7 - DisplaySquare(s, flipped) % 8) * kSquareSize;
}
constexpr float SquareTop(int s, bool flipped = false) { return (7 - DisplaySquare(s, flipped) / 8) * kSquareSize; }
constexpr float SquareCentreX(int s, bool flipped = false) { return SquareLeft(s, flipped) + kSquareSize / 2; }
constexpr float SquareCentreY(int s, bool flipped = false) { return SquareTop(s, flipped) + kSquareSize / 2; }

// The text of the file shown in column i (0 = left) and of the rank shown in row i (0 = bottom).
constexpr char FileLabel(int i, bool flipped) { return static_cast<char>(flipped ? 'h' - i : 'a' + i); }
constexpr char RankLabel(int i, bool flipped) { return static_cast<char>(flipped ? '8' - i : '1' + i); }

}  // namespace vbm
