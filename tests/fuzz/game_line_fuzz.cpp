// The game-line box: Apply and Back on any text. A line that cannot be read is refused with
// "Invalid Gameline!" and changes nothing; any other line is replayed and stored, and the book
// stays sound whatever moves it holds.
#include <string>

#include "chess/moves.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vbm::fuzz::StartedSession started(4096);
  vbm::Session& session = started.session;
  const vbm::ScriptedFrontEnd& fe = started.fe;

  session.SetGameText(text);
  session.ApplyGameLine();
  vbm::fuzz::CheckBookSound(session);
  if (!fe.messages.empty() && fe.messages.front().text == "Invalid Gameline!") {
    FUZZ_CHECK(session.book().entryCount() == 0);
    FUZZ_CHECK(session.gameLine().empty());
  }
  // The line now shown is taken back move by move down to the start.
  for (int guard = 0; guard < 300 && !session.view().main.gameText.empty(); ++guard) {
    const std::string before = session.view().main.gameText;
    session.TakeBackMove();
    vbm::fuzz::CheckBookSound(session);
    if (session.view().main.gameText == before) break;  // refused: nothing more to take back
  }
  return 0;
}
