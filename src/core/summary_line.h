// The one line that ends an import or a clean-up: what it read and what it changed. It goes at
// the end of the analysis text and into the main window's status bar.
#pragma once

#include <string>

namespace vbm {

class Session;

void ReportSummary(Session& session, const std::string& line);

}  // namespace vbm
