// The engine's output as it arrives through the pipe, cut into reads at any points. The list
// must not depend on where the reads were cut, must stay within its bounds, and the engine
// number must stay within the value range, whatever bytes the engine prints.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "engine/engine_output.h"
#include "engine/uci_info.h"
#include "fuzz_support.h"

namespace {

struct Shown {
  std::deque<std::string> lines;
  bool partial = false;
  std::int16_t number = 0;
  bool operator==(const Shown&) const = default;
};

// Feeds `text` in pieces of `step` bytes (0: in one piece).
Shown Feed(std::string_view text, std::size_t step) {
  vbm::EngineOutputReader reader;
  Shown shown;
  if (step == 0) step = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += step) reader.Add(text.substr(at, step), shown.lines);
  shown.partial = reader.partialLine();
  shown.number = reader.number();
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read size; the rest is what the engine printed.
  const std::size_t step = 1 + data[0] % 97;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const Shown whole = Feed(text, 0);
  FUZZ_CHECK(whole.lines.size() <= vbm::EngineOutputReader::kMaxLines);
  for (const std::string& line : whole.lines) {
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(line.size() <= vbm::EngineOutputReader::kMaxLineLength);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
  }
  FUZZ_CHECK(whole.number >= -vbm::kCentipawnLimit && whole.number <= vbm::kCentipawnLimit);
  FUZZ_CHECK(Feed(text, step) == whole);
  if (text.size() <= 4096) FUZZ_CHECK(Feed(text, 1) == whole);
  return 0;
}
