// The statistics a PGN import leaves beside the book: of every position its buffer holds, the
// games by result, the movers' Elo and the latest year.
#pragma once

#include <string>
#include <vector>

#include "book/book_stats.h"
#include "import/pgn/pgn_buffer.h"

namespace vbm {

PositionEvidence EvidenceOf(const PgnStatistics& statistics);

// The buffer's positions, in memory or (for a buffer written out, nothing left in memory) in its
// runs, in ascending key order. False with `error` when a run cannot be read.
bool CollectEvidence(const PgnBuffer& buffer, std::vector<BookStats::Item>& items, std::string& error);

}  // namespace vbm
