// The interactive part of an analysis run: the start-position question and the input dialogs
// with their retry loops. The run itself is ExecuteAnalysis.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/export_target.h"
#include "analysis/run_analysis.h"
#include "analysis/run_name.h"
#include "book/book_entry.h"
#include "core/session_guards.h"
#include "core/session.h"
#include "core/summary_line.h"
#include "platform/text.h"

namespace vbm {

namespace {

// The default export name, suggested in the data folder.
constexpr const char* kExportFileName = "export.bin";

std::string_view Trim(std::string_view text) { return TrimChars(text, kSpacesAndTabs); }

bool AskRetry(FrontEnd& fe, const char* message) {
  return fe.ShowMessage(message, Buttons::kRetryCancel) == Answer::kRetry;
}

// Loops until a mark is recognised. A cancelled prompt gives code 0, the same as an unknown mark,
// so it also leads to the Retry question; only Cancel there ends the run.
bool AskComment(FrontEnd& fe, int& comment) {
  for (;;) {
    const std::optional<std::string> answer = fe.AskText("Enter Comment: ! / !! / ? / ?? / !? / ?! / *", "", "");
    const int code = answer ? CommentCodeOfMark(Trim(*answer)) : 0;
    if (code != 0) {
      comment = code;
      return true;
    }
    if (!AskRetry(fe, "Invalid Comment!")) return false;
  }
}

bool AskJump(FrontEnd& fe, int& jump) {
  for (;;) {
    const std::optional<std::string> answer =
        fe.AskText("Critical Score Jump: default 50 (in centipawns)\n0 to disable", "", "50");
    const std::optional<double> v = answer ? ParseDecimal(Trim(*answer)) : std::nullopt;
    // Fractions are accepted and floored: "50.9" gives a jump of 50, while "-1" or "40000" leads
    // to the Retry question.
    if (v && *v >= 0 && *v <= 32767) {
      jump = static_cast<int>(std::floor(*v));
      return true;
    }
    if (!AskRetry(fe, "Invalid Value!")) return false;
  }
}

// A malformed hash ends the run: walking with a half-converted key would search for a key the
// user never typed.
bool AskHash(FrontEnd& fe, Hash8& key) {
  const std::optional<std::string> answer =
      fe.AskText("Enter Hash in Hexadecimal format:", "Analyse", "0x0000000000000000");
  // Cancel ends the run quietly. An unreadable hash ends it with a message and, unlike the other
  // prompts, offers no retry.
  if (!answer) return false;
  if (!ParseHashText(Trim(*answer), key)) {
    fe.ShowMessage("Invalid Hash!", Buttons::kOk);
    return false;
  }
  return true;
}

// A whole number from `least` to `most`; Retry asks again.
bool AskWhole(FrontEnd& fe, const char* prompt, const char* defaultText, int least, int most, int& value) {
  for (;;) {
    const std::optional<std::string> answer = fe.AskText(prompt, "", defaultText);
    const std::optional<double> v = answer ? ParseDecimal(Trim(*answer)) : std::nullopt;
    // The floor test rejects fractions, so "20.5" fails even though it lies inside the range.
    if (v && *v >= least && *v <= most && std::floor(*v) == *v) {
      value = static_cast<int>(*v);
      return true;
    }
    if (!AskRetry(fe, "Invalid Value!")) return false;
  }
}

}  // namespace

void RunAnalysis(Session& session, AnalysisOperation operation) {
  // Operations outside the enumerated range are ignored, except kFindWeakMoves.
  if ((operation < AnalysisOperation::kFindComment || operation > AnalysisOperation::kExport) &&
      operation != AnalysisOperation::kFindWeakMoves) {
    return;
  }
  ScopedBusy busy(session);
  FrontEnd& fe = session.frontEnd();
  // Away from the start position the user confirms first. Cancel ends the run before the analysis
  // window opens.
  if (!session.gameLine().empty() && fe.ShowMessage(kNotAtStartQuestion, Buttons::kOkCancel) != Answer::kOk) return;
  session.ShowAnalysisWindow();

  AnalysisRequest request;
  request.operation = operation;
  switch (operation) {
    case AnalysisOperation::kFindComment:
      if (!AskComment(fe, request.comment)) return;
      break;
    case AnalysisOperation::kMiniMax:
      if (!AskJump(fe, request.jump)) return;
      break;
    case AnalysisOperation::kFindPosition:
    case AnalysisOperation::kFindPositionMove:
      if (!AskHash(fe, request.targetKey)) return;
      break;
    case AnalysisOperation::kFindWeakMoves:
      if (!AskWhole(fe, kWeakMinGamesPrompt, "20", 1, 1000000000, request.minGames)) return;
      if (!AskWhole(fe, kWeakBelowPrompt, "40", 0, 100, request.belowPercent)) return;
      break;
    case AnalysisOperation::kExport: {
      const std::optional<ExportTarget> target = AskExportTarget(fe, PathPurpose::kSaveExport, kExportFileName);
      if (!target) return;
      request.exportPath = target->path;
      request.replaceExport = target->replace;
      // A confirmed but empty path is refused here, before any run name is written.
      if (request.exportPath.empty()) {
        fe.ShowMessage("ERROR: Couldn't write file!", Buttons::kOk);
        return;
      }
      break;
    }
    default: break;
  }
  // The run's name must start on a line of its own, so an unfinished last line is closed first.
  const std::string& text = session.view().analysis.text;
  if (!text.empty() && text.back() != '\n') session.AppendAnalysisText("\n");
  session.AppendAnalysisText(AnalysisRunName(request, session.gameLine()) + "\n");
  // ExecuteAnalysis checks the request again and returns an empty result for one it does not
  // accept.
  const AnalysisResult result = ExecuteAnalysis(session, request);
  // The summary is given only for a finished orphan removal, and it reads the entry count after
  // the compaction.
  if (operation == AnalysisOperation::kRemoveOrphans && result.outcome == AnalysisOutcome::kFinished) {
    ReportSummary(session, RemoveOrphansSummary(result, session.book().entryCount()));
  }
}

}  // namespace vbm
