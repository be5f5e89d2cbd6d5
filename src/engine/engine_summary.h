// The one line above the engine's raw output: what the newest "info" lines say, read for a person.
//
//   depth 20  +0.31  1235 kN/s  1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6
//
// The score is from White's point of view in pawns ("#5": White mates in 5, "#-5": Black does),
// the principal variation shows its first 8 moves in SAN. Each part comes from the newest line
// that carries it, except that a line with a bound score does not cut the variation shown short;
// a part no line has given yet is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "engine/uci_info.h"

namespace vbm {

class EngineSummary {
 public:
  static constexpr std::size_t kPvMoves = 8;

  // A new position was sent to the engine: what it said before no longer counts.
  void Reset(const Position& analysed);
  // Takes one complete output line.
  void Line(std::string_view line);
  std::string Text() const;

 private:
  Position analysed_;
  std::optional<std::int32_t> depth_;
  UciScore score_;
  std::optional<std::uint64_t> nps_;
  std::string pv_;  // SAN, numbered
  std::size_t pvMoves_ = 0;
};

// "+0.31", "-1.20", "0.00", "#5", "#-3": a score of the side to move in `sideToMove`'s position,
// from White's point of view.
std::string WhiteScoreText(const UciScore& score, int sideToMove);

}  // namespace vbm
