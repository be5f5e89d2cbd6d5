#include "core/book_revert.h"

#include <string>
#include <utility>

#include "book/book_file.h"
#include "platform/paths.h"
#include "core/session.h"
#include "core/session_guards.h"
#include "core/summary_line.h"

namespace vbm {

RevertOutcome RevertToSaved(Session& session) {
  if (session.busy()) return RevertOutcome::kCancelled;
  FrontEnd& fe = session.frontEnd();
  if (session.HasUnsavedChanges() && fe.ShowMessage(kRevertQuestion, Buttons::kOkCancel) != Answer::kOk) {
    return RevertOutcome::kCancelled;
  }
  // Loading a missing path would create it empty and replace the book with nothing.
  if (!FileExists(session.bookPath())) {
    fe.ShowMessage("File doesn't exist!", Buttons::kOk);
    return RevertOutcome::kFailed;
  }
  ScopedBusy busy(session);
  // The file is read into a book of its own, so a failed read leaves the one in memory alone.
  Book fresh(session.book().capacity());
  LoadCallbacks callbacks;
  callbacks.setCaption = [&fe](const std::string& caption) { fe.Progress(caption, 0, 0); };
  std::string error;
  LoadReport report;
  if (!LoadBookFile(session.bookPath(), fresh, callbacks, error, report)) {
    fe.ShowMessage(error, Buttons::kOk);
    return RevertOutcome::kFailed;
  }
  session.ReplaceBook(std::move(fresh), report.duplicatesDropped);

  if (!ParseFen(session.view().main.fenText)) session.SetFenText(std::string(kStartFen));
  session.ReadFen();
  ReportSummary(session,
                "Reverted to " + session.bookPath() + ": " + std::to_string(session.book().entryCount()) + " entries");
  return RevertOutcome::kReverted;
}

}  // namespace vbm
