/*
 * Compresses what Write hands in into one checksummed zstd stream, written through stdio on a
 * duplicate of the temporary file's descriptor, and renames the file into place in Finish. Open
 * must come first. Write and Finish return false once file_ is null, which happens after Finish,
 * after Abandon and after any failure, since Fail records the path-prefixed reason and then
 * abandons everything.
 */
#include "platform/zstd_file_writer.h"

#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>

namespace vbm {

ZstdFileWriter::~ZstdFileWriter() { Abandon(); }

bool ZstdFileWriter::Open(const std::string& path, int level, int threads) {
  // Reopening drops any file this writer was still writing.
  Abandon();
  error_.clear();
  path_ = path;
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (context == nullptr) return Fail("no memory to compress");
  stream_ = context;
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  // A libzstd built without threads refuses this and compresses on the caller's thread.
  if (threads > 0) ZSTD_CCtx_setParameter(context, ZSTD_c_nbWorkers, threads);
  if (!target_.Open(path)) return Fail(target_.reason());
  // fclose then closes only the duplicate, not the descriptor target_ holds.
  const int fd = ::dup(target_.fd());
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return Fail(std::strerror(err));
  }
  out_.resize(ZSTD_CStreamOutSize());
  return true;
}

bool ZstdFileWriter::Write(const char* data, std::size_t size) {
  if (file_ == nullptr) return false;
  return size == 0 || Pump(data, size, false);
}

bool ZstdFileWriter::Pump(const char* data, std::size_t size, bool end) {
  auto* context = static_cast<ZSTD_CCtx*>(stream_);
  ZSTD_inBuffer in{data, size, 0};
  for (;;) {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    const std::size_t left = ZSTD_compressStream2(context, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
    if (ZSTD_isError(left)) return Fail(ZSTD_getErrorName(left));
    if (out.pos > 0 && std::fwrite(out_.data(), 1, out.pos, file_) != out.pos) return Fail(std::strerror(errno));
    // When continuing, the loop ends once all input is taken. When ending, it ends once zstd
    // reports nothing left to flush (0), which may take several full output buffers.
    if (end ? left == 0 : in.pos == in.size) return true;
  }
}

bool ZstdFileWriter::Finish() {
  if (file_ == nullptr) return false;
  if (!Pump(nullptr, 0, true)) return false;
  // The stream is flushed and closed before Commit, so every compressed byte is in the file when
  // it gets its name.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) return Fail(std::strerror(errno));
  // Not synced: the shards are large and many, and syncing each would slow the cutting down.
  if (!target_.Commit(AtomicFile::Existing::kReplace, false)) return Fail(target_.reason());
  ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(stream_));
  stream_ = nullptr;
  return true;
}

void ZstdFileWriter::Abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  target_.Discard();
  if (stream_ != nullptr) {
    ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(stream_));
    stream_ = nullptr;
  }
}

bool ZstdFileWriter::Fail(std::string reason) {
  error_ = path_ + ": " + reason;
  Abandon();
  return false;
}

}  // namespace vbm
