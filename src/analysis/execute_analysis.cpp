// The run of one operation without questions: the walk with the operation's visitor, then what
// needs the whole walk (the export file, orphan removal) and the report.
#include <memory>
#include <optional>
#include <string>

#include "analysis/analysis_visitors.h"
#include "analysis/export_writer.h"
#include "analysis/run_analysis.h"
#include "core/run_guards.h"
#include "walk/walk_run.h"

namespace vbm {

namespace {

using enum AnalysisOperation;

constexpr const char* kCannotWriteMessage = "ERROR: Couldn't write file!";
constexpr const char* kFileExistsMessage = "ERROR: File already existing!";

// The message for a file that cannot be written, with the path and the system's reason for the
// failure, when there is one, on a second line.
std::string CannotWriteText(const std::string& path, const std::string& reason) {
  return std::string(kCannotWriteMessage) + "\r\n" + path + (reason.empty() ? "" : ": " + reason);
}

bool RequestIsValid(const AnalysisRequest& r) {
  switch (r.operation) {
    case kFindComment: return r.comment >= 1 && r.comment <= 7;
    case kMiniMax: return r.jump >= 0 && r.jump <= 32767;
    case kExport: return !r.exportPath.empty();
    case kFindWeakMoves: return r.minGames >= 1 && r.belowPercent >= 0 && r.belowPercent <= 100;
    default: return r.operation >= kFindComment && r.operation <= kExport;
  }
}

// The visitor of the operation; the export writes into `exportFile`.
std::unique_ptr<WalkVisitor> VisitorOf(RunContext& context, const AnalysisRequest& request, ExportWriter& exportFile) {
  switch (request.operation) {
    case kRemoveOrphans: return std::make_unique<ReachedEntries>(context.book().entryCount());
    case kMiniMax: return std::make_unique<MiniMax>(context, request.jump);
    case kFindPosition: return std::make_unique<PositionSearch>(context, request.targetKey);
    case kExport: return std::make_unique<ExportRecords>(context, exportFile);
    case kFindWeakMoves: return std::make_unique<WeakMoveSearch>(context, request.minGames, request.belowPercent);
    default: return std::make_unique<EntrySearch>(context, request);
  }
}

}  // namespace

AnalysisResult ExecuteAnalysis(RunContext& context, const AnalysisRequest& request) {
  AnalysisResult result;
  if (!RequestIsValid(request)) return result;
  const AnalysisOperation op = request.operation;
  CancellableRun cancellable(context);
  FrontEnd& fe = context.frontEnd();
  context.ShowReport();

  ExportWriter exportFile;
  if (op == kExport) {
    const ExportWriter::Status status = exportFile.Open(
        request.exportPath, request.replaceExport ? ExportWriter::Existing::kReplace : ExportWriter::Existing::kKeep);
    if (status == ExportWriter::Status::kExists) {
      fe.ShowMessage(kFileExistsMessage, Buttons::kOk);
      result.outcome = AnalysisOutcome::kRefused;
      return result;
    }
    if (status != ExportWriter::Status::kOk) {
      fe.ShowMessage(CannotWriteText(request.exportPath, exportFile.reason()), Buttons::kOk);
      result.outcome = AnalysisOutcome::kFailed;
      return result;
    }
  }

  // MiniMax and Remove Orphans change the book: each is one step of the undo history.
  std::optional<UndoableRun> undoable;
  if (op == kMiniMax || op == kRemoveOrphans) {
    undoable.emplace(context);
    if (undoable->declined()) return result;
  }
  WalkRun run(context);
  const std::unique_ptr<WalkVisitor> visitor = VisitorOf(context, request, exportFile);
  const WalkSummary walk = run.Walk(*visitor);
  result.leafCount = walk.leafCount;
  result.visitedEntries = walk.visitedEntries;
  if (walk.cancelled) {
    // Nothing that needs the whole walk is done: no export file, no orphan removal.
    result.outcome = AnalysisOutcome::kInterrupted;
    run.Report("");
    run.End();
    return result;
  }
  result.outcome = AnalysisOutcome::kFinished;
  std::string lines;
  if (op == kExport) {
    result.exportRecords = exportFile.records();
    const ExportWriter::Status status = exportFile.Commit();
    if (status == ExportWriter::Status::kExists) {
      fe.ShowMessage(kFileExistsMessage, Buttons::kOk);
      result.outcome = AnalysisOutcome::kRefused;
    } else if (status != ExportWriter::Status::kOk) {
      fe.ShowMessage(CannotWriteText(request.exportPath, exportFile.reason()), Buttons::kOk);
      result.outcome = AnalysisOutcome::kFailed;
    }
  }
  if (op == kRemoveOrphans) {
    const auto& reached = static_cast<const ReachedEntries&>(*visitor);
    result.orphansRemoved = context.writableBook().Compact([&reached](std::int32_t i) { return reached.Reached(i); });
    lines.push_back('\n');
    lines += std::to_string(result.orphansRemoved);
    lines += " Orphans found and removed";
  }
  // The values changed: the list shows them.
  if (op == kMiniMax) context.RefreshMoveList();
  run.Report(lines);
  run.End();
  return result;
}

}  // namespace vbm
