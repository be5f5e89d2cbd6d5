// Book > Revert to Saved: throws the changes in memory away and loads the book file again, the
// way back from a Remove Orphans, MiniMax or import the user regrets.
#pragma once

namespace vbm {

class Session;

enum class RevertOutcome {
  kReverted,   // the book is the file's again, with no unsaved change
  kCancelled,  // the user kept the changes
  kFailed,     // the file is gone or unreadable; the book in memory is kept as it was
};

inline constexpr const char* kRevertQuestion = "Unsaved changes will be lost. Revert to the saved book?";

// Asks first when there are unsaved changes. Afterwards the position set up last (the FEN box,
// or the start position when that text no longer reads) stands on the board, with no move played.
RevertOutcome RevertToSaved(Session& session);

}  // namespace vbm
