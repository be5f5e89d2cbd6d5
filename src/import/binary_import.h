// Book > Import > Binary: replays an export file into the book from the current position.
#pragma once

#include <optional>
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

// The menu command: asks for the path, replays the file and ends at the standard start position.
void ImportBinary(Session& session);

// The same for a given path, without the prompt.
ImportOutcome ImportBinaryFile(Session& session, const std::string& path);

// What every import shares: the path prompt (nothing when cancelled), and the end of a run at
// the standard start position with display updates on.
std::optional<std::string> AskImportPath(Session& session);
void EndImportAtStartPosition(Session& session);

// Levels of the replay stack: a file may nest at most this many moves below its starting position.
inline constexpr int kReplayStackLevels = 257;

}  // namespace vbm
