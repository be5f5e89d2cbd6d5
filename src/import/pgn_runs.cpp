/*
 * Keeps one buffer's run files in a temporary folder of its own, made on the first NewPath and
 * named vbm-pgn-<pid>-<n>. NewPath then hands out run-<k>.part paths inside that folder. The
 * accessors copy paths out of runs_: all of them, those whose records are set, or those of one
 * reading. ReplaceAll deletes every other run file when one merged run takes the place of all.
 * Clear, which the destructor also runs, deletes the whole folder.
 */
#include "import/pgn_runs.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <filesystem>
#include <system_error>

namespace vbm {

namespace {

constexpr const char* kFolderPrefix = "vbm-pgn-";

// Folders left by readings whose process was killed before it could remove them: named
// vbm-pgn-<pid>-<n>, and their process is gone. A folder of a living process stays.
void RemoveStaleFolders(const std::filesystem::path& base) {
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec);
  const std::string prefix = kFolderPrefix;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // Only names of the form <digits>-<digits> pass: for vbm-pgn-1234-7, rest is 1234-7 and dash
    // is 4. A pid of more than nine digits is refused, which keeps it within std::stol's range.
    if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos) {
      continue;
    }
    const auto owner = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    // A folder is removed only when kill with signal 0 fails with ESRCH, meaning no such process.
    // Success, or any other error such as EPERM for another user's process, keeps it.
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code removed;
    // A symbolic link with a matching name is left alone rather than followed.
    if (it->is_directory(removed) && !it->is_symlink(removed)) std::filesystem::remove_all(it->path(), removed);
  }
}

}  // namespace

PgnRuns::~PgnRuns() { Clear(); }

std::vector<std::string> PgnRuns::Paths() const {
  std::vector<std::string> paths;
  for (const Run& r : runs_) paths.push_back(r.path);
  return paths;
}

std::vector<std::string> PgnRuns::RecordPaths() const {
  std::vector<std::string> paths;
  for (const Run& r : runs_) {
    if (r.records) paths.push_back(r.path);
  }
  return paths;
}

std::vector<std::string> PgnRuns::PathsOfReading(int reading) const {
  std::vector<std::string> paths;
  for (const Run& r : runs_) {
    if (r.reading == reading) paths.push_back(r.path);
  }
  return paths;
}

bool PgnRuns::NewPath(std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  if (folder_.empty()) {
    // Shared by every PgnRuns of the process, so two buffers of one process never take the same
    // folder name.
    static std::atomic<unsigned> folders{0};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      error = "Cannot find the temporary folder: " + ec.message();
      return false;
    }
    {
      // Once for each temporary folder the process uses.
      static std::mutex mutex;
      static std::set<std::string> cleaned;
      const std::lock_guard lock(mutex);
      if (cleaned.insert(base.string()).second) RemoveStaleFolders(base);
    }
    // A folder no other process or buffer uses: the process id and a count in its name.
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      // create_directory returns false when the name already exists, so up to 100 counts are
      // tried; ec keeps the last attempt's error for the message.
      const fs::path candidate = base / (kFolderPrefix + std::to_string(::getpid()) + "-" + std::to_string(folders++));
      if (fs::create_directory(candidate, ec)) folder_ = candidate.string();
    }
    if (folder_.empty()) {
      error = "Cannot make a temporary folder in " + base.string() + (ec ? ": " + ec.message() : std::string());
      return false;
    }
  }
  // next_ counts per instance, giving run-0.part, run-1.part and so on inside the folder.
  path = (fs::path(folder_) / ("run-" + std::to_string(next_++) + ".part")).string();
  return true;
}

// The merged run may reuse one input's path, so that file is spared; removal errors are ignored.
void PgnRuns::ReplaceAll(Run merged) {
  std::error_code ec;
  for (const Run& r : runs_) {
    if (r.path != merged.path) std::filesystem::remove(r.path, ec);
  }
  runs_.assign(1, std::move(merged));
}

void PgnRuns::Clear() {
  runs_.clear();
  // Emptying folder_ lets a later NewPath make a fresh folder; the stale scan is not repeated for
  // the same base.
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
}

}  // namespace vbm
