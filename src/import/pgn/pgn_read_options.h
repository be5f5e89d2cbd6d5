// What a PGN reading is told (its options) and what it tells back (its report), shared by the
// reader, the steps it hands between its threads, the merge and the PGN window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vbm {

// Flags value of a book entry created by the reading and not merged yet (Priority + Never).
inline constexpr std::uint8_t kNewFromPgnMarker = 5;

// Every option that changes what a reading records is also named in ReadingOptionsText
// (pgn_part_file.cpp), so that parts read with other options are told apart.
struct PgnReadOptions {
  int maxPlies = 0;                  // plies of each game to use, 0 = all (0..100)
  bool onlyExistingEntries = false;  // record a move only when its book entry exists
  bool deepestOnly = false;          // keep only evaluations of the deepest search seen
  int defaultElo = 2000;             // Elo of a player whose tag gives none
  // Game filters, decided from the tags before a game is replayed; 0 / false leaves them off.
  int minElo = 0;                   // both players at least this (a missing Elo counts as defaultElo)
  int minSeconds = 0;               // estimated duration from TimeControl at least this; no tag passes
  int fromDate = 0;                 // YYYYMMDD: Date (or UTCDate) not before it; unknown parts pass
  int toDate = 0;                   // YYYYMMDD: not after it
  bool skipUnknownResults = false;  // games without a known result are not read
  int prune = 0;  // when the buffer is written out, positions seen in fewer games so far are dropped (0: none)
};

struct PgnReadReport {
  bool loaded = false;                 // false: the file was missing; nothing was read
  std::int64_t games = 0;              // games replayed
  std::int64_t setupSkipped = 0;       // games set up from another position (FEN tag), not replayed
  std::int64_t noMoveOne = 0;          // games whose movetext does not start at move 1, or that have none
  std::int64_t cutShort = 0;           // games stopped at a move that names no piece of the side to move
  std::int64_t newEntries = 0;         // book entries inserted (marked new)
  std::int64_t newMovesNotFitted = 0;  // new moves the book had no room for
  bool bookFull = false;               // some new moves found no room in the book
  bool cancelled = false;              // stopped by the user; the games read before stay
  // Games left out by the filters, each counted under the first filter it failed.
  std::int64_t filteredResult = 0;  // result unknown
  std::int64_t filteredElo = 0;
  std::int64_t filteredTime = 0;
  std::int64_t filteredDate = 0;
  // The data ended early (a read error, a damaged or cut compressed file): the message shown,
  // "" when the file was read to its end. The games before the failure stay.
  std::string readError;
  // The buffer could not be written out: the reading stopped, and the buffer is incomplete.
  std::string error;
  // The message shown when data that was there gave no game at all; "" otherwise.
  std::string warning;
};

// Step (1 reading, 2 merging) and percentage, for the window's progress label.
using PgnProgress = std::function<void(int step, int percent)>;

}  // namespace vbm
