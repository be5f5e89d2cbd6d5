// Engines for the engine-link tests: small shell scripts written into a temporary folder, and the
// real engine the set-up script installs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/temp_folder.h"

namespace vbm::test {

class FakeEngines {
 public:
  FakeEngines() : dir_(MakeUniqueTempFolder("vbm-engines-")) {}
  ~FakeEngines() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeEngines(const FakeEngines&) = delete;
  FakeEngines& operator=(const FakeEngines&) = delete;

  // Writes an executable /bin/sh script with `body` and returns its path.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // An engine that copies everything it reads into the file `received` and prints nothing.
  std::string Recorder() { return Script("recorder.sh", "exec cat > '" + File("received") + "'"); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
};

// Where the set-up script's engine lives: Debian puts it in /usr/games, outside the usual PATH.
// Empty when it is nowhere, which the tests that need it report as a failure.
inline std::string RealEnginePath() {
  if (::access("/usr/games/stockfish", X_OK) == 0) return "/usr/games/stockfish";
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/stockfish";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace vbm::test
