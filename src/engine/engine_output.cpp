/*
 * Splits pieces of engine output into lines on a newest-first list while keeping the whole
 * unfinished line apart, so a list cleared mid-line still yields the complete line when it ends.
 * Add sends each stretch of text through AddText, and every line feed runs CompleteLine, which
 * hands the line to the callback, may drop a currmove line again and reads its centipawn score
 * into number_. A carriage return that ends a piece is held back until the next piece shows
 * whether a line feed follows.
 */
#include "engine/engine_output.h"

#include <algorithm>
#include <vector>

#include "engine/uci_info.h"

namespace vbm {
namespace {

// A value copied from the engine stays below every mate value, as the audit's values do.
constexpr std::int64_t kScoreLimit = kCentipawnLimit;

// room is what is left below kMaxLineLength: with 4090 bytes already held, 10 more bytes append
// only 6.
void AppendCapped(std::string& line, std::string_view text) {
  const std::size_t room =
      EngineOutputReader::kMaxLineLength - std::min(line.size(), EngineOutputReader::kMaxLineLength);
  line.append(text.substr(0, room));
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A whole number with an optional sign, clamped to the score range however many digits it has.
std::optional<std::int16_t> ClampedInteger(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  // A lone sign is no number.
  if (word.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    // Clamping at every digit keeps value from overflowing however long the word is.
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kScoreLimit);
  }
  return static_cast<std::int16_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int16_t> CentipawnScore(std::string_view line) {
  const std::vector<std::string_view> words = Words(line);
  // The bound leaves room for the word after "cp"; the first "score cp" pair decides, and "score
  // mate 3" gives nothing.
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] == "score" && words[i + 1] == "cp") return ClampedInteger(words[i + 2]);
  }
  return std::nullopt;
}

void EngineOutputReader::Reset() {
  partialLine_ = false;
  shown_ = false;
  heldCarriageReturn_ = false;
  unfinished_.clear();
}

bool EngineOutputReader::Add(std::string_view piece, std::deque<std::string>& lines, bool hideCurrmove,
                             const std::function<void(std::string_view)>& onLine) {
  std::string withHeld;
  // The held CR goes back in front, so a CR LF split across two pieces is stripped like one.
  if (heldCarriageReturn_) {
    heldCarriageReturn_ = false;
    withHeld = "\r";
    withHeld.append(piece);
    piece = withHeld;
  }
  bool scored = false;
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      std::string_view rest = piece;
      if (rest.back() == '\r') {  // perhaps the first half of CR LF: wait for the next piece
        heldCarriageReturn_ = true;
        rest.remove_suffix(1);
      }
      if (!rest.empty()) {
        AddText(rest, lines);
        partialLine_ = true;
      }
      break;
    }
    std::string_view line = piece.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    AddText(line, lines);
    partialLine_ = false;
    // CompleteLine runs first so every completed line is handled even after an earlier one scored.
    scored = CompleteLine(lines, hideCurrmove, onLine) || scored;
    piece.remove_prefix(end + 1);
  }
  return scored;
}

void EngineOutputReader::AddText(std::string_view text, std::deque<std::string>& lines) {
  AppendCapped(unfinished_, text);
  if (partialLine_ && !lines.empty()) {
    AppendCapped(lines.front(), text);
    return;
  }
  if (text.empty()) return;
  lines.emplace_front();
  AppendCapped(lines.front(), text);
  shown_ = true;
  while (lines.size() > kMaxLines) lines.pop_back();
}

bool EngineOutputReader::CompleteLine(std::deque<std::string>& lines, bool hideCurrmove,
                                      const std::function<void(std::string_view)>& onLine) {
  if (onLine) onLine(unfinished_);
  // shown_ keeps a line that never got a list entry from removing an older one; the test parses
  // unfinished_, the whole line, not the list entry.
  if (hideCurrmove && shown_ && !lines.empty()) {
    const std::optional<UciInfo> info = ParseInfoLine(unfinished_);
    if (info && info->currmove) lines.pop_front();
  }
  shown_ = false;
  const std::optional<std::int16_t> score = CentipawnScore(unfinished_);
  unfinished_.clear();
  if (!score) return false;
  number_ = *score;
  return true;
}

}  // namespace vbm
