/*
 * Creates temporary files and folders under fresh names, holds a FileLock on each while its object
 * lives, and registers each path with the signal cleanup under a ticket. Remove undoes all three
 * in order: it deletes the path while still locked, drops the ticket, then releases the lock.
 * RemoveLeftovers is the sweep that the locks guard against: it deletes only entries that match by
 * name and kind and whose lock it can take.
 */
#include "platform/owned_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/signal_cleanup.h"

namespace vbm {

namespace {

// Enough tries to get past names that exist and files a sweep took before they were locked.
constexpr unsigned kAttempts = 100;

// A platform without locks counts as owned too, so creation still succeeds there.
bool Owned(LockOutcome outcome) { return outcome == LockOutcome::kLocked || outcome == LockOutcome::kUnsupported; }

}  // namespace

bool OwnedTempFile::Create(const std::function<std::string(unsigned)>& nameFor) {
  // Drops any file this object already holds before taking a new one.
  Remove();
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = nameFor(attempt);
    const LockOutcome outcome = lock_.CreateLocked(name);
    if (Owned(outcome)) {
      path_ = std::move(name);
      ticket_ = RemoveOnSignal(path_, false);
      error_ = 0;
      return true;
    }
    error_ = lock_.error();
    // A name that is taken (EEXIST) or a lock lost to a sweep moves on to the next name; any other
    // failure ends the call at once.
    if (outcome == LockOutcome::kFailed && error_ != EEXIST) return false;
  }
  return false;
}

void OwnedTempFile::Renamed() {
  if (ticket_ != 0) ForgetOnSignal(ticket_);
  ticket_ = 0;
  path_.clear();
}

void OwnedTempFile::Remove() {
  if (!path_.empty()) ::unlink(path_.c_str());  // while locked: no sweep can be at it
  Renamed();
  lock_.Release();
}

bool OwnedTempFolder::Create(const std::string& base, const std::string& prefix) {
  Remove();
  std::string stem = base;
  if (!stem.empty() && stem.back() != '/') stem += '/';
  stem += prefix;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    std::vector<char> name(stem.begin(), stem.end());
    for (char c : std::string_view("XXXXXX")) name.push_back(c);
    name.push_back('\0');
    // A mkdtemp failure is not retried: its errno is kept and the call fails.
    if (::mkdtemp(name.data()) == nullptr) {
      error_ = errno;
      return false;
    }
    std::string made(name.data());
    if (Owned(lock_.TryLock(made))) {
      path_ = std::move(made);
      ticket_ = RemoveOnSignal(path_, true);
      error_ = 0;
      return true;
    }
    // A sweep took the new folder before the lock and removes it.
    error_ = lock_.error();
  }
  return false;
}

void OwnedTempFolder::Remove() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ForgetOnSignal(ticket_);
  }
  ticket_ = 0;
  path_.clear();
  lock_.Release();
}

void RemoveLeftovers(const std::string& folder, const std::function<bool(std::string_view)>& isLeftover,
                     LeftoverKind kind) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty folder means the working directory; a listing error just ends the sweep.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (!isLeftover(it->path().filename().string())) continue;
    struct stat info {};
    // lstat, so a link is judged as itself and never followed into another file or folder.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (kind == LeftoverKind::kFile ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) continue;
    FileLock probe;
    if (probe.TryLock(path) != LockOutcome::kLocked) continue;  // a live run's, or no telling
    if (kind == LeftoverKind::kFile) {
      ::unlink(path.c_str());
    } else {
      std::error_code removed;
      fs::remove_all(path, removed);
    }
  }
}

bool IsNumberPair(std::string_view text) {
  const std::size_t dash = text.find('-');
  // "12-3" passes; "-3", "12-", "12" and "1-2-3" fail.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == text.size()) return false;
  return text.find_first_not_of("0123456789-") == std::string_view::npos &&
         text.find('-', dash + 1) == std::string_view::npos;
}

}  // namespace vbm
