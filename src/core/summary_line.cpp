#include "core/summary_line.h"

#include "core/session.h"

namespace vbm {

void ReportSummary(Session& session, const std::string& line) {
  std::string& text = session.view.analysis.text;
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  text += '\n';
  session.view.main.statusText = line;
  ++session.view.main.statusSerial;
}

}  // namespace vbm
