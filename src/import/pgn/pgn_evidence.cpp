/*
 * Turns buffered position statistics into the book's evidence items. EvidenceOf clamps each count
 * into the unsigned 32-bit range. CollectEvidence gathers every non-empty item, either straight
 * from memory and then sorted by key, or from a merge of the buffer's runs.
 */
#include "import/pgn/pgn_evidence.h"

#include <algorithm>

#include "book/book_entry.h"
#include "import/pgn/pgn_part_file.h"

namespace vbm {

namespace {

std::uint32_t Count(std::int64_t n) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, 0xFFFFFFFF)); }

}  // namespace

PositionEvidence EvidenceOf(const PgnStatistics& s) {
  PositionEvidence e;
  std::int64_t games = 0;
  // Negative counts add nothing, and the total is kept in 64 bits so that four large counts cannot
  // overflow before Count clamps it to 4294967295.
  for (const std::int32_t c : s.resultCounts) games += std::max(c, 0);
  e.games = Count(games);
  e.whiteWins = Count(s.resultCounts[kWhiteWon]);
  e.draws = Count(s.resultCounts[kDraw]);
  e.blackWins = Count(s.resultCounts[kBlackWon]);
  e.eloSum = static_cast<std::uint64_t>(std::max<std::int64_t>(s.eloSum, 0));
  e.eloCount = Count(s.eloCount);
  e.latestYear = s.latestYear;
  return e;
}

bool CollectEvidence(const PgnBuffer& buffer, std::vector<BookStats::Item>& items, std::string& error) {
  items.clear();
  const auto keep = [&](const PgnPositionRecord& r) {
    const PositionEvidence e = EvidenceOf(r);
    // Items whose evidence is empty are left out of the list.
    if (!e.empty()) items.emplace_back(KeyNumber(r.key.data()), e);
  };
  if (!buffer.spilled()) {
    items.reserve(static_cast<std::size_t>(buffer.size()));
    // ForEach gives no order, hence the sort by key number that follows.
    buffer.ForEach(keep);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
  }
  // Once records were written out, only the runs are read, and no sort follows, so the order is
  // the merge's.
  PgnPartMerge merge;
  if (!merge.Open(buffer.runs().RecordPaths(), {}, nullptr)) {
    error = merge.error();
    return false;
  }
  PgnPositionRecord record;
  while (merge.NextRecord(record)) keep(record);
  // A read error that ends the loop early throws away the items gathered so far, so the caller
  // never gets a partial list.
  if (!merge.error().empty()) {
    error = merge.error();
    items.clear();
    return false;
  }
  return true;
}

}  // namespace vbm
