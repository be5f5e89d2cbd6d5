// Book > Import > Algebraic on any file: the import runs to its end at the start position and
// leaves a sound book, whatever the lines hold.
#include <string>

#include "core/scripted_front_end.h"
#include "core/session.h"
#include "fuzz_support.h"
#include "import/text_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("lines.txt", data, size);
  vbm::ScriptedFrontEnd fe;
  vbm::Session session(fe, 20'000);
  session.displayUpdatesOn = true;
  session.ReadFen();
  const vbm::ImportOutcome outcome = vbm::ImportAlgebraicFile(session, path);
  FUZZ_CHECK(outcome == vbm::ImportOutcome::kDone);
  vbm::fuzz::CheckBookSound(session.book);
  FUZZ_CHECK(session.gameLine.empty());
  FUZZ_CHECK(!session.busy);
  return 0;
}
