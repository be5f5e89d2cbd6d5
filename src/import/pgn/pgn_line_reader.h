// Lines of a byte source read in fixed blocks, so that memory does not grow with the file. Lines
// end in LF or CRLF; the line end is not part of the line. A line longer than the block is handed
// out in pieces of about the block size, and lineGoesOn() tells which pieces the next one
// continues: joined as they come, without anything in between, they give the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"

namespace vbm {

class LineReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 18;

  explicit LineReader(ByteSource& source, std::size_t blockSize = kBlockSize);

  // The next line or piece of a line; false at the end of the data, also when it ended early (see
  // failed()). The view stays valid until the next call.
  bool Next(std::string_view& line);
  // The piece Next handed out last is not the end of its line: the next piece goes on with it.
  bool lineGoesOn() const { return goesOn_; }
  // Bytes of the data handed out so far, line ends included.
  std::int64_t bytesRead() const { return consumed_; }
  // How far into the underlying file those bytes reach (compressed bytes for a compressed file).
  std::int64_t sourceOffset() const { return source_.SourceOffset(consumed_); }
  // The data ended early: a read error, or a damaged or cut compressed file. The last line handed
  // out may be incomplete.
  bool failed() const { return !error_.empty(); }
  // Why, in the source's words.
  const std::string& error() const { return error_; }

 private:
  bool Fill();

  ByteSource& source_;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool goesOn_ = false;
  std::string error_;
  std::int64_t consumed_ = 0;
};

}  // namespace vbm
