/*
 * Hands out the paths of a PGN buffer's run files in a temporary folder of its own, made at the
 * first request, and keeps the list of runs with the reading each belongs to and whether it holds
 * records. Before that first folder is made, folders named like run folders and left in the
 * temporary directory are swept, once per temporary directory per process. ReplaceAll collapses
 * the list to a single merged run, and Clear or the destructor empties the list and removes the
 * folder.
 */
#include "import/pgn/pgn_runs.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <filesystem>
#include <system_error>

namespace vbm {

namespace {

constexpr const char* kFolderPrefix = "vbm-pgn-";

// The folders of readings killed before they could remove theirs, whose lock is free:
// vbm-pgn-XXXXXX (mkdtemp), or vbm-pgn-<pid>-<n> as earlier versions named them.
bool IsRunFolderName(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return false;
  const std::string_view rest = name.substr(std::string_view(kFolderPrefix).size());
  // Six ASCII letters or digits after the prefix, as in vbm-pgn-a1B2c3; the <pid>-<n> form is left
  // to IsNumberPair.
  const bool made = rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                    });
  return made || IsNumberPair(rest);
}

void RemoveStaleFolders(const std::filesystem::path& base) {
  RemoveLeftovers(base.string(), IsRunFolderName, LeftoverKind::kFolder);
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
  if (!folder_.made()) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      error = "Cannot find the temporary folder: " + ec.message();
      return false;
    }
    {
      // Once for each temporary folder the process uses.
      static std::mutex mutex;
      // Shared by every PgnRuns in the process, keyed by the temporary folder's path; the mutex
      // keeps two buffers making their first folder at once from both sweeping.
      static std::set<std::string> cleaned;
      const std::lock_guard lock(mutex);
      // insert's second is true only the first time a path is seen, so later folders in the same
      // directory skip the sweep.
      if (cleaned.insert(base.string()).second) RemoveStaleFolders(base);
    }
    // A folder no other process or buffer uses, locked while this buffer has it.
    if (!folder_.Create(base.string(), kFolderPrefix)) {
      error = "Cannot make a temporary folder in " + base.string() + ": " + std::strerror(folder_.error());
      return false;
    }
  }
  // next_ only grows for this buffer, so names never repeat in its folder: the third call gives
  // run-2.part.
  path = (fs::path(folder_.path()) / ("run-" + std::to_string(next_++) + ".part")).string();
  return true;
}

void PgnRuns::ReplaceAll(Run merged) {
  std::error_code ec;
  for (const Run& r : runs_) {
    // The merged run may reuse one of the old paths, whose file must stay; a failed removal is
    // ignored through `ec` rather than thrown.
    if (r.path != merged.path) std::filesystem::remove(r.path, ec);
  }
  runs_.assign(1, std::move(merged));
}

void PgnRuns::Clear() {
  runs_.clear();
  folder_.Remove();
}

}  // namespace vbm
