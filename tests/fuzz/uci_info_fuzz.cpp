// What the audit and the summary line read from an engine: its output cut into lines at any points,
// each line read as an "info" line, a search's final score and the summary above the output. No
// bytes may crash them, a score must map into the book's value range, and the summary's variation
// must stay within its eight moves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "engine/engine_summary.h"
#include "engine/uci_info.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read size; the rest is what the engine printed.
  const std::size_t step = 1 + data[0] % 61;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole;
  std::vector<std::string> pieces;
  vbm::LineSplitter a;
  vbm::LineSplitter b;
  a.Add(text, [&whole](std::string_view line) { whole.emplace_back(line); });
  for (std::size_t at = 0; at < text.size(); at += step) {
    b.Add(text.substr(at, step), [&pieces](std::string_view line) { pieces.emplace_back(line); });
  }
  FUZZ_CHECK(whole == pieces);

  vbm::Position start;
  start.SetStartPosition();
  vbm::EngineSummary summary;
  summary.Reset(start);
  vbm::SearchReader search;
  for (const std::string& line : whole) {
    FUZZ_CHECK(line.size() <= vbm::LineSplitter::kMaxLineLength);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    const std::optional<vbm::UciInfo> info = vbm::ParseInfoLine(line);
    if (info) {
      const std::int16_t value = vbm::BookValueOfScore(info->score);
      FUZZ_CHECK(value >= -32767 && value <= 32767);
      // Centipawns stay below every mate value; mates stay above every centipawn value.
      const bool mate = info->score.kind == vbm::ScoreKind::kMate;
      FUZZ_CHECK(mate == (value > vbm::kCentipawnLimit || value < -vbm::kCentipawnLimit));
    }
    search.Line(line);
    summary.Line(line);
  }
  if (const std::optional<vbm::UciScore> score = search.finalScore()) {
    FUZZ_CHECK(score->kind != vbm::ScoreKind::kNone);
  }
  // At most eight moves of at most "Qa1xb2=Q#"-like length, with numbers and spaces between.
  FUZZ_CHECK(summary.Text().size() < 400);
  return 0;
}
