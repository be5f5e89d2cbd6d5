// Book > Import > Binary on any file: the replay ends (done or stopped with a message), back at
// the start position, with a sound book.
#include <string>

#include "core/scripted_front_end.h"
#include "core/session.h"
#include "fuzz_support.h"
#include "import/binary_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("export.bin", data, size);
  vbm::ScriptedFrontEnd fe;
  vbm::Session session(fe, 20'000);
  session.displayUpdatesOn = true;
  session.ReadFen();
  const vbm::ImportOutcome outcome = vbm::ImportBinaryFile(session, path);
  FUZZ_CHECK(outcome == vbm::ImportOutcome::kDone || outcome == vbm::ImportOutcome::kStopped);
  vbm::fuzz::CheckBookSound(session.book);
  FUZZ_CHECK(session.gameLine.empty());
  FUZZ_CHECK(!session.busy);
  return 0;
}
