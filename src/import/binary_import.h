// Book > Import > Binary: replays an export file into the book from the current position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/front_end.h"
#include "import/import_summary.h"

namespace vbm {

class RunContext;
class Session;

enum class ImportOutcome {
  kDone,         // the whole file was replayed
  kCancelled,    // the path prompt was cancelled; nothing changed
  kNoFile,       // "ERROR: Couldn't load file!"; nothing changed
  kStopped,      // stopped early with a message (book full, file damaged or nested too deep);
                 // the entries stored before the stop stay in the book
  kInterrupted,  // cancelled by the user during the run; what was imported before stays
};

// The one message an import shows at its end for the moves it could not play (a move that is
// not in its position's move list is not played; see the imports).
std::string SkippedMovesMessage(std::int64_t skipped);

// The menu command: asks for the path, replays the file, ends at the standard start position and
// reports its summary.
void ImportBinary(Session& session);

// The same for a given path, without the prompt. A move that is not one of its position's moves
// (an empty source square, a piece that cannot move so, a promotion code above 4) is not played:
// it and every record below it, up to the end record that would take it back, are skipped and
// counted, and the count is named in one message at the end.
ImportOutcome ImportBinaryFile(RunContext& context, const std::string& path, ImportCounts* counts = nullptr);
// The same on the session's run context.
ImportOutcome ImportBinaryFile(Session& session, const std::string& path, ImportCounts* counts = nullptr);

// What every import shares: the path prompt (nothing when cancelled), and the end of a run at
// the standard start position with display updates on.
std::optional<std::string> AskImportPath(Session& session, PathPurpose purpose);
void EndImportAtStartPosition(RunContext& run);

// Levels of the replay stack: a file may nest at most this many moves below its starting position.
inline constexpr int kReplayStackLevels = 257;

}  // namespace vbm
