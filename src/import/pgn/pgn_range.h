// Byte ranges of a PGN file that are read apart (on other threads, processes or machines) and
// together read every game exactly once.
//
// A range is read from the first game that starts at or after its beginning up to, not
// including, the first game that starts at or after its end. A game starts at the file's start,
// or at a line beginning with "[" whose line before is blank and whose last non-blank line
// before does not begin with "[" (a game's movetext, or text outside games). At such a line a
// reading of the whole file is always outside any game, so a reading that starts there records
// what the whole reading records from there on. Tag lines that follow other tags across a blank
// line never start a range: they belong to the game above them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

namespace vbm {

struct PgnByteRange {
  std::int64_t begin = 0;
  std::int64_t end = std::numeric_limits<std::int64_t>::max();
};

// Follows the lines of a file in order and tells which of them start a game as above.
class GameStartTracker {
 public:
  GameStartTracker() = default;
  // What is known of the lines before the first line fed.
  GameStartTracker(bool previousBlank, bool lastNonBlankEndsTags)
      : previousBlank_(previousBlank), lastNonBlankEndsTags_(lastNonBlankEndsTags) {}

  // Takes the next line (without its line end) and tells whether it starts a game.
  bool StartsGame(std::string_view line);

 private:
  bool previousBlank_ = false;
  bool lastNonBlankEndsTags_ = false;  // the last non-blank line exists and does not begin with "["
};

// The offset of the first game that starts at or after `offset` in `file` (of `length` bytes),
// or `length` when none does. Moves the file's position. -1 when the file cannot be read.
std::int64_t FindGameStart(std::FILE* file, std::int64_t length, std::int64_t offset);

}  // namespace vbm
