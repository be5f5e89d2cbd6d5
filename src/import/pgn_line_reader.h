// Lines of a file read in fixed blocks, so that memory does not grow with the file. Lines end in
// LF or CRLF; the line end is not part of the line. A line longer than the block is handed out
// in pieces of the block size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vbm {

class LineReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  explicit LineReader(std::FILE* file, std::size_t blockSize = kBlockSize);

  // The next line; false at the end of the file. The view stays valid until the next call.
  bool Next(std::string_view& line);
  // Bytes of the file handed out so far, line ends included.
  std::int64_t bytesRead() const { return consumed_; }
  bool failed() const { return failed_; }

 private:
  bool Fill();

  std::FILE* file_;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  std::int64_t consumed_ = 0;
};

}  // namespace vbm
