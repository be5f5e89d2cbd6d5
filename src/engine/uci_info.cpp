/*
 * Reads UCI engine output. Words splits a line at spaces and tabs. ParseInfoLine walks those
 * words, dispatches on field names and reads numbers through ReadInteger, which clamps them. Words
 * it does not know are skipped one at a time. SearchReader passes lines through ParseInfoLine
 * until "bestmove" and keeps the last score of the first variation. BookValueOfScore then turns
 * such a score into the stored value of the move that led to the position.
 */
#include "engine/uci_info.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace vbm {
namespace {

// The words that start a field of an "info" line: a principal variation runs up to the next one.
constexpr std::array<std::string_view, 17> kInfoKeywords = {
    "depth",    "seldepth", "time",   "nodes",  "pv",      "multipv", "score",      "currmove", "currmovenumber",
    "hashfull", "nps",      "tbhits", "sbhits", "cpuload", "string",  "refutation", "currline"};

// A linear search through the 17 field names.
bool IsKeyword(std::string_view word) {
  return std::find(kInfoKeywords.begin(), kInfoKeywords.end(), word) != kInfoKeywords.end();
}

class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  // The next word; empty at the end of the line.
  std::string_view Next() {
    std::size_t i = 0;
    while (i < rest_.size() && (rest_[i] == ' ' || rest_[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != '\t') ++end;
    const std::string_view word = rest_.substr(i, end - i);
    // Only the word is removed; the spaces behind it are skipped by the next call.
    rest_.remove_prefix(end);
    return word;
  }
  // Works on a copy, so rest_ is left where it is.
  std::string_view Peek() const { return Words(*this).Next(); }

 private:
  std::string_view rest_;
};

// A whole number with an optional sign, clamped to [low, high] however many digits it has.
std::optional<std::int64_t> ReadInteger(std::string_view word, std::int64_t low, std::int64_t high) {
  bool negative = false;
  // Only one sign is taken, so "--5" fails to read.
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  // Keeps value * 10 + 9 from overflowing. A 30-digit number saturates at kCap and is then clamped
  // to `high`.
  constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 10 - 9;
  std::int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kCap);
  }
  return std::clamp(negative ? -value : value, low, high);
}

std::optional<std::uint64_t> ReadCount(std::string_view word) {
  // A minus sign is rejected here because ReadInteger would clamp -5 to 0 and report a count of
  // zero.
  if (word.empty() || word[0] == '-') return std::nullopt;
  const std::optional<std::int64_t> v = ReadInteger(word, 0, std::numeric_limits<std::int64_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<std::int32_t> ReadSmall(std::string_view word) {
  const std::optional<std::int64_t> v = ReadInteger(word, -1'000'000, 1'000'000);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// "score cp N" or "score mate N", each perhaps followed by "lowerbound" or "upperbound".
UciScore ReadScore(Words& words) {
  UciScore score;
  const std::string_view kind = words.Next();
  // Both words are consumed even when they do not read, so a malformed score never shifts the
  // fields behind it.
  const std::optional<std::int32_t> amount = ReadSmall(words.Next());
  if (!amount) return score;
  if (kind == "cp") {
    score.kind = ScoreKind::kCentipawns;
  } else if (kind == "mate") {
    score.kind = ScoreKind::kMate;
  } else {
    return score;
  }
  score.amount = *amount;
  // Only peeked, so a field name that follows the score stays for the main loop.
  const std::string_view bound = words.Peek();
  if (bound == "lowerbound" || bound == "upperbound") {
    score.bound = bound == "lowerbound" ? ScoreBound::kLower : ScoreBound::kUpper;
    words.Next();
  }
  return score;
}

}  // namespace

std::optional<UciInfo> ParseInfoLine(std::string_view line) {
  Words words(line);
  if (words.Next() != "info") return std::nullopt;
  UciInfo info;
  // An empty word means the end of the line. Unknown fields such as "seldepth 30" are skipped word
  // by word, since neither word matches.
  for (std::string_view word = words.Next(); !word.empty(); word = words.Next()) {
    // The free text could otherwise be read as fields.
    if (word == "string") break;  // free text to the end of the line
    if (word == "depth") {
      info.depth = ReadSmall(words.Next());
    } else if (word == "score") {
      info.score = ReadScore(words);
    } else if (word == "nodes") {
      info.nodes = ReadCount(words.Next());
    } else if (word == "nps") {
      info.nps = ReadCount(words.Next());
    } else if (word == "multipv") {
      // An unreadable number counts as the first variation.
      info.multipv = ReadSmall(words.Next()).value_or(1);
    } else if (word == "currmove") {
      // Only the flag is set; the move word behind it is skipped as unknown.
      info.currmove = true;
    } else if (word == "pv") {
      // Cleared so that a second "pv" in the same line leaves only the later moves.
      info.pv.clear();
      while (!words.Peek().empty() && !IsKeyword(words.Peek())) info.pv.emplace_back(words.Next());
    }
  }
  return info;
}

bool IsBestMoveLine(std::string_view line) { return Words(line).Next() == "bestmove"; }

// Examples: cp 45 gives -45; mate 3 gives 32000 - 3 = 31997 for the side to move, stored as
// -31997; mate -2 is stored as +31998; mate 0 (the side to move is mated) is stored as +32000.
std::int16_t BookValueOfScore(const UciScore& score) {
  std::int64_t sideToMove = 0;
  switch (score.kind) {
    case ScoreKind::kNone: return 0;
    case ScoreKind::kCentipawns:
      // Clamped to ±30999, so a centipawn score never reaches the smallest mate value of 31000.
      sideToMove = std::clamp<std::int64_t>(score.amount, -kCentipawnLimit, kCentipawnLimit);
      break;
    case ScoreKind::kMate: {
      const std::int64_t moves = std::min<std::int64_t>(std::abs(std::int64_t{score.amount}), kLongestMate);
      sideToMove = score.amount > 0 ? kMateValue - moves : -(kMateValue - moves);
      break;
    }
  }
  // The engine speaks for the side to move; the move's value belongs to the side that made it.
  return static_cast<std::int16_t>(-sideToMove);
}

bool SearchReader::Line(std::string_view line) {
  // After "bestmove" every line returns false and leaves the score unchanged.
  if (finished_) return false;
  if (IsBestMoveLine(line)) {
    finished_ = true;
    return true;
  }
  const std::optional<UciInfo> info = ParseInfoLine(line);
  // Bound scores are kept as well; only scores of other variations are ignored.
  if (info && info->multipv == 1 && info->score.kind != ScoreKind::kNone) last_ = info->score;
  return false;
}

std::optional<UciScore> SearchReader::finalScore() const {
  if (last_.kind == ScoreKind::kNone) return std::nullopt;
  return last_;
}

}  // namespace vbm
