// Board layout in twips (1/1440 inch). The front end scales these units to pixels.
#pragma once

namespace vbm {

inline constexpr float kBoardScale = 0.5f;
inline constexpr float kSquareSize = 960 * kBoardScale;  // S = 480
inline constexpr float kBoardMargin = 300 * kBoardScale;  // M = 150, left of the a-file
inline constexpr float kBoardWidth = kBoardMargin + 8 * kSquareSize;
inline constexpr float kBoardHeight = 8 * kSquareSize + kBoardMargin;

// Left and top edge of the image of square s: the a-file left, rank 8 on top, never flipped.
constexpr float SquareLeft(int s) { return kBoardMargin + (7 - s % 8) * kSquareSize; }
constexpr float SquareTop(int s) { return (7 - s / 8) * kSquareSize; }
constexpr float SquareCentreX(int s) { return kBoardMargin + (7 - s % 8 + 0.5f) * kSquareSize; }
constexpr float SquareCentreY(int s) { return (7 - s / 8 + 0.5f) * kSquareSize; }

}  // namespace vbm
