// Book > Import > Binary: replays an export file into the book from the current position.
#pragma once

#include <cstdint>
#include <string>

namespace vbm {

class Session;

enum class ImportOutcome {
  kDone,       // the whole file was replayed
  kCancelled,  // the path prompt was cancelled; nothing changed
  kNoFile,     // "ERROR: Couldn't load file!"; nothing changed
  kStopped,    // stopped early with a message (book full, file damaged or nested too deep);
               // the entries stored before the stop stay in the book
};

// What one import did, for its summary line.
struct ImportCounts {
  std::int64_t read = 0;        // lines (text import) or records (binary import) read
  std::int64_t movesStored = 0;  // moves played and stored in the book
  std::int64_t newEntries = 0;   // entries the book has more than before
  std::int64_t skipped = 0;      // move texts that name no move, or records left unread after a stop
};

// The menu command: asks for the path, replays the file, ends at the standard start position and
// reports its summary.
void ImportBinary(Session& session);

// The same for a given path, without the prompt and the summary.
ImportOutcome ImportBinaryFile(Session& session, const std::string& path, ImportCounts* counts = nullptr);

// Levels of the replay stack: a file may nest at most this many moves below its starting position.
inline constexpr int kReplayStackLevels = 257;

}  // namespace vbm
