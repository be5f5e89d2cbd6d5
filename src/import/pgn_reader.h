// PGN reading, the first step of a PGN import: the games of a file are replayed from the start
// position and the statistics of every position reached go into a PgnBuffer. Moves missing from
// the book are inserted when the reading ends, marked new (flags NewFromPgnMarker, weight 0), so
// that the merge finds every imported position by walking the book.
//
// The file is streamed in blocks: memory grows with the buffer and the book, not with the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "import/pgn_buffer.h"
#include "import/pgn_range.h"

namespace vbm {

class Session;

// Flags value of a book entry created by the reading and not merged yet (Priority + Never).
inline constexpr std::uint8_t kNewFromPgnMarker = 5;

// Every option that changes what a reading records is also named in ReadingOptionsText
// (pgn_part_file.cpp), so that parts read with other options are told apart.
struct PgnReadOptions {
  int maxPlies = 0;                  // plies of each game to use, 0 = all (0..100)
  bool onlyExistingEntries = false;  // record a move only when its book entry exists
  bool deepestOnly = false;          // keep only evaluations of the deepest search seen
  int defaultElo = 2000;             // Elo of a player whose tag gives none
  int prune = 0;  // when the buffer is written out, positions seen in fewer games so far are dropped (0: none)
};

struct PgnReadReport {
  bool loaded = false;                 // false: the file was missing; nothing was read
  std::int64_t games = 0;              // games replayed
  std::int64_t setupSkipped = 0;       // games set up from another position (FEN tag), not replayed
  std::int64_t cutShort = 0;           // games stopped at a move that names no piece of the side to move
  std::int64_t newEntries = 0;         // book entries inserted (marked new)
  std::int64_t newMovesNotFitted = 0;  // new moves the book had no room for
  bool bookFull = false;               // some new moves found no room in the book
  bool cancelled = false;              // stopped by the user; the games read before stay
  std::string error;                   // the buffer could not be written out: the reading stopped, and the buffer is
                                       // incomplete
};

// Step (1 reading, 2 merging) and percentage, for the window's progress label.
using PgnProgress = std::function<void(int step, int percent)>;

// The outcome of one game's movetext.
struct GameReplay {
  int plies = 0;          // moves played
  bool cutShort = false;  // stopped at a move token that could not be played
};

// Reads one file into `buffer` (left unsealed: its records in the order they were created). A missing file shows
// "ERROR: Couldn't load file!" and changes nothing. Progress is reported and pending events processed now and then
// (about every 50 ms), not after every line; a cancel there stops the reading, keeping what was read. The moves missing
// from the book are inserted in one pass when the reading ends.
PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                          const PgnProgress& progress = {});

// Reads the games of `path` that start inside `range` (pgn_range.h) into a buffer of its own,
// within `memoryLimit` bytes (0: the default), and writes the buffer's records and the moves the
// book lacks as the part `part` (pgn_part_file.h), synced to the disk; the book is not changed.
// A part that cannot be written leaves nothing behind and sets the report's error (not shown).
PgnReadReport ReadPgnRangeToPart(Session& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress = {});

}  // namespace vbm
