#include "import/pgn/pgn_range.h"

#include <sys/types.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/pgn/pgn_line_reader.h"
#include "platform/byte_source.h"
#include "platform/text.h"

namespace vbm {

namespace {

bool IsBlank(std::string_view line) { return TrimChars(line, kSpacesAndTabs).empty(); }

// Reads a file backwards from a position, a block at a time.
class BackwardBytes {
 public:
  BackwardBytes(std::FILE* file, std::int64_t position) : file_(file), position_(position) {}
  // The byte before the cursor (and moves the cursor back), -1 at the file's start, -2 on a fault.
  int Previous() {
    if (at_ == 0) {
      if (position_ == 0) return -1;
      const std::int64_t size = std::min<std::int64_t>(position_, kBlock);
      position_ -= size;
      block_.resize(static_cast<std::size_t>(size));
      if (::fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0 ||
          std::fread(block_.data(), 1, block_.size(), file_) != block_.size()) {
        return -2;
      }
      at_ = block_.size();
    }
    return static_cast<unsigned char>(block_[--at_]);
  }

 private:
  static constexpr std::int64_t kBlock = 1 << 16;
  std::FILE* file_;
  std::int64_t position_;
  std::vector<char> block_;
  std::size_t at_ = 0;
};

// The rest of a stdio file as a byte source, for the line reader.
class StdioSource : public ByteSource {
 public:
  explicit StdioSource(std::FILE* file) : file_(file) {}
  std::size_t Read(char* out, std::size_t size) override { return std::fread(out, 1, size, file_); }
  std::string error() const override { return std::ferror(file_) ? "read error" : ""; }

 private:
  std::FILE* file_;
};

// What the lines before the line start `lineStart` tell a GameStartTracker, read backwards up to
// the last non-blank line. The lines are taken as the line reader gives them: one '\r' before
// the line end is not part of the line.
bool ContextBefore(std::FILE* file, std::int64_t lineStart, GameStartTracker& tracker) {
  BackwardBytes bytes(file, lineStart);
  int c = bytes.Previous();  // the line end of the line before
  if (c == -1) {
    tracker = GameStartTracker();
    return true;
  }
  if (c != '\n') return false;
  bool previousBlank = true;
  bool firstLine = true;
  for (;;) {
    // One line, backwards: its bytes up to the line end before it or the file's start.
    bool blank = true;
    bool first = true;
    int front = -1;
    for (c = bytes.Previous(); c >= 0 && c != '\n'; c = bytes.Previous()) {
      if (!(first && c == '\r') && c != ' ' && c != '\t') blank = false;
      first = false;
      front = c;
    }
    if (c == -2) return false;
    if (firstLine) previousBlank = blank;
    firstLine = false;
    if (!blank) {
      tracker = GameStartTracker(previousBlank, front != '[');
      return true;
    }
    if (c == -1) {
      tracker = GameStartTracker(previousBlank, false);
      return true;
    }
  }
}

}  // namespace

bool GameStartTracker::StartsGame(std::string_view line) {
  const bool tag = !line.empty() && line.front() == '[';
  const bool starts = tag && previousBlank_ && lastNonBlankEndsTags_;
  if (IsBlank(line)) {
    previousBlank_ = true;
  } else {
    previousBlank_ = false;
    lastNonBlankEndsTags_ = !tag;
  }
  return starts;
}

std::int64_t FindGameStart(std::FILE* file, std::int64_t length, std::int64_t offset) {
  if (offset <= 0) return 0;
  if (offset >= length) return length;
  // The first line that starts at or after the offset.
  if (::fseeko(file, static_cast<off_t>(offset - 1), SEEK_SET) != 0) return -1;
  std::int64_t lineStart = offset - 1;
  for (int c = std::fgetc(file); c != '\n'; c = std::fgetc(file)) {
    if (c == EOF) return std::ferror(file) ? -1 : length;
    ++lineStart;
  }
  ++lineStart;
  GameStartTracker tracker;
  if (!ContextBefore(file, lineStart, tracker)) return -1;
  if (::fseeko(file, static_cast<off_t>(lineStart), SEEK_SET) != 0) return -1;
  StdioSource source(file);
  LineReader lines(source);
  std::string_view line;
  std::int64_t at = lineStart;
  while (lines.Next(line)) {
    if (tracker.StartsGame(line)) return at;
    at = lineStart + lines.bytesRead();
  }
  return lines.failed() ? -1 : length;
}

}  // namespace vbm
