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

  // A UCI engine that answers "uci" and "isready" at once and runs `onGo` (shell text, with the
  // FEN of the last "position fen" in $fen) for each "go". It logs every command it reads to the
  // file `name`.log and its process id to `name`.starts at each start.
  std::string Uci(const std::string& name, const std::string& onGo) {
    const std::string log = File(name + ".log");
    return Script(name + ".sh", "echo $$ >> '" + File(name + ".starts") +
                                    "'\n"
                                    "while read -r cmd rest; do\n"
                                    "  echo \"$cmd${rest:+ $rest}\" >> '" +
                                    log +
                                    "'\n"
                                    "  case \"$cmd\" in\n"
                                    "    uci) echo 'id name fake'; echo uciok ;;\n"
                                    "    isready) echo readyok ;;\n"
                                    "    position) fen=\"${rest#fen }\" ;;\n"
                                    "    go)\n" +
                                    onGo +
                                    "\n      ;;\n"
                                    "    quit) exit 0 ;;\n"
                                    "  esac\n"
                                    "done");
  }
  // How many lines the file holds (0 when it does not exist).
  int LineCount(const std::string& name) const {
    const std::string text = Read(name);
    int n = 0;
    for (char c : text) n += c == '\n' ? 1 : 0;
    return n;
  }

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
