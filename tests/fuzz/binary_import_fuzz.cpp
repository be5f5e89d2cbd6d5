// Book > Import > Binary on any file: the replay ends (done or stopped with a message), back at
// the start position, with a sound book.
#include <string>

#include "fuzz_support.h"
#include "import/binary_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("export.bin", data, size);
  vbm::fuzz::StartedSession started(20'000);
  const vbm::ImportOutcome outcome = vbm::ImportBinaryFile(started.session, path);
  FUZZ_CHECK(outcome == vbm::ImportOutcome::kDone || outcome == vbm::ImportOutcome::kStopped);
  vbm::fuzz::CheckImportEnded(started.session);
  return 0;
}
