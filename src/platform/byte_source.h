// Bytes pulled from an input in pieces of the reader's choosing: a file, standard input, or the
// decompressed contents of either. Readers of text (the line reader of the imports) take any of
// them alike and learn at the end whether all went well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vbm {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Copies up to `size` (> 0) bytes into `out` and returns how many; 0 at the end of the data,
  // and 0 for good after a failure (see error()).
  virtual std::size_t Read(char* out, std::size_t size) = 0;

  // Why the data ended early ("Input/output error", "the compressed data ends early ..."); empty
  // while nothing went wrong.
  virtual std::string error() const = 0;

  // How far into the underlying file the first `handedOut` bytes of the data reach: the same
  // number for a plain file, the compressed bytes behind them (about) for a compressed one.
  // `handedOut` is at most what Read has handed out, and not far behind it.
  virtual std::int64_t SourceOffset(std::int64_t handedOut) const { return handedOut; }

  // The size of the underlying file in bytes; 0 when it is not known (a pipe).
  virtual std::int64_t sourceSize() const { return 0; }
};

// A file read with the system's read calls. Opening it fails with the system's reason.
class FileSource : public ByteSource {
 public:
  // Opens `path` for reading; check ok() afterwards, and error() for the reason.
  explicit FileSource(const std::string& path);
  // Reads the open descriptor `fd`, closing it at the end when `owned`.
  FileSource(int fd, bool owned);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::size_t Read(char* out, std::size_t size) override;
  std::string error() const override { return error_; }
  std::int64_t sourceSize() const override { return size_; }

 private:
  void LearnSize();

  int fd_ = -1;
  bool owned_ = true;
  std::int64_t size_ = 0;
  std::string error_;
};

// Standard input as a source (not closed at the end).
std::unique_ptr<ByteSource> StandardInputSource();

}  // namespace vbm
