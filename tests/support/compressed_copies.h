// Compressed copies of test data, made with the formats' own libraries, so that the readers of
// compressed input are tested on what the common tools write.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/stream_decoder.h"

namespace vbm::test {

inline std::string Gzip(std::string_view data) {
  z_stream z{};
  // Window bits of 15+16 make zlib write a gzip header and trailer instead of a zlib wrapper. The
  // deflateBound room plus 32 spare bytes lets one Z_FINISH call end the stream, and any other
  // result throws.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  // deflateEnd runs before the check, so the stream's memory is freed on failure too.
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

inline std::string Bzip2(std::string_view data) {
  // The room is the input plus one percent plus 600 bytes. Block size 1 gives 100 kB blocks, so
  // larger inputs span several bzip2 blocks, and work factor 0 picks the library default.
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned int>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 1, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2");
  }
  out.resize(size);
  return out;
}

inline std::string Xz(std::string_view data) {
  // Preset 1 with a CRC64 check is used. size starts at 0 because the call treats it as the output
  // position and leaves it at the bytes written.
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                              data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK) {
    throw std::runtime_error("xz");
  }
  out.resize(size);
  return out;
}

// With the content checksum, as the zstd tool writes its files.
inline std::string Zstd(std::string_view data) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t size = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(size)) throw std::runtime_error("zstd");
  out.resize(size);
  return out;
}

// kNone returns the data unchanged, which lets tests treat plain text as one more format.
inline std::string Compress(Compression c, std::string_view data) {
  switch (c) {
    case Compression::kGzip: return Gzip(data);
    case Compression::kBzip2: return Bzip2(data);
    case Compression::kXz: return Xz(data);
    case Compression::kZstd: return Zstd(data);
    case Compression::kNone: break;
  }
  return std::string(data);
}

// The four real formats without kNone, for tests that need compressed bytes.
inline constexpr Compression kCompressedFormats[] = {Compression::kGzip, Compression::kBzip2, Compression::kXz,
                                                     Compression::kZstd};

}  // namespace vbm::test
