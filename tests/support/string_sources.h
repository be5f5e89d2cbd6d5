// Byte sources over strings for tests: a file's contents handed out in pieces of a chosen size,
// optionally failing after some bytes as a disk or a pipe can.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/byte_source.h"

namespace vbm::test {

class StringSource : public ByteSource {
 public:
  // Hands out `data` at most `piece` bytes at a time; after `failAfter` bytes (when given) every
  // read fails with `reason`.
  explicit StringSource(std::string data, std::size_t piece = 1 << 16, std::size_t failAfter = std::string::npos,
                        std::string reason = "Input/output error")
      : data_(std::move(data)), piece_(piece), failAfter_(failAfter), reason_(std::move(reason)) {}

  std::size_t Read(char* out, std::size_t size) override {
    const std::size_t end = std::min(data_.size(), failAfter_);
    if (at_ >= end) {
      if (end == failAfter_) error_ = reason_;
      return 0;
    }
    const std::size_t n = std::min({size, piece_, end - at_});
    std::memcpy(out, data_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::string error() const override { return error_; }
  std::int64_t sourceSize() const override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::string data_;
  std::size_t piece_;
  std::size_t failAfter_;
  std::string reason_;
  std::size_t at_ = 0;
  std::string error_;
};

// Everything `source` hands out, read `piece` bytes at a time.
inline std::string ReadAll(ByteSource& source, std::size_t piece = 1 << 16) {
  std::string all;
  std::string buffer(piece, '\0');
  for (std::size_t n; (n = source.Read(buffer.data(), piece)) > 0;) all.append(buffer.data(), n);
  return all;
}

}  // namespace vbm::test
