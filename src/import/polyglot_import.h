// Book > Import > Polyglot: the moves of a Polyglot book, found by walking from the standard
// initial position, become book entries.
//
// Each position reached is looked up by its Polyglot key; each of its legal moves is stored
// (a new entry gets the Polyglot weight scaled so that the position's largest becomes 255, at
// least 1; an entry already in the book keeps its fields) and the walk continues into the
// position it leads to, each position once. Positions of the file the walk never reaches
// cannot be placed: they are counted in the report.
//
// Bad input: a file whose keys are not in ascending order is refused (a reader could not find
// its positions); a tail shorter than one entry is ignored with a note; entries with a
// promotion code out of range, a move that is not legal in their position or a move repeated
// within a position are skipped and counted.
#pragma once

#include <cstdint>
#include <string>

#include "import/binary_import.h"

namespace vbm {

class RunContext;
class Session;

struct PolyglotImportReport {
  ImportOutcome outcome = ImportOutcome::kCancelled;
  std::int64_t entriesRead = 0;
  std::int64_t newEntries = 0;
  std::int64_t existingEntries = 0;  // already in the book: kept as they were
  std::int64_t positionsPlaced = 0;
  std::int64_t positionsUnreachable = 0;
  std::int64_t entriesUnreachable = 0;
  std::int64_t skippedIllegal = 0;
  std::int64_t skippedPromotion = 0;
  std::int64_t skippedRepeated = 0;
  std::int64_t tailBytes = 0;  // a truncated last entry, ignored
};

// The menu command: asks for the path, imports and ends at the standard start position.
void ImportPolyglot(Session& session);

// The same for a given path, without the prompt. The report is also appended to the analysis
// text, one fact per line. kNoFile: the file cannot be read or is not sorted by key (nothing
// changed); kStopped: the book became full; kInterrupted: cancelled by the user during the walk
// (in both, the entries stored before stay).
PolyglotImportReport ImportPolyglotFile(RunContext& context, const std::string& path);
// The same on the session's run context.
PolyglotImportReport ImportPolyglotFile(Session& session, const std::string& path);

// New weight of a Polyglot weight `w` when the position's largest is `largest`: scaled to 255,
// rounded, at least 1. A weight of 0 marks a move its author disabled and stays 0.
std::uint8_t ScalePolyglotWeight(std::uint16_t w, std::uint16_t largest);

}  // namespace vbm
