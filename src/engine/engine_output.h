// The engine's output as the output list shows it: newest line on top, a line that arrives in
// pieces joined into one, and the engine's last centipawn score kept as the engine number.
//
// Lines end at a line feed; a carriage return before it is dropped, so CR LF output reads the
// same. Empty lines are not shown. The list keeps the newest kMaxLines lines of at most
// kMaxLineLength bytes each, so an engine that floods or never ends a line cannot grow memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vbm {

class EngineOutputReader {
 public:
  static constexpr std::size_t kMaxLines = 1000;
  static constexpr std::size_t kMaxLineLength = 4096;

  // The start of a run: no line is unfinished.
  void Reset();

  // Adds one piece of output to `lines` (line 0 is the newest). A piece that continues an
  // unfinished line is appended to line 0; when someone cleared the list meanwhile, it starts a
  // new line 0. Returns true when a line completed by this piece carried a centipawn score, which
  // `number()` then holds.
  //
  // With `hideCurrmove`, a line that turns out to be a "currmove" line (the engine naming the root
  // move it searches) leaves the list again once it is complete. `onLine`, when given, is called
  // with every line the piece completes.
  bool Add(std::string_view piece, std::deque<std::string>& lines, bool hideCurrmove = false,
           const std::function<void(std::string_view)>& onLine = {});

  // True when the last piece did not end its line, so the next one continues line 0.
  bool partialLine() const { return partialLine_; }
  std::int16_t number() const { return number_; }

 private:
  void AddText(std::string_view text, std::deque<std::string>& lines);
  bool CompleteLine(std::deque<std::string>& lines, bool hideCurrmove,
                    const std::function<void(std::string_view)>& onLine);

  bool partialLine_ = false;
  bool heldCarriageReturn_ = false;  // a CR that ended a piece; dropped if a line feed follows
  std::string unfinished_;           // the whole unfinished line, even if the list was cleared
  bool shown_ = false;               // the unfinished line has a place in the list: line 0
  std::int16_t number_ = 0;
};

// The N of "score cp N" in an engine line, clamped to +-kCentipawnLimit (below every mate value);
// nothing when the line carries no centipawn score (a mate score, no score, or no whole number
// after "cp").
std::optional<std::int16_t> CentipawnScore(std::string_view line);

}  // namespace vbm
