// Shared by the fuzz harnesses: a check that stops the run with a message (a finding even where
// no sanitizer trips), a scratch file for the readers that take a path, and the book soundness
// test every harness applies after its reader has run.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "book/book_store.h"
#include "support/scripted_front_end.h"
#include "core/session.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace vbm::fuzz {

// A folder of this process's own under /dev/shm where there is one (saves sync their files, which
// is cheap in memory), else under the temporary folder; made once, reused by every input and
// removed when the process ends.
inline const std::filesystem::path& ScratchFolder() {
  struct Folder {
    Folder() {
      const std::filesystem::path shm("/dev/shm");
      const std::filesystem::path base =
          ::access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path();
      path = base / ("vbm-fuzz-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  };
  static const Folder folder;
  return folder.path;
}

// Writes `data` to a file named `name` in the scratch folder and returns its path.
inline std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = (ScratchFolder() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
  return path;
}

// Strict key order (so no key twice), the count within capacity, the editor's entry a real one,
// no batch left open.
inline void CheckBookSound(const Session& session) {
  const Book& b = session.book();
  FUZZ_CHECK(b.entryCount() >= 0 && b.entryCount() <= b.capacity());
  for (std::int32_t i = 1; i < b.entryCount(); ++i) FUZZ_CHECK(KeyNumber(b[i - 1]) < KeyNumber(b[i]));
  FUZZ_CHECK(session.currentEntry() >= -1 && session.currentEntry() < b.entryCount());
  FUZZ_CHECK(!b.inBatch());
}

// A session as the main window has it after start-up, on an empty book of `capacity` entries.
struct StartedSession {
  explicit StartedSession(std::int32_t capacity) : session(fe, capacity) { session.ReadFen(); }
  ScriptedFrontEnd fe;
  Session session;
};

// After an import, whatever the file held: a sound book, back at the start position, not busy.
inline void CheckImportEnded(const Session& session) {
  CheckBookSound(session);
  FUZZ_CHECK(session.gameLine().empty());
  FUZZ_CHECK(!session.busy());
}

}  // namespace vbm::fuzz
