// Reading what a UCI engine prints about its search: the fields of an "info" line, the score a
// finished search ends with, and that score as a book value.
//
// Engine output is outside input: a field whose number does not read is treated as missing, and
// numbers are clamped to their range, so no line can make the program misbehave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vbm {

enum class ScoreKind : std::uint8_t { kNone, kCentipawns, kMate };
enum class ScoreBound : std::uint8_t { kExact, kLower, kUpper };

// A score as the engine gives it: from the point of view of the side to move in the searched
// position. Mate: the number of moves, positive when the side to move mates, negative (or 0 in
// a checkmated position) when it is mated.
struct UciScore {
  ScoreKind kind = ScoreKind::kNone;
  std::int32_t amount = 0;
  ScoreBound bound = ScoreBound::kExact;
  friend bool operator==(const UciScore&, const UciScore&) = default;
};

struct UciInfo {
  std::optional<std::int32_t> depth;
  UciScore score;
  std::optional<std::uint64_t> nodes;
  std::optional<std::uint64_t> nps;
  std::int32_t multipv = 1;
  bool currmove = false;        // a "currmove" line: the engine names the root move it searches
  std::vector<std::string> pv;  // coordinate moves as the engine writes them (e1g1 for castling)
};

// The fields of an "info" line; nothing for any other line.
std::optional<UciInfo> ParseInfoLine(std::string_view line);

// Whether the line is the engine's "bestmove" answer, which ends a search.
bool IsBestMoveLine(std::string_view line);

// Book values of engine scores. A mate in n moves is +-(kMateValue - n), so that nearer mates count
// more; mates further than kLongestMate count as that far. Centipawns are held to
// +-kCentipawnLimit, below every mate, so no centipawn score can rank above a mate.
inline constexpr std::int32_t kMateValue = 32000;
inline constexpr std::int32_t kLongestMate = 1000;
inline constexpr std::int32_t kCentipawnLimit = kMateValue - kLongestMate - 1;

// The book value of a move whose resulting position the engine scored: the point of view turns to
// the side that made the move, the stored sign the PGN merge uses (higher is better for that side).
std::int16_t BookValueOfScore(const UciScore& score);

// One search as its output arrives line by line: the score of the last scored "info" line (of the
// first principal variation) before "bestmove". Lines after "bestmove" are ignored.
class SearchReader {
 public:
  // Takes one line; returns true when it ended the search.
  bool Line(std::string_view line);
  bool finished() const { return finished_; }
  // The final score; nothing when the search printed none.
  std::optional<UciScore> finalScore() const;

 private:
  bool finished_ = false;
  UciScore last_;
};

// Splits engine output into lines: a line ends at a line feed, a carriage return before it is
// dropped. An unfinished line keeps at most kMaxLineLength bytes, so an engine that never ends a
// line cannot grow memory.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLineLength = 4096;

  // Calls onLine(std::string_view) for every line the piece completes.
  template <typename OnLine>
  void Add(std::string_view piece, OnLine&& onLine) {
    while (!piece.empty()) {
      const std::size_t end = piece.find('\n');
      const std::string_view part = piece.substr(0, end);
      if (partial_.size() < kMaxLineLength) partial_.append(part.substr(0, kMaxLineLength - partial_.size()));
      if (end == std::string_view::npos) return;
      std::string_view line = partial_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      onLine(line);
      partial_.clear();
      piece.remove_prefix(end + 1);
    }
  }
  void Reset() { partial_.clear(); }

 private:
  std::string partial_;
};

}  // namespace vbm
