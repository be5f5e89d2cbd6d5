// The reading's game filters: which games are read at all, decided from their tags (and the
// result at the end of the movetext) before anything of them is replayed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "import/pgn/pgn_read_options.h"

namespace vbm {

// Why a game was not read; kNone when it passes. A game that fails several filters counts under
// the first in this order.
enum class GameFilter : std::uint8_t { kNone, kUnknownResult, kElo, kTime, kDate };

// A date as a Date tag writes it; 0 for a part given as "??" (or missing, or not a number).
struct PgnDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// What the filters look at, gathered from a game's tags.
struct GameTags {
  int result = 3;  // a GameResult: tag and movetext together
  int whiteElo = 0;
  int blackElo = 0;
  std::optional<double> seconds;  // the estimated duration, nothing without a usable TimeControl
  PgnDate date;                   // the Date tag, or UTCDate where Date gives no year
};

GameFilter FilterGame(const PgnReadOptions& options, const GameTags& tags);

// The estimated duration in seconds of a game played at `timeControl` (a TimeControl tag's
// value): base + 40 x increment of its first period ("300+2", "40/7200:3600", "*60"). Nothing for
// "?", "-" and anything unreadable.
std::optional<double> EstimatedSeconds(std::string_view timeControl);

// "2023.06.15", "2023.??.??", "????.??.??": the known parts.
PgnDate ParsePgnDate(std::string_view text);

// A date option written YYYY.MM.DD (a real month and day), as the number YYYYMMDD.
std::optional<int> ParseDateOption(std::string_view text);

}  // namespace vbm
