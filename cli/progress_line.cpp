/*
 * Builds the text of booktool's progress line as plain strings and leaves the printing to its
 * callers. ProgressLineText draws a 30-column bar with a percentage, ReadingLineText lists the
 * figures of a PGN read, and RunFiguresText and SecondsLeft supply the memory and time-left
 * figures at the line's end. Every function works only from the numbers passed in, and none keeps
 * any state.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vbm::cli {

namespace {

constexpr int kBarWidth = 30;

// Shown with one decimal in units of 2^20 bytes: 1572864 bytes gives "1.5".
std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// 0:45, 12:03, 1:02:03.
std::string Duration(double seconds) {
  // Negative times count as 0 and seconds are rounded to the nearest whole: 59.6 gives "1:00", and
  // 3725 gives "1:02:05".
  const auto s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

// Only '/' is taken as a folder separator.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ProgressLineText(const std::string& what, std::int64_t done, std::int64_t total) {
  // With no known total there is no bar, only the count, which is left out while it is 0.
  if (total <= 0) return done > 0 ? what + " " + std::to_string(done) : what;
  const std::int64_t clamped = std::clamp<std::int64_t>(done, 0, total);
  // Integer arithmetic: done 7 of total 20 gives filled 7 * 30 / 20 = 10 and percent 35; the clamp
  // keeps the bar inside 0..30 columns even when done is below 0 or beyond total.
  const int filled = static_cast<int>(clamped * kBarWidth / total);
  const int percent = static_cast<int>(clamped * 100 / total);
  std::string percentText = std::to_string(percent);
  // Pads the percentage to three characters on the left, so "35" becomes " 35" and the line keeps
  // its width.
  percentText.insert(0, 3 - std::min<std::size_t>(3, percentText.size()), ' ');
  return what + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " + percentText + "%";
}

std::string ReadingLineText(const ReadingProgress& p, double seconds) {
  std::string line = "Reading " + FileName(p.name) + "  " + Megabytes(p.bytesDone);
  if (p.bytesTotal > 0) {
    const std::int64_t done = std::clamp<std::int64_t>(p.bytesDone, 0, p.bytesTotal);
    line += " of " + Megabytes(p.bytesTotal) + " MB (" + std::to_string(done * 100 / p.bytesTotal) + "%)";
  } else {
    line += " MB";
  }
  // When no time has passed yet, the rate is 0 instead of a division by zero.
  const double rate = seconds > 0 ? static_cast<double>(p.games) / seconds : 0;
  line += "  " + std::to_string(std::llround(rate)) + " games/s  " + std::to_string(p.positions) + " positions";
  if (p.bufferBytes > 0 || p.bufferLimit > 0) {
    line += "  buffer " + Megabytes(p.bufferBytes);
    if (p.bufferLimit > 0) line += " of " + Megabytes(p.bufferLimit);
    line += " MB";
  }
  if (p.runs > 0) line += "  " + std::to_string(p.runs) + (p.runs == 1 ? " run" : " runs");
  return line;
}

std::string RunFiguresText(std::int64_t memoryBytes, std::optional<double> secondsLeft) {
  std::string text;
  if (memoryBytes > 0) text += "  " + Megabytes(memoryBytes) + " MB in use";
  if (secondsLeft) text += "  " + Duration(*secondsLeft) + " left";
  return text;
}

// The rate comes only from the units done since done0: 10 s for done0 100 to done 300 of total
// 1100 gives 10 * 800 / 200 = 40 s.
std::optional<double> SecondsLeft(double seconds, std::int64_t done0, std::int64_t done, std::int64_t total) {
  if (seconds < 1 || done <= done0 || total <= done) return std::nullopt;
  return seconds * static_cast<double>(total - done) / static_cast<double>(done - done0);
}

}  // namespace vbm::cli
