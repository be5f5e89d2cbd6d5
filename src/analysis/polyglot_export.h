// Book > Export > Polyglot: the book as a Polyglot book, for engines and other chess programs.
//
// The walk starts at the standard initial position; every book move with a positive share in
// the position's book move list leads on, and each position is written once. For each position
// reached, every book move whose share is above 0 gets one entry: weight = share x 100, rounded
// (at least 1, since a Polyglot weight of 0 means "never"), learn 0. Disabled moves and moves
// without a share are left out, so an engine plays exactly the moves the list gives a share, in
// its proportions. Moves that are not legal in their position (the book accepts any move) are
// left out too and counted. Entries are sorted by key, then by weight, largest first.
//
// The file is written like the export: to a temporary file renamed into place, over an existing
// file only when the user chose to replace it.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/export_writer.h"
#include "analysis/run_analysis.h"

namespace vbm {

class RunContext;
class Session;

enum class PolyglotShares { kNormal, kTournament };

struct PolyglotExportResult {
  AnalysisOutcome outcome = AnalysisOutcome::kCancelled;
  std::int64_t entries = 0;
  std::int64_t positions = 0;
  std::int64_t illegalMoves = 0;  // book moves with a share that are not legal: left out
};

// The menu command: asks for the path and writes the book with the chosen shares.
void ExportPolyglot(Session& session, PolyglotShares shares);

// The same for a given path, without the prompt. The result is also appended to the analysis
// text. kRefused: something exists at the path (and is not to be replaced); kFailed: the file
// could not be written; kInterrupted: cancelled by the user during the walk. The path is left as
// it was in these cases.
PolyglotExportResult ExportPolyglotFile(RunContext& context, const std::string& path, PolyglotShares shares,
                                        ExportWriter::Existing existing = ExportWriter::Existing::kKeep);
// The same on the session's run context.
PolyglotExportResult ExportPolyglotFile(Session& session, const std::string& path, PolyglotShares shares,
                                        ExportWriter::Existing existing = ExportWriter::Existing::kKeep);

// The Polyglot weight of a share in percent: share x 100, rounded, at least 1 for a positive
// share; 0 for none.
std::uint16_t PolyglotWeightOfShare(double share);

}  // namespace vbm
