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
  // Apply replays from where the game line starts, a set-up position included.
  session.SetGameText(line);
  return session.ApplyGameLineText();
}

}  // namespace vbm
