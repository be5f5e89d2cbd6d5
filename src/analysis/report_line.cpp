#include "analysis/report_line.h"

#include <optional>
#include <vector>

#include "chess/moves.h"
#include "core/session.h"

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
  if (session.setUpFen.empty()) {
    session.view.main.gameText = line;
    return session.ApplyGameLineText();
  }
  // From a set-up position: Apply would start from the initial position, so the moves are
  // played here on the position set up again.
  const std::optional<Position> start = ParseFen(session.setUpFen);
  const std::optional<std::vector<Move>> moves = ParseGameLine(line);
  if (!start || !moves || !LineIsPlayable(*start, *moves)) {
    session.frontEnd().ShowMessage("Invalid Gameline!", Buttons::kOk);
    return false;
  }
  session.view.main.fenText = session.setUpFen;
  session.ReadFenClicked();
  for (std::size_t i = 0; i < moves->size(); ++i) {
    session.displayUpdatesOn = i + 1 == moves->size();  // only the last move updates the window
    const Move& m = (*moves)[i];
    session.MakeMoveChecked(Move(m.from, StoredCastlingTarget(session.position, m.from, m.to), m.promotion), true);
  }
  session.displayUpdatesOn = true;
  session.GenerateMoves();
  return true;
}

}  // namespace vbm
