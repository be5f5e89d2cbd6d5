#include "platform/zstd_block.h"

#include <zstd.h>

#include <memory>

namespace vbm {

namespace {

// One context of each kind per thread: a part's blocks are compressed and decompressed one call
// at a time, so the readers of many parts share them.
struct CompressContext {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context{ZSTD_createCCtx(), &ZSTD_freeCCtx};
};
struct DecompressContext {
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context{ZSTD_createDCtx(), &ZSTD_freeDCtx};
};

}  // namespace

std::size_t MostCompressedBytes(std::size_t rawBytes) { return ZSTD_compressBound(rawBytes); }

bool CompressBlock(const std::uint8_t* data, std::size_t size, int level, std::vector<std::uint8_t>& out,
                   std::string& error) {
  thread_local CompressContext c;
  if (!c.context) {
    error = "no memory to compress";
    return false;
  }
  ZSTD_CCtx_reset(c.context.get(), ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(c.context.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(c.context.get(), ZSTD_c_checksumFlag, 1);
  const std::size_t at = out.size();
  out.resize(at + ZSTD_compressBound(size));
  const std::size_t written = ZSTD_compress2(c.context.get(), out.data() + at, out.size() - at, data, size);
  if (ZSTD_isError(written)) {
    out.resize(at);
    error = ZSTD_getErrorName(written);
    return false;
  }
  out.resize(at + written);
  return true;
}

bool DecompressBlock(const std::uint8_t* data, std::size_t size, std::uint8_t* out, std::size_t rawBytes,
                     std::string& error) {
  thread_local DecompressContext d;
  if (!d.context) {
    error = "no memory to decompress";
    return false;
  }
  // A frame that announces another length, or more than one frame, is not one of these blocks.
  const unsigned long long announced = ZSTD_getFrameContentSize(data, size);
  if (announced != rawBytes || ZSTD_findFrameCompressedSize(data, size) != size) {
    error = "the block is not the frame its header announces";
    return false;
  }
  const std::size_t got = ZSTD_decompressDCtx(d.context.get(), out, rawBytes, data, size);
  if (ZSTD_isError(got)) {
    error = ZSTD_getErrorName(got);
    return false;
  }
  if (got != rawBytes) {
    error = "the block is shorter than its header announces";
    return false;
  }
  return true;
}

}  // namespace vbm
