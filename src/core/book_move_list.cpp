#include "core/book_move_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "book/book_entry.h"

namespace vbm {
namespace {

// The comment mark of an entry, padded to its two-character column.
std::string CommentColumn(std::uint8_t flags) {
  std::string mark(kCommentMarks[flags / 32]);
  mark.resize(2, ' ');
  return mark;
}

int DecimalDigits(int v) {
  int digits = 1;
  for (v = std::abs(v); v >= 10; v /= 10) ++digits;
  return digits;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string ShareText(double share) {
  return " |" + PadLeft(std::to_string(static_cast<long long>(std::floor(share))), 4) + "%";
}

struct Counts {
  int nP = 0, nTP = 0, nN = 0, nTN = 0, nF = 0, nComment = 0, nPromo = 0, nWeightNot1 = 0;
  int maxValue = -32768, maxWeight = 0, valueWidth = 0;
};

Counts CountBookMoves(const MoveList& list) {
  Counts c;
  for (int i = 0; i < list.moveCount; ++i) {
    const MoveListEntry& e = list.entries[i];
    if (!e.inBook) continue;
    c.nP += (e.flags & kFlagPriority) != 0;
    c.nTP += (e.flags & kFlagTournamentPriority) != 0;
    c.nN += (e.flags & kFlagNever) != 0;
    c.nTN += (e.flags & kFlagTournamentNever) != 0;
    c.nF += (e.flags & kFlagFlag) != 0;
    c.nComment += (e.flags / 32) != 0;
    c.nPromo += e.promotion != 0;
    c.nWeightNot1 += e.weight != 1;
    c.maxValue = std::max<int>(c.maxValue, e.value);
    c.maxWeight = std::max<int>(c.maxWeight, e.weight);
    if (e.value != -32768) c.valueWidth = std::max(c.valueWidth, 1 + DecimalDigits(e.value) + (e.value < 0 ? 1 : 0));
  }
  return c;
}

// Half of a share from the weight, half from the value, unless some book move has Priority:
// then only Priority moves share, by weight alone.
void ComputeShares(const MoveList& list, const Counts& c, std::array<double, kMoveListSlots>& normal,
                   std::array<double, kMoveListSlots>& tournament) {
  normal.fill(0);
  tournament.fill(0);
  const int n = list.moveCount;
  if (c.nP == 0) {
    auto normalEligible = [](const MoveListEntry& e) { return !((e.flags & kFlagTournamentNever) && (e.flags & kFlagNever)); };
    auto tournamentEligible = [](const MoveListEntry& e) { return !(e.flags & kFlagTournamentNever); };
    auto inWindow = [&](const MoveListEntry& e) { return c.maxValue - e.value <= 50; };
    long long sumN = 0, sumT = 0, valueN = 0, valueT = 0;
    for (int i = 0; i < n; ++i) {
      const MoveListEntry& e = list.entries[i];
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
      const MoveListEntry& e = list.entries[i];
      if (!e.inBook || e.weight < 1) continue;
      const int points = e.value - c.maxValue + 50;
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
    long long sumN = 0, sumT = 0;
    for (int i = 0; i < n; ++i) {
      const MoveListEntry& e = list.entries[i];
      if (!e.inBook) continue;
      if (e.flags & kFlagPriority) sumN += e.weight;
      if (e.flags & kFlagTournamentPriority) sumT += e.weight;
    }
    for (int i = 0; i < n; ++i) {
      const MoveListEntry& e = list.entries[i];
      if (!e.inBook || e.weight < 1) continue;
      if (e.flags & kFlagPriority) normal[i] = 100.0 * e.weight / sumN;
      if (e.flags & kFlagTournamentPriority) tournament[i] = 100.0 * e.weight / sumT;
    }
  }
}

// Whether a (at i) and b (at i + 1) are in order: ascending by the tournament share, the normal
// share, descending flags, then ascending weight and value.
bool InOrder(const MoveListEntry& a, double aT, double aN, const MoveListEntry& b, double bT, double bN) {
  if (aT != bT) return aT < bT;
  if (aN != bN) return aN < bN;
  if (a.flags != b.flags) return a.flags > b.flags;
  if (a.weight != b.weight) return a.weight < b.weight;
  return a.value <= b.value;
}

std::string FlagColumn(const MoveListEntry& e, bool narrow) {
  const std::string pad = narrow ? "" : " ";
  if (e.flags & kFlagTournamentPriority) return " TP";
  if (e.flags & kFlagPriority) return " P" + pad;
  if (e.flags & kFlagNever) return " N" + pad;
  if (e.flags & kFlagTournamentNever) return " TN";
  return "  " + pad;
}

}  // namespace

std::vector<std::string> BuildBookMoveLines(MoveList& list, int fullmoveNumber) {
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
    const MoveListEntry& ea = list.entries[a];
    const MoveListEntry& eb = list.entries[b];
    // strictly "a before b": b and a are not in order the other way round
    return !InOrder(eb, tournament[b], normal[b], ea, tournament[a], normal[a]);
  });
  std::array<MoveListEntry, kMoveListSlots> sortedEntries;
  std::array<double, kMoveListSlots> sortedNormal, sortedTournament;
  for (int i = 0; i < n; ++i) {
    sortedEntries[i] = list.entries[order[i]];
    sortedNormal[i] = normal[order[i]];
    sortedTournament[i] = tournament[order[i]];
  }
  std::copy(sortedEntries.begin(), sortedEntries.begin() + n, list.entries.begin());

  const bool narrow = c.nTP < 1 && c.nN == c.nTN;
  const bool showTournament = (c.nTP > 0 && c.nP > 0 && c.nTP != c.nP) || (c.nN > 0 && c.nN != c.nTN);
  const std::string prefix = std::to_string(fullmoveNumber) + ". ";

  std::vector<std::string> bookLines;  // in sorted order; shown reversed
  std::vector<std::string> otherLines;
  for (int i = 0; i < n; ++i) {
    const MoveListEntry& e = list.entries[i];
    std::string line = prefix + MoveText(e.move());
    if (!e.inBook) {
      otherLines.push_back(std::move(line));
      continue;
    }
    if (c.nPromo > 0 && e.promotion == 0) line += ' ';
    if (c.nComment > 0) line += CommentColumn(e.flags);
    if (c.nP > 0 || c.nTN > 0) line += FlagColumn(e, narrow);
    if (c.nF > 0) line += (e.flags & kFlagFlag) ? " F" : "  ";
    if (c.nWeightNot1 > 0) line += PadLeft(std::to_string(e.weight), static_cast<std::size_t>(DecimalDigits(c.maxWeight) + 1));
    if (c.valueWidth > 0) {
      line += e.value == -32768 ? std::string(static_cast<std::size_t>(c.valueWidth), ' ')
                                : PadLeft(std::to_string(e.value), static_cast<std::size_t>(c.valueWidth));
    }
    if (e.weight >= 1) {
      line += ShareText(sortedNormal[i]);
      if (showTournament) line += ShareText(sortedTournament[i]);
    }
    bookLines.push_back(std::move(line));
  }

  std::vector<std::string> lines(bookLines.rbegin(), bookLines.rend());
  lines.push_back("---");
  lines.insert(lines.end(), otherLines.begin(), otherLines.end());
  return lines;
}

}  // namespace vbm
