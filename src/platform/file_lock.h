// An exclusive lock on a file, held by this process against every other one for as long as the
// lock lives. Whole-file flock(2) locks: they belong to the open file, so they end with the
// process however it ends (kill -9 included) and leave nothing behind on disk.
//
// A lock is taken on the file a path names at that moment. Since a file may be renamed over or
// removed between the open and the lock, the taker checks afterwards that the path still names
// the file it locked, and tries again when not: a lock held here is always on the file at the path
// (until the holder itself replaces or removes it).
#pragma once

#include <string>

namespace vbm {

enum class LockOutcome {
  kLocked,       // the lock is held
  kBusy,         // another process (or another FileLock of this one) holds it
  kFailed,       // no such file, no permission, ...: errno in error()
  kUnsupported,  // the file system cannot lock this file; nothing is held
};

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Locks the existing file or folder at `path` without waiting.
  LockOutcome TryLock(const std::string& path);
  // Creates the file `path`, which must not exist (O_EXCL), already locked: no other process can
  // find it there unlocked. kFailed with EEXIST when something is at the path. Without lock
  // support the file is still created and kUnsupported comes back with the descriptor held.
  LockOutcome CreateLocked(const std::string& path, unsigned mode = 0666);

  bool held() const { return fd_ >= 0; }
  // The descriptor of the locked file: open for reading and, where allowed, writing. Closing a
  // dup() of it keeps the lock.
  int fd() const { return fd_; }
  int error() const { return error_; }
  void Release();

 private:
  int fd_ = -1;
  int error_ = 0;
};

// True when `path` names the same file as the open descriptor `fd`.
bool PathNamesFile(const std::string& path, int fd);

}  // namespace vbm
