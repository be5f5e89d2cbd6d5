/*
 * Turns the main window's placement into one line of five space-separated numbers and back, and
 * keeps that line under a single settings key; reading gives nothing for text that is malformed or
 * out of range.
 */
#include "core/window_placement.h"

#include <charconv>
#include <vector>

#include "core/settings.h"

namespace vbm {
namespace {

constexpr const char* kPlacementKey = "MainWindow";
constexpr int kLargestSide = 100'000;  // pixels; more is no screen
constexpr int kFarthestOffset = 1'000'000;

}  // namespace

std::string PlacementToText(const WindowPlacement& p) {
  return std::to_string(p.left) + " " + std::to_string(p.top) + " " + std::to_string(p.width) + " " +
         std::to_string(p.height) + " " + (p.maximised ? "1" : "0");
}

// Spaces between numbers are skipped and each number must end at a space or at the end, so
// "800x600" or "1.5" fails; from_chars takes a leading minus but not a plus. "10 20 800 600 1"
// gives a maximised 800 by 600 window at 10, 20.
std::optional<WindowPlacement> PlacementFromText(std::string_view text) {
  std::vector<int> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int n = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), n);
    if (error != std::errc() || (end != text.data() + text.size() && *end != ' ')) return std::nullopt;
    numbers.push_back(n);
    i = static_cast<std::size_t>(end - text.data());
  }
  if (numbers.size() != 5) return std::nullopt;
  WindowPlacement p{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4] == 1};
  if (p.width <= 0 || p.height <= 0 || p.width > kLargestSide || p.height > kLargestSide) return std::nullopt;
  if (p.left < -kFarthestOffset || p.left > kFarthestOffset || p.top < -kFarthestOffset || p.top > kFarthestOffset) {
    return std::nullopt;
  }
  // The flag was read as numbers[4] == 1 above; this rejects any other value, such as 2.
  if (numbers[4] != 0 && numbers[4] != 1) return std::nullopt;
  return p;
}

std::optional<WindowPlacement> ReadWindowPlacement() { return PlacementFromText(ReadSetting(kPlacementKey, "")); }

void WriteWindowPlacement(const WindowPlacement& placement) { WriteSetting(kPlacementKey, PlacementToText(placement)); }

}  // namespace vbm
