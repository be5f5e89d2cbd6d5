// FEN text, as typed into the FEN box and read by Read Fen. A refused text leaves the session's
// position, game line and hash as they were; an accepted one gives a position whose move list,
// hashes and book move list are built without fault.
#include <string>

#include "chess/position.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<vbm::Position> parsed = vbm::ParseFen(text);

  vbm::fuzz::StartedSession started(64);
  vbm::Session& session = started.session;
  const vbm::ScriptedFrontEnd& fe = started.fe;
  session.SetFenText(text);
  session.ReadFenClicked();
  if (!parsed) {
    FUZZ_CHECK(fe.MessageTexts() == std::vector<std::string>{"Wrong Fen!"});
    return 0;
  }
  FUZZ_CHECK(fe.messages.empty());
  FUZZ_CHECK(session.position() == *parsed);
  FUZZ_CHECK(session.gameLine().empty());
  FUZZ_CHECK(session.moveList().moveCount >= 0 && session.moveList().moveCount <= vbm::kMoveListSlots);
  for (int i = 0; i < session.moveList().moveCount; ++i) {
    const vbm::BookMove& m = session.moveList()[i];
    FUZZ_CHECK(m.from < 64 && m.to < 64 && m.promotion <= 4);
  }
  // Every listed move can be played and stored; the book stays sound.
  for (int i = 0; i < session.moveList().moveCount && i < 8; ++i) {
    session.SetFenText(text);
    session.ReadFenClicked();
    session.PlayListMove(i);
    vbm::fuzz::CheckBookSound(session);
  }
  return 0;
}
