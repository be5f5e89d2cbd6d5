#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace vbm {

namespace {

// Gives `temp` the name `path` unless something exists there. Returns 0, EEXIST or another errno.
int RenameNoReplace(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a hard link refuses an existing name too.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // No hard links either: check, then rename.
  if (SomethingExists(path)) return EEXIST;
  return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// Makes a finished rename survive a crash; a folder that cannot be synced is not worth failing for.
void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool SomethingExists(const std::string& path) {
  if (FileExists(path)) return true;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool AtomicFile::Open(const std::string& target, const NameFor& tempName) {
  Discard();
  target_ = target;
  error_ = 0;
  bool made = false;
  if (tempName) {
    made = temp_.Create(tempName);
  } else {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = target + ".tmp-" + std::to_string(::getpid()) + "-";
    made = temp_.Create([&](unsigned) { return prefix + std::to_string(counter++); });
  }
  if (!made) {
    error_ = temp_.error() != 0 ? temp_.error() : EIO;
    return false;
  }
  // Written through a descriptor of its own: closing it keeps the temporary file's lock.
  fd_ = ::dup(temp_.fd());
  if (fd_ < 0) {
    error_ = errno;
    temp_.Remove();
    return false;
  }
  return true;
}

bool AtomicFile::Write(const void* bytes, std::size_t count) {
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ != 0) return false;
  const auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = ::write(fd_, p, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return false;
    }
    if (put == 0) {
      Fail(EIO);
      return false;
    }
    p += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

void AtomicFile::Fail(int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
}

bool AtomicFile::Commit(Existing existing, bool sync) {
  if (fd_ < 0) {
    Fail(EBADF);
    Discard();
    return false;
  }
  // A file that cannot be synced at all (EINVAL, EROFS) is no write error.
  if (error_ == 0 && sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
  // The close can report a late write error.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
  if (error_ == 0) {
    int renamed = 0;
    if (existing == Existing::kReplace) {
      if (std::rename(temp_.path().c_str(), target_.c_str()) != 0) renamed = errno;
    } else {
      renamed = RenameNoReplace(temp_.path(), target_);
    }
    if (renamed != 0) Fail(renamed);
  }
  if (error_ != 0) {
    Discard();
    return false;
  }
  temp_.Renamed();
  if (sync) SyncFolderOf(target_);
  return true;
}

void AtomicFile::CloseDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void AtomicFile::Discard() {
  CloseDescriptor();
  temp_.Remove();
}

std::string AtomicFile::reason() const { return error_ == 0 ? std::string() : std::strerror(error_); }

int WriteFileAtomically(const std::string& path, std::string_view bytes, const AtomicFile::NameFor& tempName,
                        bool sync) {
  AtomicFile file;
  if (file.Open(path, tempName) && file.Write(bytes.data(), bytes.size()) &&
      file.Commit(AtomicFile::Existing::kReplace, sync))
    return 0;
  return file.error();
}

}  // namespace vbm
