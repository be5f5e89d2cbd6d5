#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vbm {

namespace {

// What a failed flock(2) means for the caller.
LockOutcome OutcomeOf(int err) {
  switch (err) {
    case EWOULDBLOCK: return LockOutcome::kBusy;
    // A network file system without lock support, or one that locks only files open for writing.
    case ENOLCK:
    case EOPNOTSUPP:
    case EBADF:
    case EINVAL: return LockOutcome::kUnsupported;
    default: return LockOutcome::kFailed;
  }
}

int LockNow(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

bool PathNamesFile(const std::string& path, int fd) {
  struct stat atPath {};
  struct stat open {};
  return ::stat(path.c_str(), &atPath) == 0 && ::fstat(fd, &open) == 0 && atPath.st_dev == open.st_dev &&
         atPath.st_ino == open.st_ino;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the open file ends its lock
  fd_ = -1;
}

LockOutcome FileLock::TryLock(const std::string& path) {
  Release();
  error_ = 0;
  // A few rounds: each one lost means the path was given another file meanwhile.
  for (int round = 0; round < 8; ++round) {
    // Writable where allowed, since some network file systems lock only such files; a book the
    // user may only read, and a folder, are opened for reading. O_NONBLOCK: a pipe at the path
    // must not hang the open.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EISDIR || errno == EROFS || errno == ETXTBSY)) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0) {
      error_ = errno;
      return LockOutcome::kFailed;
    }
    if (const int err = LockNow(fd); err != 0) {
      ::close(fd);
      error_ = err;
      return OutcomeOf(err);
    }
    if (PathNamesFile(path, fd)) {
      fd_ = fd;
      return LockOutcome::kLocked;
    }
    ::close(fd);
  }
  error_ = EWOULDBLOCK;
  return LockOutcome::kBusy;
}

LockOutcome FileLock::CreateLocked(const std::string& path, unsigned mode) {
  Release();
  error_ = 0;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
  if (fd < 0) {
    error_ = errno;
    return LockOutcome::kFailed;
  }
  if (const int err = LockNow(fd); err != 0) {
    error_ = err;
    const LockOutcome outcome = OutcomeOf(err);
    if (outcome == LockOutcome::kUnsupported) {
      fd_ = fd;  // the file is made; only the lock is missing
    } else {
      ::close(fd);  // a sweep of leftovers took it first, and removes it
    }
    return outcome;
  }
  if (!PathNamesFile(path, fd)) {
    // A sweep of leftovers locked and removed it before this lock: the name is gone.
    ::close(fd);
    error_ = EWOULDBLOCK;
    return LockOutcome::kBusy;
  }
  fd_ = fd;
  return LockOutcome::kLocked;
}

}  // namespace vbm
