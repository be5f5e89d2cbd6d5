/*
 * Implements the file-backed source: the constructors open or adopt a descriptor and learn its
 * size, and Read retries interrupted reads and keeps the first failure's text so that every later
 * read returns 0.
 */
#include "platform/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vbm {

FileSource::FileSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  LearnSize();
}

FileSource::FileSource(int fd, bool owned) : fd_(fd), owned_(owned) { LearnSize(); }

FileSource::~FileSource() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void FileSource::LearnSize() {
  struct stat info {};
  // Only regular files set the size; a pipe or terminal keeps 0, which sourceSize reports as
  // unknown.
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::int64_t>(info.st_size);
}

std::size_t FileSource::Read(char* out, std::size_t size) {
  if (fd_ < 0 || !error_.empty()) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal interrupting the read is no failure, so the read is retried.
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    return 0;
  }
}

std::unique_ptr<ByteSource> StandardInputSource() { return std::make_unique<FileSource>(STDIN_FILENO, false); }

}  // namespace vbm
