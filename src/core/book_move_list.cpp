/*
 * Turns a looked-up move list into the shown book move table. CountBookMoves tallies flags,
 * promotions, weights and value widths over the in-book entries. ComputeShares derives each
 * entry's normal and tournament share from those tallies. BuildBookMoveTable then sorts the
 * entries in place by those shares, picks the columns from the tallies, and emits book rows best
 * first, a separator and the other moves; ComputeBookShares gives the shares without sorting.
 */
#include "core/book_move_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "book/book_entry.h"

namespace vbm {
namespace {

int DecimalDigits(int v) {
  int digits = 1;
  for (v = std::abs(v); v >= 10; v /= 10) ++digits;
  return digits;
}

struct Counts {
  int nP = 0, nTP = 0, nN = 0, nTN = 0, nF = 0, nComment = 0, nPromo = 0, nWeightNot1 = 0;
  // maxValue starts at the lowest int16, so any stored value raises it; valueWidth stays 0 when no
  // book move has a value.
  int maxValue = -32768, maxWeight = 0, valueWidth = 0;
};

Counts CountBookMoves(const BookMoveList& list) {
  Counts c;
  for (int i = 0; i < list.moveCount; ++i) {
    const BookMove& e = list.entries[i];
    if (!e.inBook) continue;
    c.nP += (e.flags & kFlagPriority) != 0;
    c.nTP += (e.flags & kFlagTournamentPriority) != 0;
    c.nN += (e.flags & kFlagNever) != 0;
    c.nTN += (e.flags & kFlagTournamentNever) != 0;
    c.nF += (e.flags & kFlagFlag) != 0;
    // The three high bits of the flags (flags / 32) index the comment mark, as CommentColumn reads
    // them.
    c.nComment += (e.flags / 32) != 0;
    c.nPromo += e.promotion != 0;
    c.nWeightNot1 += e.weight != 1;
    c.maxValue = std::max<int>(c.maxValue, e.value);
    c.maxWeight = std::max<int>(c.maxWeight, e.weight);
    // One column each for a separating blank, the digits and a minus sign: -45 needs 4.
    if (e.value != kNoValue) c.valueWidth = std::max(c.valueWidth, 1 + DecimalDigits(e.value) + (e.value < 0 ? 1 : 0));
  }
  return c;
}

// Half of a share from the weight, half from the value, unless some book move has Priority:
// then only Priority moves share, by weight alone.
void ComputeShares(const BookMoveList& list, const Counts& c, std::array<double, kMoveListSlots>& normal,
                   std::array<double, kMoveListSlots>& tournament) {
  normal.fill(0);
  tournament.fill(0);
  const int n = list.moveCount;
  // Example without Priority: values 30 and 0 with weights 1 and 1 give points 50 and 20, so the
  // first gets 25 + 100*50/70/2 ≈ 60.7 and the second 25 + 14.3 ≈ 39.3.
  if (c.nP == 0) {
    auto normalEligible = [](const BookMove& e) {
      // Normal play leaves a move out only when it has both Never and Tournament Never.
      return !((e.flags & kFlagTournamentNever) && (e.flags & kFlagNever));
    };
    auto tournamentEligible = [](const BookMove& e) { return !(e.flags & kFlagTournamentNever); };
    // Only moves within 50 of the best value earn points: 50 at the best, down to 0 at 50 below.
    auto inWindow = [&](const BookMove& e) { return c.maxValue - e.value <= 50; };
    long long sumN = 0, sumT = 0, valueN = 0, valueT = 0;
    for (int i = 0; i < n; ++i) {
      const BookMove& e = list.entries[i];
      if (!e.inBook) continue;
      const int points = e.value - c.maxValue + 50;
      if (normalEligible(e)) {
        sumN += e.weight;
        if (inWindow(e)) valueN += points;
      }
      if (tournamentEligible(e)) {
        sumT += e.weight;
        if (inWindow(e)) valueT += points;
      }
    }
    // A value half whose divisor is 0 (every eligible move exactly 50 below the best) counts 0.
    auto valueHalf = [](int points, long long total) { return total == 0 ? 0.0 : 100.0 * points / total / 2; };
    for (int i = 0; i < n; ++i) {
      const BookMove& e = list.entries[i];
      if (!e.inBook || e.weight < 1) continue;
      const int points = e.value - c.maxValue + 50;
      // A move without Tournament Never is normal-eligible too, so it gets both shares; the else
      // branch gives a Tournament-Never move only its normal share.
      if (tournamentEligible(e)) {
        normal[i] = 100.0 * e.weight / sumN / 2;
        tournament[i] = 100.0 * e.weight / sumT / 2;
        if (inWindow(e)) {
          normal[i] += valueHalf(points, valueN);
          tournament[i] += valueHalf(points, valueT);
        }
      } else if (normalEligible(e)) {
        normal[i] = 100.0 * e.weight / sumN / 2;
        if (inWindow(e)) normal[i] += valueHalf(points, valueN);
      }
    }
  } else {
    // With Priority moves, normal shares split by weight among them and tournament shares among
    // Tournament Priority moves; with no Tournament Priority move every tournament share stays 0.
    long long sumN = 0, sumT = 0;
    for (int i = 0; i < n; ++i) {
      const BookMove& e = list.entries[i];
      if (!e.inBook) continue;
      if (e.flags & kFlagPriority) sumN += e.weight;
      if (e.flags & kFlagTournamentPriority) sumT += e.weight;
    }
    for (int i = 0; i < n; ++i) {
      const BookMove& e = list.entries[i];
      if (!e.inBook || e.weight < 1) continue;
      if (e.flags & kFlagPriority) normal[i] = 100.0 * e.weight / sumN;
      if (e.flags & kFlagTournamentPriority) tournament[i] = 100.0 * e.weight / sumT;
    }
  }
}

// Whether a (at i) and b (at i + 1) are in order: ascending by the tournament share, the normal
// share, descending flags, then ascending weight and value.
bool InOrder(const BookMove& a, double aT, double aN, const BookMove& b, double bT, double bN) {
  // Equality on every key counts as in order, so the comparator built from its negation is strict.
  if (aT != bT) return aT < bT;
  if (aN != bN) return aN < bN;
  if (a.flags != b.flags) return a.flags > b.flags;
  if (a.weight != b.weight) return a.weight < b.weight;
  return a.value <= b.value;
}

}  // namespace

BookShares ComputeBookShares(const BookMoveList& list) {
  BookShares shares;
  ComputeShares(list, CountBookMoves(list), shares.normal, shares.tournament);
  return shares;
}

ListTable BuildBookMoveTable(BookMoveList& list, int fullmoveNumber) {
  const int n = list.moveCount;
  if (n == 0) return {};
  const Counts c = CountBookMoves(list);
  std::array<double, kMoveListSlots> normal, tournament;
  ComputeShares(list, c, normal, tournament);

  // A stable sort gives exactly the order of repeated adjacent exchanges: entries equal on every
  // key keep their generation order.
  std::array<int, kMoveListSlots> order;
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.begin() + n, [&](int a, int b) {
    const BookMove& ea = list.entries[a];
    const BookMove& eb = list.entries[b];
    // strictly "a before b": b and a are not in order the other way round
    return !InOrder(eb, tournament[b], normal[b], ea, tournament[a], normal[a]);
  });
  std::array<BookMove, kMoveListSlots> sortedEntries;
  std::array<double, kMoveListSlots> sortedNormal, sortedTournament;
  // The shares move with their entries, so each row keeps its own figures after the copy back.
  for (int i = 0; i < n; ++i) {
    sortedEntries[i] = list.entries[order[i]];
    sortedNormal[i] = normal[order[i]];
    sortedTournament[i] = tournament[order[i]];
  }
  std::copy(sortedEntries.begin(), sortedEntries.begin() + n, list.entries.begin());

