// pgn_buffer_bytes: the memory the PGN statistics buffer holds after reading files, per position:
// records and their table together, without the book, the new moves or the reading's blocks.
//
//   pgn_buffer_bytes FILE...
#include <cstdio>
#include <string>

#include "support/scripted_front_end.h"
#include "core/session.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: pgn_buffer_bytes FILE...\n", stderr);
    return 2;
  }
  vbm::ScriptedFrontEnd fe;
  vbm::Session session(fe);
  vbm::PgnBuffer buffer;
  for (int i = 1; i < argc; ++i) {
    if (!vbm::ReadPgnFile(session, buffer, argv[i], {}).loaded) return 1;
  }
  const double positions = static_cast<double>(buffer.size());
  std::printf("positions %lld, buffer %.1f MB, %.1f bytes per position\n", static_cast<long long>(buffer.size()),
              static_cast<double>(buffer.bytes()) / (1 << 20),
              positions > 0 ? static_cast<double>(buffer.bytes()) / positions : 0.0);
  return 0;
}
