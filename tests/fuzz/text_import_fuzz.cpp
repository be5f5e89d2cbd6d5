// Book > Import > Algebraic on any file: the import runs to its end at the start position and
// leaves a sound book, whatever the lines hold.
#include <string>

#include "fuzz_support.h"
#include "import/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("lines.txt", data, size);
  vbm::fuzz::StartedSession started(20'000);
  const vbm::ImportOutcome outcome = vbm::ImportAlgebraicFile(started.session, path);
  FUZZ_CHECK(outcome == vbm::ImportOutcome::kDone);
  vbm::fuzz::CheckImportEnded(started.session);
  return 0;
}
