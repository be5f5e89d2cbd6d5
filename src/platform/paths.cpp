/*
 * Resolves the program's settings and data folders by a fixed precedence: an override set in the
 * process, then VBM_HOME, then an absolute XDG variable, then a folder under HOME. Each result is
 * built without trailing slashes, and nothing here creates a folder.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace vbm {

namespace {

constexpr std::string_view kFolderName = "VodirozBookManager";

// A function-local static shared by every call; empty means no override is set.
std::string& HomeOverride() {
  static std::string folder;
  return folder;
}

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ActiveOverride() {
  if (!HomeOverride().empty()) return WithoutTrailingSeparators(HomeOverride());
  const std::string env = EnvOrEmpty("VBM_HOME");
  if (!env.empty()) return WithoutTrailingSeparators(env);
  return {};
}

std::string HomeFolder() {
  const std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return WithoutTrailingSeparators(home);
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // Without HOME the working directory stands in, and "." when even that cannot be read.
  return ec ? std::string(".") : cwd.string();
}

// $<xdgVariable>/VodirozBookManager, or ~/<fallback>/VodirozBookManager when the variable is unset
// or not absolute (relative values are to be ignored).
std::string UserFolder(const char* xdgVariable, const char* fallback) {
  const std::string over = ActiveOverride();
  if (!over.empty()) return over;
  const std::string xdg = EnvOrEmpty(xdgVariable);
  // XDG_DATA_HOME="/srv/x/" gives "/srv/x/VodirozBookManager".
  if (!xdg.empty() && xdg.front() == '/') return WithoutTrailingSeparators(xdg) + "/" + std::string(kFolderName);
  return HomeFolder() + "/" + fallback + "/" + std::string(kFolderName);
}

}  // namespace

void SetHomeFolderOverride(std::string folder) { HomeOverride() = std::move(folder); }

std::string ConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string DataFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

bool FileExists(const std::string& path) {
  // A trailing separator is rejected before the filesystem is asked, since it names a folder.
  if (path.empty() || path.back() == '/') return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);  // follows links; false on any error
}

}  // namespace vbm
