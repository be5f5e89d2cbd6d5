// The summary line of an import, for example
// "Algebraic import: 12 lines read, 40 moves stored, 35 new entries, 2 moves skipped".
#pragma once

#include <cstdint>
#include <string>

namespace vbm {

enum class ImportKind { kAlgebraic, kBinary };

// What one import did, for its summary line.
struct ImportCounts {
  std::int64_t read = 0;         // lines (text import) or records (binary import) read
  std::int64_t movesStored = 0;  // moves played and stored in the book
  std::int64_t newEntries = 0;   // entries the book has more than before
  std::int64_t skipped = 0;      // moves that could not be read or played
  bool nothingRead = false;      // a file with bytes in it named no move at all (a warning said so)
};

std::string ImportSummaryText(ImportKind kind, const ImportCounts& counts);

// The summary line of the PGN window's import, with the figures booktool import-pgn prints:
// "PGN import: 2000 games read, 81234 moves merged, 40211 entries in the book".
std::string PgnImportSummaryText(std::int64_t games, std::int64_t movesMerged, std::int64_t bookEntries);

}  // namespace vbm
