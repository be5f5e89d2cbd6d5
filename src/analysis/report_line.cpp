/*
 * Turns the leading moves of an analysis line into a game line and plays it. From the initial
 * position this goes through the session's Apply path; from a set-up FEN position the moves are
 * played one by one.
 */
#include "analysis/report_line.h"

#include <optional>
#include <vector>

#include "chess/moves.h"
#include "core/session.h"
#include "core/session_guards.h"

namespace vbm {

std::string ReportedGameLine(std::string_view reportLine) {
  std::string line;
  std::size_t i = 0;
  while (i < reportLine.size()) {
    while (i < reportLine.size() && (reportLine[i] == ' ' || reportLine[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < reportLine.size() && reportLine[end] != ' ' && reportLine[end] != '\t') ++end;
    const std::string_view word = reportLine.substr(i, end - i);
    const std::optional<std::vector<Move>> move = ParseGameLine(word);
    if (word.empty() || !move || move->size() != 1) break;
    AppendMoveTextTo(line, word);
    i = end;
  }
  return line;
}

bool PlayReportedLine(Session& session, std::string_view reportLine) {
  const std::string line = ReportedGameLine(reportLine);
  if (line.empty()) return false;
  if (session.setUpFen().empty()) {
    session.SetGameText(line);
    return session.ApplyGameLineText();
  }
  // From a set-up position: Apply would start from the initial position, so the moves are
  // played here on the position set up again.
  const std::optional<Position> start = ParseFen(session.setUpFen());
  const std::optional<std::vector<Move>> moves = ParseGameLine(line);
  // The FEN and the whole line are checked before the board changes, so an unplayable line leaves
  // the current position as it was.
  if (!start || !moves || !LineIsPlayable(*start, *moves)) {
    session.frontEnd().ShowMessage("Invalid Gameline!", Buttons::kOk);
    return false;
  }
  // The set-up FEN is read again so the moves start from it, whatever position the board shows
  // now.
  session.SetFenText(session.setUpFen());
  session.ReadFenClicked();
  for (std::size_t i = 0; i < moves->size(); ++i) {
    const Move& m = (*moves)[i];
    // Each move's target square passes through StoredCastlingTarget on the position before the
    // move, so it has to be computed just before that move is made.
    const Move stored(m.from, StoredCastlingTarget(session.position(), m.from, m.to), m.promotion);
    if (i + 1 == moves->size()) {
      session.MakeMoveChecked(stored, true);  // only the last move updates the window
    } else {
      ScopedDisplayOff quiet(session);
      session.MakeMoveChecked(stored, true);
    }
  }
  session.GenerateMoves();
  return true;
}

}  // namespace vbm
