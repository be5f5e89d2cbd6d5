// PGN reading, the first step of a PGN import: the games of a file are replayed from the start
// position and the statistics of every position reached go into a PgnBuffer. Moves missing from
// the book are inserted when the reading ends, marked new (flags NewFromPgnMarker, weight 0), so
// that the merge finds every imported position by walking the book.
//
// The file is streamed in blocks: memory grows with the buffer and the book, not with the file.
// A file compressed with gzip, bzip2, xz or zstd (told by its first bytes, whatever its name) is
// read decompressed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_range.h"
#include "import/pgn/pgn_read_options.h"
#include "platform/byte_source.h"

namespace vbm {

class RunContext;
class Session;

// What the caller makes of the games read before data that ends early; the message says it.
enum class EarlyEndUse {
  kKept,     // they stay in the buffer: "the games before it were read"
  kDropped,  // the import stops and saves nothing: "the book is unchanged"
  kMerged,   // they are merged into the book all the same: a warning, not an error
  kUnused,   // the statistics are not written out: "no statistics were written"
};

// Reads one file into `buffer` (left unsealed: its records in the order they were created). A
// missing file (or a folder) shows "ERROR: Couldn't load file!" with the path and the reason on
// the next line, and changes nothing. Progress is reported and pending events processed now and
// then (about every 50 ms), not after every line; a cancel there stops the reading, keeping what
// was read. The moves missing from the book are inserted in one pass when the reading ends.
//
// Data that ends early (a read error, a damaged or cut compressed file) ends the reading with
// "ERROR: Couldn't load file!" and, on the lines below, the file, the reason, the game where it
// stopped and what becomes of the games before it (`use`); they stay read, and the report's
// readError holds the message. Data that gives no game at all (binary data, a damaged compressed
// file read as text, text without a game from move 1) is named in a warning, the report's warning.
//
// The new entries are one step of the undo history, unless `newEntries` is given: then their keys
// are added to it (ascending within the reading) and no step records them, since their owner (the
// PGN window) takes them back itself or makes them part of the merge's step.
PgnReadReport ReadPgnFile(RunContext& session, PgnBuffer& buffer, const std::string& path,
                          const PgnReadOptions& options, const PgnProgress& progress = {},
                          EarlyEndUse use = EarlyEndUse::kKept, std::vector<std::uint64_t>* newEntries = nullptr);
// The readings on the session's run context (import_commands.cpp).
PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                          const PgnProgress& progress = {}, EarlyEndUse use = EarlyEndUse::kKept,
                          std::vector<std::uint64_t>* newEntries = nullptr);

// The same for input that is not a file of its own (standard input); `name` stands for it in
// messages.
PgnReadReport ReadPgnInput(RunContext& session, PgnBuffer& buffer, std::unique_ptr<ByteSource> input,
                           const std::string& name, const PgnReadOptions& options, const PgnProgress& progress = {},
                           EarlyEndUse use = EarlyEndUse::kKept, std::vector<std::uint64_t>* newEntries = nullptr);
PgnReadReport ReadPgnInput(Session& session, PgnBuffer& buffer, std::unique_ptr<ByteSource> input,
                           const std::string& name, const PgnReadOptions& options, const PgnProgress& progress = {},
                           EarlyEndUse use = EarlyEndUse::kKept, std::vector<std::uint64_t>* newEntries = nullptr);

// Reads the games of `path` that start inside `range` (pgn_range.h) into a buffer of its own,
// within `memoryLimit` bytes (0: the default), and writes the buffer's records and the moves the
// book lacks as the part `part` (pgn_part_file.h), synced to the disk; the book is not changed.
// A part that cannot be written leaves nothing behind and sets the report's error (not shown).
// A compressed file is read whole: a range that does not cover it all is refused, and so is a
// range that starts past the end of the file. The part records the file's size (and, for an
// only-existing reading, the book's key fingerprint); a file whose size changes while it is read
// gives no part.
PgnReadReport ReadPgnRangeToPart(RunContext& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress = {});
PgnReadReport ReadPgnRangeToPart(Session& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress = {});

}  // namespace vbm
