/*
 * Asks for an export path in a loop: a cancelled prompt gives nothing, a free path comes back as
 * is, and a path where a file exists needs a Yes to be replaced.
 */
#include "analysis/export_target.h"

#include "platform/paths.h"

namespace vbm {

std::optional<ExportTarget> AskExportTarget(FrontEnd& fe, PathPurpose purpose, const std::string& defaultName) {
  std::string suggested = DataFolder() + "/" + defaultName;
  for (;;) {
    std::optional<std::string> path = fe.AskPath("Path", suggested, purpose);
    if (!path) return std::nullopt;
    if (!FileExists(*path)) return ExportTarget{std::move(*path), false};
    if (fe.ShowMessage(kReplaceFileQuestion, Buttons::kYesNo) == Answer::kYes) {
      return ExportTarget{std::move(*path), true};
    }
    suggested = std::move(*path);
  }
}

}  // namespace vbm
