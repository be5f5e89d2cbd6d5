#include "book/book_stats.h"

#include <algorithm>
#include <limits>

#include "book/book_entry.h"

namespace vbm {

namespace {

template <class T>
T Saturated(T a, T b) {
  const T room = std::numeric_limits<T>::max() - a;
  return b > room ? std::numeric_limits<T>::max() : static_cast<T>(a + b);
}

}  // namespace

void PositionEvidence::Add(const PositionEvidence& other) {
  games = Saturated(games, other.games);
  whiteWins = Saturated(whiteWins, other.whiteWins);
  draws = Saturated(draws, other.draws);
  blackWins = Saturated(blackWins, other.blackWins);
  eloSum = Saturated(eloSum, other.eloSum);
  eloCount = Saturated(eloCount, other.eloCount);
  latestYear = std::max(latestYear, other.latestYear);
}

std::optional<PositionEvidence> BookStats::Find(const Hash8& position) const {
  return Find(KeyNumber(position.data()));
}

std::optional<PositionEvidence> BookStats::Find(std::uint64_t key) const {
  const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                   [](const Item& item, std::uint64_t k) { return item.first < k; });
  if (it == items_.end() || it->first != key) return std::nullopt;
  return it->second;
}

BookStats BookStats::With(const std::vector<Item>& more) const {
  BookStats sum;
  sum.items_.reserve(items_.size() + more.size());
  auto a = items_.begin();
  auto b = more.begin();
  while (a != items_.end() || b != more.end()) {
    if (b == more.end() || (a != items_.end() && a->first < b->first)) {
      sum.items_.push_back(*a++);
    } else if (a == items_.end() || b->first < a->first) {
      sum.items_.push_back(*b++);
    } else {
      Item item = *a++;
      item.second.Add((b++)->second);
      sum.items_.push_back(item);
    }
  }
  return sum;
}

bool BookStats::Assign(std::vector<Item> items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i - 1].first >= items[i].first) return false;
  }
  items_ = std::move(items);
  return true;
}

}  // namespace vbm
