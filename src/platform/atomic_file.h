// A file that is replaced whole or not at all: the new content goes to a temporary file beside
// the target (owned_temp.h: this process's own, locked, taken by SIGINT and SIGTERM), which is
// synced to the disk, renamed over the target, and the folder synced, so that the target names
// either the old file or the new one, whole, even after a crash. On any failure the temporary
// file is removed and the target stays as it was; error() holds the system's reason.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/owned_temp.h"

namespace vbm {

class AtomicFile {
 public:
  // The temporary file's name for the given attempt (see OwnedTempFile::Create); callers that
  // remove the leftovers of killed writers name their files so as to know them.
  using NameFor = std::function<std::string(unsigned attempt)>;
  enum class Existing {
    kReplace,  // the rename replaces whatever file stands at the target
    kKeep,     // Commit fails with EEXIST when anything stands at the target by then
  };

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Discards the file unless it was committed.
  ~AtomicFile() { Discard(); }

  // Creates the temporary file for `target`, by default <target>.tmp-<pid>-<n>. False with
  // error() when it cannot be made.
  bool Open(const std::string& target, const NameFor& tempName = {});
  // The temporary file's descriptor for writing (also for fchmod and the like; -1 when not open).
  // Commit closes it; a caller that writes through a dup() of it closes that before Commit.
  int fd() const { return fd_; }
  // Writes all of `bytes`; false with error() when the write fails. After a failure nothing more
  // is written and Commit fails.
  bool Write(const void* bytes, std::size_t count);
  // Records a failure of the caller's own writing (errno `err`), so that Commit fails with it.
  void Fail(int err);
  // Syncs the file (when `sync`), closes it and renames it to the target, then syncs the folder
  // (when `sync`). False with error() on any failure; the temporary file is gone then.
  bool Commit(Existing existing = Existing::kReplace, bool sync = true);
  // Removes the temporary file, unless committed.
  void Discard();

  // The errno of the first failure, 0 when none.
  int error() const { return error_; }
  // The system's text for error() ("No space left on device"), "" when none.
  std::string reason() const;
  const std::string& target() const { return target_; }
  const std::string& tempPath() const { return temp_.path(); }
  // After Commit: the lock of the new file at the target (it was locked from its creation on).
  FileLock TakeLock() { return temp_.TakeLock(); }

 private:
  void CloseDescriptor();

  std::string target_;
  OwnedTempFile temp_;
  int fd_ = -1;
  int error_ = 0;
};

// True when anything stands at `path`, a dangling link included: what a kKeep commit refuses.
bool SomethingExists(const std::string& path);

// Writes `bytes` as the file `path` through an AtomicFile, replacing it. 0, or the errno of the
// failure (the old file untouched, no temporary file left then).
int WriteFileAtomically(const std::string& path, std::string_view bytes, const AtomicFile::NameFor& tempName = {},
                        bool sync = true);

}  // namespace vbm