  ListTable table;
  ListColumns& columns = table.columns;
  columns.moveNumber = fullmoveNumber;
  columns.promotionPad = c.nPromo > 0;
  columns.comment = c.nComment > 0;
  // The priority column appears when some book move has Priority or Tournament Never.
  columns.priority = c.nP > 0 || c.nTN > 0;
  columns.narrowPriority = c.nTP < 1 && c.nN == c.nTN;
  columns.flag = c.nF > 0;
  // Shown only when some weight differs from 1, one wider than the largest: a largest weight of
  // 120 gives 4.
  columns.weightWidth = c.nWeightNot1 > 0 ? DecimalDigits(c.maxWeight) + 1 : 0;
  columns.valueWidth = c.valueWidth;
  // A second share column when Priority and Tournament Priority both occur in different counts, or
  // Never occurs in a count other than Tournament Never's.
  columns.tournamentShare = (c.nTP > 0 && c.nP > 0 && c.nTP != c.nP) || (c.nN > 0 && c.nN != c.nTN);

  // The book moves are shown best first, the reverse of the sort order.
  for (int i = n - 1; i >= 0; --i) {
    const BookMove& e = list.entries[i];
    if (!e.inBook) continue;
    ListRow row = ListRow::OfKind(ListRowKind::kBookMove);
    row.move = e.move();
    row.flags = e.flags;
    row.weight = e.weight;
    row.value = e.value;
    row.normalShare = sortedNormal[i];
    row.tournamentShare = sortedTournament[i];
    table.rows.push_back(std::move(row));
  }
  // The separator is written even when no move is in the book.
  table.rows.push_back(ListRow::Separator());
  for (int i = 0; i < n; ++i) {
    if (!list.entries[i].inBook) table.rows.push_back(ListRow::OtherMove(list.entries[i].move()));
  }
  return table;
}

std::vector<std::string> BuildBookMoveLines(BookMoveList& list, int fullmoveNumber) {
  return FormatListLines(BuildBookMoveTable(list, fullmoveNumber));
}

}  // namespace vbm
