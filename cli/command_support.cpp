#include "command_support.h"

#include <cstdio>
#include <optional>

#include "platform/paths.h"
#include "chess/moves.h"

namespace vbm::cli {

bool OpenBook(Session& session, CliFrontEnd& frontEnd, const std::string& path) {
  if (!FileExists(path)) {
    frontEnd.ShowMessage("booktool: " + path + ": File doesn't exist!", Buttons::kOk);
    return false;
  }
  session.displayUpdatesOn = false;
  session.bookPath = path;
  return session.LoadBook() && !frontEnd.errorShown();
}

std::string NormaliseLineText(std::string_view text) {
  std::string out;
  for (char c : TrimSpaces(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

bool SetUpPosition(Session& session, CliFrontEnd& frontEnd, const Arguments& args) {
  session.displayUpdatesOn = false;
  session.view.main.fenText = args.ValueOr("fen", std::string(kStartFen));
  if (!session.ReadFen()) return false;

  const std::optional<std::vector<Move>> moves = ParseGameLine(NormaliseLineText(args.ValueOr("line", "")));
  // Every move must be one of its position's moves, from the --fen position on.
  if (!moves || !LineIsPlayable(session.position, *moves)) {
    frontEnd.ShowMessage("Invalid Gameline!", Buttons::kOk);
    return false;
  }
  for (const Move& m : *moves) {
    session.MakeMove(Move(m.from, StoredCastlingTarget(session.position, m.from, m.to), m.promotion), false);
    // A move from an empty square has been reported by the core; the position after it means nothing.
    if (frontEnd.errorShown()) return false;
  }
  return true;
}

void Output::Flush() {
  if (buffer_.empty()) return;
  // A failed write leaves stdout's error flag set; main() reports it when it flushes.
  std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
  buffer_.clear();
}

}  // namespace vbm::cli
