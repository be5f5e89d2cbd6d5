// Temporary files and folders that are this process's own, and the removal of those a killed
// process left behind.
//
// Each is made under a fresh name (O_EXCL, mkdtemp) and locked (file_lock.h) for as long as its
// object lives; the object removes it when it goes, and so does the signal cleanup
// (signal_cleanup.h) when SIGINT or SIGTERM ends the program. A process killed outright leaves
// it behind, unlocked. The next run of the same kind calls RemoveLeftovers, which knows them by
// their name and takes only those whose lock it can take: one that is locked belongs to a run
// that is alive, whatever its process id says (the processes of another container sharing the
// folder are invisible here), and stays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace vbm {

class OwnedTempFile {
 public:
  OwnedTempFile() = default;
  OwnedTempFile(const OwnedTempFile&) = delete;
  OwnedTempFile& operator=(const OwnedTempFile&) = delete;
  // Removes the file unless it was renamed.
  ~OwnedTempFile() { Remove(); }

  // Creates the file nameFor(0), or nameFor(1), ... while the names are taken (0666 less the
  // umask). False with errno in error() when no file could be made.
  bool Create(const std::function<std::string(unsigned attempt)>& nameFor);

  const std::string& path() const { return path_; }
  // The locked descriptor, open for reading and writing; write through a dup() of it.
  int fd() const { return lock_.fd(); }
  int error() const { return error_; }

  // The file has been renamed to its final name: it is not removed any more. Its lock stays with
  // this object until TakeLock or the end.
  void Renamed();
  // The lock of the renamed file, to keep holding it (a book saved over the one that was locked).
  FileLock TakeLock() { return std::move(lock_); }
  // Removes the file now (nothing when it was renamed or never made).
  void Remove();

 private:
  std::string path_;
  FileLock lock_;
  std::uint64_t ticket_ = 0;
  int error_ = 0;
};

class OwnedTempFolder {
 public:
  OwnedTempFolder() = default;
  OwnedTempFolder(const OwnedTempFolder&) = delete;
  OwnedTempFolder& operator=(const OwnedTempFolder&) = delete;
  // Removes the folder with all it holds.
  ~OwnedTempFolder() { Remove(); }

  // Makes <base>/<prefix>XXXXXX (mkdtemp, mode 0700). False with errno in error().
  bool Create(const std::string& base, const std::string& prefix);
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  void Remove();

 private:
  std::string path_;
  FileLock lock_;
  std::uint64_t ticket_ = 0;
  int error_ = 0;
};

enum class LeftoverKind { kFile, kFolder };

// Removes the files (or folders) in `folder` whose name `isLeftover` accepts and whose lock is
// free. Anything else is never touched; failures are ignored.
void RemoveLeftovers(const std::string& folder, const std::function<bool(std::string_view name)>& isLeftover,
                     LeftoverKind kind);

// True when `text` is <digits>-<digits> (a process id and a count, the temporary names' tail).
bool IsNumberPair(std::string_view text);

}  // namespace vbm
