// The compressed formats a file may come in, told apart by their first bytes, and a streaming
// decoder for each (zlib for gzip, libbz2, liblzma for xz, libzstd). Every decoder reads
// concatenated streams (a file of several gzip members or zstd frames reads as their contents one
// after the other) and tells a stream that ends in the middle from one that ends whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vbm {

enum class Compression { kNone, kGzip, kBzip2, kXz, kZstd };

// The most bytes DetectCompression looks at.
inline constexpr std::size_t kCompressionMagicBytes = 10;

// The format whose magic bytes begin `head` (a file's first bytes, as many as it has up to
// kCompressionMagicBytes); kNone for anything else, text among it.
Compression DetectCompression(std::string_view head);

// "gzip", "bzip2", "xz", "zstd"; "" for kNone.
const char* CompressionName(Compression c);

class StreamDecoder {
 public:
  enum class Status {
    kMore,       // call again: with more input, or with room for more output
    kEnd,        // `last` was given, every byte is decoded and the data ended whole
    kDamaged,    // the data is not what the format allows (error() says what)
    kTruncated,  // `last` was given and the data ends in the middle of a stream
  };

  virtual ~StreamDecoder() = default;

  // Decodes from `in` (advanced past what was taken) into `out` (`produced` bytes written).
  // `last` says that `in` holds all the input that is left. Returns kMore while the output is
  // full or more input is needed.
  virtual Status Decode(std::string_view& in, bool last, char* out, std::size_t outSize, std::size_t& produced) = 0;

  // The library's words for the last kDamaged.
  const std::string& error() const { return error_; }

 protected:
  std::string error_;
};

// A decoder for `c` (not kNone); nullptr when the library could not set one up (out of memory).
std::unique_ptr<StreamDecoder> MakeStreamDecoder(Compression c);

}  // namespace vbm
