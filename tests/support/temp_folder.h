// A fresh folder under the system's temporary folder for one test. The process id and the clock
// go into its name, so tests running side by side never share one.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vbm::test {

inline std::filesystem::path MakeUniqueTempFolder(const std::string& prefix) {
  const auto unique =
      std::to_string(::getpid()) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + unique);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace vbm::test
