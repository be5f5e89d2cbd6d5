// booktool: the headless core on a book file from the shell. The commands register themselves
// (commands.h); this only hands over the command line and makes sure the output got out.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/signal_cleanup.h"

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write must fail with EFBIG, which a save reports like any
  // failed write, instead of raising SIGXFSZ, which ends the program in the middle of the save.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl+C and kill end the program by the signal still, but without leaving temporary files.
  vbm::InstallSignalCleanup();
  const std::vector<std::string> args(argv + 1, argv + argc);
  int code = vbm::cli::RunBooktool(args);
  // A full disk or a closed pipe must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("booktool: couldn't write the output\n", stderr);
    code = vbm::cli::kExitFailure;
  }
  return code;
}
