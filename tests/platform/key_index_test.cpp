#include "platform/key_index.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace vbm {
namespace {

// Random inserts, overwrites, finds and erases against the standard map, with keys drawn from a
// small range so that probe runs collide, wrap round the table end and are cut by erasures. Room
// is reserved on the way, once more than the table has (its keys move) and once less (nothing).
TEST(KeyIndex, AgreesWithAStandardMapThroughMixedOperations) {
  std::mt19937_64 rng(7);
  KeyIndex index;
  std::unordered_map<std::uint64_t, std::int32_t> model;
  for (int step = 0; step < 200000; ++step) {
    if (step == 50000) index.Reserve(100000);
    if (step == 150000) index.Reserve(1);
    const std::uint64_t key = rng() % 3000 * 0x0001000100010001ULL;  // includes key 0
    const auto value = static_cast<std::int32_t>(rng() % 1000000);
    switch (rng() % 4) {
      case 0: {
        bool inserted = false;
        const std::int32_t got = index.FindOrInsert(key, value, inserted);
        const auto [it, modelInserted] = model.try_emplace(key, value);
        ASSERT_EQ(inserted, modelInserted);
        ASSERT_EQ(got, it->second);
        break;
      }
      case 1:
        index.Set(key, value);
        model[key] = value;
        break;
      case 2: ASSERT_EQ(index.Erase(key), model.erase(key) == 1); break;
      default: {
        const auto it = model.find(key);
        ASSERT_EQ(index.Find(key), it == model.end() ? KeyIndex::kMissing : it->second);
      }
    }
    ASSERT_EQ(index.size(), model.size());
  }
  for (const auto& [key, value] : model) EXPECT_EQ(index.Find(key), value);
}

TEST(KeyIndex, GrowsClearsAndVisitsEveryValue) {
  KeyIndex index;
  EXPECT_EQ(index.Find(42), KeyIndex::kMissing);
  EXPECT_FALSE(index.Erase(42));
  for (std::int32_t i = 0; i < 100000; ++i) index.Set(static_cast<std::uint64_t>(i) << 40, i);
  EXPECT_EQ(index.size(), 100000u);
  std::int64_t sum = 0;
  index.ForEachValue([&](std::int32_t& v) { sum += v++; });
  EXPECT_EQ(sum, std::int64_t{99999} * 100000 / 2);
  EXPECT_EQ(index.Find(std::uint64_t{77} << 40), 78);
  index.Clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.Find(std::uint64_t{77} << 40), KeyIndex::kMissing);
}

}  // namespace
}  // namespace vbm
