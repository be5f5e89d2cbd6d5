// The imports as the front end starts them on the session: the menu commands with their path
// prompt and summary, and the runs handed the session's run context.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "core/session_guards.h"
#include "core/summary_line.h"
#include "import/binary_import.h"
#include "import/import_summary.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_merge_input.h"
#include "import/pgn/pgn_reader.h"
#include "import/polyglot_import.h"
#include "import/text_import.h"
#include "platform/paths.h"

namespace vbm {

// The prompt opens in the data folder, with a slash so the user lands inside it; an empty optional
// means the prompt was cancelled, and every import returns at once on that.
std::optional<std::string> AskImportPath(Session& session, PathPurpose purpose) {
  return session.frontEnd().AskPath("Path", DataFolder() + "/", purpose);
}

// The analysis window is shown before the prompt, so it stays up even when the user cancels the
// prompt or the run fails.
void ImportBinary(Session& session) {
  ScopedBusy busy(session);
  session.ShowAnalysisWindow();
  const std::optional<std::string> path = AskImportPath(session, PathPurpose::kOpenExport);
  if (!path) return;
  ImportCounts counts;
  // A cancelled run says so in the status bar instead.
  const ImportOutcome outcome = ImportBinaryFile(session, *path, &counts);
  // kStopped gets a summary too, because the entries stored before the stop stay in the book; a
  // missing file or an interrupted run shows no summary here.
  if (outcome == ImportOutcome::kDone || outcome == ImportOutcome::kStopped) {
    ReportSummary(session, ImportSummaryText(ImportKind::kBinary, counts));
  }
}

// Unlike the binary import, only a finished run (kDone) gets a summary, and the analysis window is
// not shown first.
void ImportAlgebraic(Session& session) {
  ScopedBusy busy(session);
  const std::optional<std::string> path = AskImportPath(session, PathPurpose::kOpenText);
  if (!path) return;
  ImportCounts counts;
  // A cancelled run says so in the status bar instead.
  if (ImportAlgebraicFile(session, *path, &counts) == ImportOutcome::kDone) {
    ReportSummary(session, ImportSummaryText(ImportKind::kAlgebraic, counts));
  }
}

// The report that ImportPolyglotFile returns is dropped, so this command builds no summary line of
// its own.
void ImportPolyglot(Session& session) {
  ScopedBusy busy(session);
  session.ShowAnalysisWindow();
  const std::optional<std::string> path = AskImportPath(session, PathPurpose::kOpenPolyglot);
  if (!path) return;
  ImportPolyglotFile(session, *path);
}

// These Session overloads only pass session.run() to the RunContext versions, so a menu command
// and a caller that holds only a run context go through the same import code.
ImportOutcome ImportBinaryFile(Session& session, const std::string& path, ImportCounts* counts) {
  return ImportBinaryFile(session.run(), path, counts);
}

ImportOutcome ImportAlgebraicFile(Session& session, const std::string& path, ImportCounts* counts) {
  return ImportAlgebraicFile(session.run(), path, counts);
}

PolyglotImportReport ImportPolyglotFile(Session& session, const std::string& path) {
  return ImportPolyglotFile(session.run(), path);
}

// newEntries is passed through as it is; the caller keeps ownership of the vector and may pass
// null only where the RunContext version accepts it.
PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path, const PgnReadOptions& options,
                          const PgnProgress& progress, EarlyEndUse use, std::vector<std::uint64_t>* newEntries) {
  return ReadPgnFile(session.run(), buffer, path, options, progress, use, newEntries);
}

PgnReadReport ReadPgnInput(Session& session, PgnBuffer& buffer, std::unique_ptr<ByteSource> input,
                           const std::string& name, const PgnReadOptions& options, const PgnProgress& progress,
                           EarlyEndUse use, std::vector<std::uint64_t>* newEntries) {
  // The byte source is moved into the RunContext version, and this overload keeps no hold on it.
  return ReadPgnInput(session.run(), buffer, std::move(input), name, options, progress, use, newEntries);
}

PgnReadReport ReadPgnRangeToPart(Session& session, const std::string& path, const PgnByteRange& range,
                                 const PgnReadOptions& options, std::size_t memoryLimit, const std::string& part,
                                 const PgnProgress& progress) {
  return ReadPgnRangeToPart(session.run(), path, range, options, memoryLimit, part, progress);
}

PgnMergeReport MergePgnBuffer(Session& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                              const PgnProgress& progress) {
  return MergePgnBuffer(session.run(), buffer, options, progress);
}

PgnMergeReport MergePgnInputs(Session& session, const MergeInputs& inputs, const PgnMergeOptions& options,
                              const PgnProgress& progress) {
  return MergePgnInputs(session.run(), inputs, options, progress);
}

}  // namespace vbm
