#include "import/pgn_runs.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace vbm {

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
    static std::atomic<unsigned> folders{0};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
      error = "Cannot find the temporary folder: " + ec.message();
      return false;
    }
    // A folder no other process or buffer uses: the process id and a count in its name.
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      const fs::path candidate = base / ("vbm-pgn-" + std::to_string(::getpid()) + "-" + std::to_string(folders++));
      if (fs::create_directory(candidate, ec)) folder_ = candidate.string();
    }
    if (folder_.empty()) {
      error = "Cannot make a temporary folder in " + base.string() + (ec ? ": " + ec.message() : std::string());
      return false;
    }
  }
  path = (fs::path(folder_) / ("run-" + std::to_string(next_++) + ".part")).string();
  return true;
}

void PgnRuns::ReplaceAll(Run merged) {
  std::error_code ec;
  for (const Run& r : runs_) {
    if (r.path != merged.path) std::filesystem::remove(r.path, ec);
  }
  runs_.assign(1, std::move(merged));
}

void PgnRuns::Clear() {
  runs_.clear();
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
}

}  // namespace vbm
