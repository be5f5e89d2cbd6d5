/*
 * Builds the one-line import summaries from counts. Count puts the singular noun only after
 * exactly 1, so 0 reads "0 moves stored".
 */
#include "import/import_summary.h"

namespace vbm {
namespace {

// "1 move", "2 moves".
std::string Count(std::int64_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace

std::string ImportSummaryText(ImportKind kind, const ImportCounts& c) {
  // Any kind other than kAlgebraic reads as a binary import, counting records instead of lines.
  const bool text = kind == ImportKind::kAlgebraic;
  return std::string(text ? "Algebraic import: " : "Binary import: ") +
         Count(c.read, text ? "line read" : "record read", text ? "lines read" : "records read") + ", " +
         Count(c.movesStored, "move stored", "moves stored") + ", " + Count(c.newEntries, "new entry", "new entries") +
         ", " + Count(c.skipped, "move skipped", "moves skipped");
}

std::string PgnImportSummaryText(std::int64_t games, std::int64_t movesMerged, std::int64_t bookEntries) {
  return "PGN import: " + Count(games, "game read", "games read") + ", " +
         Count(movesMerged, "move merged", "moves merged") + ", " +
         Count(bookEntries, "entry in the book", "entries in the book");
}

}  // namespace vbm
