/*
 * Appends the line to the analysis text on a line of its own, adding a break first when the text
 * does not end with one, and shows it on the status line.
 */
#include "core/summary_line.h"

#include "core/session.h"

namespace vbm {

void ReportSummary(Session& session, const std::string& line) {
  const std::string& text = session.view().analysis.text;
  if (!text.empty() && text.back() != '\n') session.AppendAnalysisText("\n");
  session.AppendAnalysisText(line);
  session.AppendAnalysisText("\n");
  session.ShowStatusLine(line);
}

}  // namespace vbm
