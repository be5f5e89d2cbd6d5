// A file written as one zstd stream, for data handed on to other processes: written under a
// temporary name and renamed when whole (atomic_file.h), so that a reader never sees half of it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace vbm {

class ZstdFileWriter {
 public:
  ZstdFileWriter() = default;
  ~ZstdFileWriter();
  ZstdFileWriter(const ZstdFileWriter&) = delete;
  ZstdFileWriter& operator=(const ZstdFileWriter&) = delete;

  // Starts the file `path` compressed at `level` (1 is fast), by `threads` threads of zstd's own
  // besides the caller's when above 0; false with error() set.
  bool Open(const std::string& path, int level, int threads = 0);
  bool Write(const char* data, std::size_t size);
  // Ends the stream and gives the file its name; false with error() set and nothing left behind.
  bool Finish();
  // Drops the file being written.
  void Abandon();

  const std::string& error() const { return error_; }

 private:
  bool Pump(const char* data, std::size_t size, bool end);
  bool Fail(std::string reason);

  void* stream_ = nullptr;  // ZSTD_CCtx
  std::FILE* file_ = nullptr;
  std::string path_;
  AtomicFile target_;
  std::vector<char> out_;
  std::string error_;
};

}  // namespace vbm
