// The runs of this library as the front end starts them on the session: the Polyglot export's
// menu command, and the runs handed the session's run context.
#include <optional>
#include <string>

#include "analysis/export_target.h"
#include "analysis/polyglot_export.h"
#include "analysis/run_analysis.h"
#include "core/session.h"
#include "core/session_guards.h"

namespace vbm {

namespace {

constexpr const char* kCannotWriteMessage = "ERROR: Couldn't write file!";
constexpr const char* kPolyglotFileName = "book.bin";

}  // namespace

AnalysisResult ExecuteAnalysis(Session& session, const AnalysisRequest& request) {
  return ExecuteAnalysis(session.run(), request);
}

PolyglotExportResult ExportPolyglotFile(Session& session, const std::string& path, PolyglotShares shares,
                                        ExportWriter::Existing existing) {
  return ExportPolyglotFile(session.run(), path, shares, existing);
}

void ExportPolyglot(Session& session, PolyglotShares shares) {
  ScopedBusy busy(session);
  session.ShowAnalysisWindow();
  const std::optional<ExportTarget> target =
      AskExportTarget(session.frontEnd(), PathPurpose::kSavePolyglot, kPolyglotFileName);
  if (!target) return;
  if (target->path.empty()) {
    session.frontEnd().ShowMessage(kCannotWriteMessage, Buttons::kOk);
    return;
  }
  ExportPolyglotFile(session, target->path, shares,
                     target->replace ? ExportWriter::Existing::kReplace : ExportWriter::Existing::kKeep);
}

}  // namespace vbm
