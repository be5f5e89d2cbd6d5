#include "import/pgn_merge.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "analysis/book_walk.h"
#include "core/session.h"
#include "import/pgn_numbers.h"

namespace vbm {

namespace {

// Flags a user sets by hand; the merge spares entries carrying any of them unless told otherwise.
constexpr std::uint8_t kManualFlags = kPriorityFlags | kNeverFlags | kFlagFlag;
constexpr auto kReportInterval = std::chrono::milliseconds(50);

// One merged move of a walked position.
struct Slot {
  std::int32_t entryIndex = -1;  // its book entry when merged, else -1
  bool isNew = false;
  bool spared = false;  // carries manual flags: its weight only counts as an old weight
  std::int32_t rawWeight = 0;
};

class Merger {
 public:
  Merger(Session& session, const PgnBuffer& buffer, const PgnMergeOptions& options, const PgnProgress& progress)
      : s_(session), buffer_(buffer), o_(options), progress_(progress) {}

  MergeHooks Hooks() {
    MergeHooks hooks;
    // One slot list per depth of the walk, kept for reuse by the next position at that depth.
    hooks.enterPosition = [this] {
      if (depth_ == positions_.size()) positions_.emplace_back();
      positions_[depth_++].clear();
    };
    hooks.afterMove = [this](std::uint16_t, std::int32_t entry) { MergeMove(positions_[depth_ - 1], entry); };
    hooks.afterPosition = [this] {
      if (o_.useWeights) WeightStep(positions_[depth_ - 1]);
      --depth_;
    };
    return hooks;
  }

  std::int64_t processed() const { return processed_; }

  void Report(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!progress_ || (!force && now - lastReport_ < kReportInterval)) return;
    lastReport_ = now;
    const std::int64_t records = std::max<std::int64_t>(buffer_.size(), 1);
    progress_(2, static_cast<int>(std::min<std::int64_t>(DivideRounded(processed_ * 100, records), 1 << 30)));
  }

 private:
  // The move's position after it is set up on the board. A merged move adds a slot to its
  // position's list for the weight step.
  void MergeMove(std::vector<Slot>& slots, std::int32_t entry) {
    const std::int32_t r = buffer_.Find(s_.currentHash);
    if (r < 0) return;
    Slot& slot = slots.emplace_back();
    BookEntry& e = s_.book[entry];
    slot.entryIndex = entry;
    slot.isNew = e.flags == kNewFromPgnMarker;
    if (slot.isNew) {
      e.flags = 0;
      e.weight = 1;
    }
    slot.spared = !o_.editManual && (e.flags & kManualFlags) != 0;
    ++processed_;
    Report(false);

    const PgnPositionRecord& rec = buffer_[r];
    const std::int32_t n = rec.games();
    if (n < o_.minOccurrence) return;
    const int mover = 1 - s_.position.sideToMove;
    const std::int32_t wins = rec.resultCounts[mover == kWhite ? kWhiteWon : kBlackWon];
    const std::int32_t others = rec.resultCounts[kDraw] + rec.resultCounts[kUnknownResult];
    if (o_.useWeights) {
      if (o_.weightMode == 0) {
        slot.rawWeight = wins + others;
      } else {
        const double score = wins + others / 2.0;
        const std::int64_t t = RoundClamped((score - rec.expectedScoreSum) * 100, INT32_MIN, INT32_MAX);
        slot.rawWeight = static_cast<std::int32_t>(DivideRounded(t + 100 * std::int64_t{n}, n));
      }
    }
    if (slot.spared) return;

    if (o_.useValues && rec.valueCount >= 1) {
      const double average = rec.valueSum / rec.valueCount;
      const double blended = e.value == kNoValue
                                 ? average
                                 : (average * (100 - o_.valueRelevance) + e.value * o_.valueRelevance) / 100.0;
      e.value = static_cast<std::int16_t>(RoundClamped(blended, -32767, 32767));
    }
    if (o_.setFlags && (o_.flagScope == 1 || slot.isNew)) {
      if (o_.chosenFlags & (kPriorityFlags | kNeverFlags)) {
        e.flags &= kFlagFlag;
      }
      e.flags |= o_.chosenFlags & kManualFlags;
    }
    if (slot.isNew && ((o_.disableColour == 1 && s_.position.sideToMove == kWhite) ||
                       (o_.disableColour == 2 && s_.position.sideToMove == kBlack))) {
      e.weight = 0;
    }
  }

  // Scales the position's raw weights so that the largest maps to the largest weight its merged
  // moves already have.
  void WeightStep(std::vector<Slot>& slots) {
    std::int64_t maxRaw = 0;
    std::int64_t maxOld = 0;
    for (;;) {
      maxRaw = 0;
      maxOld = 0;
      bool tooLarge = false;
      for (const Slot& slot : slots) {
        if (slot.entryIndex < 0) continue;
        maxRaw = std::max<std::int64_t>(maxRaw, slot.rawWeight);
        maxOld = std::max<std::int64_t>(maxOld, s_.book[slot.entryIndex].weight);
        tooLarge = tooLarge || slot.rawWeight > 255;
      }
      if (!tooLarge) break;
      for (Slot& slot : slots) slot.rawWeight = static_cast<std::int32_t>(DivideRounded(slot.rawWeight, 2));
    }
    // ratio = maxOld / maxRaw, or 1 when no move has a raw weight
    const std::int64_t ratioNum = maxRaw > 0 ? maxOld : 1;
    const std::int64_t ratioDen = maxRaw > 0 ? maxRaw : 1;
    for (const Slot& slot : slots) {
      if (slot.entryIndex < 0 || slot.spared) continue;
      BookEntry& e = s_.book[slot.entryIndex];
      if (e.weight == 0) continue;
      std::int64_t weight;
      if (slot.isNew) {
        weight = DivideRounded(slot.rawWeight * ratioNum, ratioDen);
      } else {
        const std::int64_t rel = o_.weightRelevance;
        weight = DivideRounded(e.weight * rel * ratioDen + slot.rawWeight * ratioNum * (100 - rel), 100 * ratioDen);
      }
      e.weight = static_cast<std::uint8_t>(std::clamp<std::int64_t>(weight, 0, 255));
    }
  }

  Session& s_;
  const PgnBuffer& buffer_;
  const PgnMergeOptions& o_;
  const PgnProgress& progress_;
  std::vector<std::vector<Slot>> positions_;
  std::size_t depth_ = 0;  // positions_[0, depth_) belong to the positions being walked
  std::int64_t processed_ = 0;
  std::chrono::steady_clock::time_point lastReport_{};
};

}  // namespace

PgnMergeReport MergePgnBuffer(Session& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                              const PgnProgress& progress) {
  buffer.Seal();
  Merger merger(session, buffer, options, progress);
  if (progress) progress(2, 0);
  session.SetStartPosition();
  RunAnalysis(session, AnalysisOperation::kPgnMerge, merger.Hooks());
  merger.Report(true);
  PgnMergeReport report;
  report.ran = true;
  report.processed = merger.processed();
  return report;
}

}  // namespace vbm
