#include "import/pgn/pgn_line_reader.h"

#include <algorithm>
#include <cstring>

namespace vbm {

// A block of at least two bytes, so that a piece of a long line can leave a CR at its end behind.
LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), block_(std::max<std::size_t>(blockSize, 2)) {}

bool LineReader::Fill() {
  if (atEnd_) return false;
  if (begin_ > 0) {
    std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == block_.size()) return false;  // a line fills the whole block
  const std::size_t n = source_.Read(block_.data() + end_, block_.size() - end_);
  end_ += n;
  if (n == 0) {
    atEnd_ = true;
    error_ = source_.error();
    return false;
  }
  return true;
}

bool LineReader::Next(std::string_view& line) {
  for (;;) {
    const char* start = block_.data() + begin_;
    const void* found = std::memchr(start, '\n', end_ - begin_);
    if (found != nullptr) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      begin_ += length + 1;
      consumed_ += static_cast<std::int64_t>(length + 1);
      line = std::string_view(start, length);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      goesOn_ = false;
      return true;
    }
    if (Fill()) continue;
    if (begin_ == end_) return false;
    // The last line without a line end, or a piece of an over-long line. A CR at the end of a
    // piece may begin the line end: it waits for the next piece.
    std::size_t length = end_ - begin_;
    goesOn_ = !atEnd_;
    if (goesOn_ && block_[end_ - 1] == '\r') --length;
    line = std::string_view(block_.data() + begin_, length);
    consumed_ += static_cast<std::int64_t>(length);
    begin_ += length;
    if (!goesOn_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
}

}  // namespace vbm
