// Sorting (key, index) pairs by key, for the large one-off sorts of an import: the staged book
// entries and the PGN buffer's records are sorted through such pairs and then moved once.
#pragma once

#include <cstdint>
#include <vector>

namespace vbm {

struct KeyedIndex {
  std::uint64_t key;
  std::int32_t index;
};

// Sorts by key, ascending; pairs of equal keys keep their order (stable). Least significant
// digit first, skipping digits in which all keys agree; short inputs go to a comparison sort.
void SortByKey(std::vector<KeyedIndex>& items);

// The same result, the two halves sorted on two threads and then merged: for a sort that the
// other cores would only wait for.
void SortByKeyOnTwoThreads(std::vector<KeyedIndex>& items);

}  // namespace vbm
