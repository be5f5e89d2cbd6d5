#include "core/book_switch.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "book/book_file.h"
#include "core/recent_books.h"
#include "core/session.h"
#include "core/session_guards.h"
#include "core/startup.h"
#include "platform/paths.h"

namespace vbm {
namespace {

void Tell(Session& session, const std::string& text) { session.frontEnd().ShowMessage(text, Buttons::kOk); }

void RememberPath(Session& session, const std::string& path) {
  RememberRecentBook(path);
  session.SetRecentPaths(ReadRecentBooks());
  session.SetStartPath(path);
}

// The loaded book takes the place of the current one: the board starts over at the start
// position, as after a start-up.
void TakeBook(Session& session, const std::string& path, Book&& book, std::int32_t droppedOnLoad) {
  // The path first: the book's statistics are read from beside it.
  session.SetBookPath(path);
  session.ReplaceBook(std::move(book), droppedOnLoad);
  RememberPath(session, path);
  session.SetFenText(std::string(kStartFen));
  session.ReadFen();
  session.ShowStatusLine("Opened " + path + ": " + std::to_string(session.book().entryCount()) + " entries" +
                         (session.readOnly() ? " (read-only)" : ""));
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool MayLeaveBook(Session& session) {
  if (!session.HasUnsavedChanges()) return true;
  switch (session.frontEnd().ShowMessage(kLeaveBookQuestion, Buttons::kSaveDiscardCancel)) {
    case Answer::kDiscard: return true;
    case Answer::kSave: return session.SaveBook();
    default: return false;
  }
}

bool OpenOtherBook(Session& session, const std::string& path) {
  if (session.busy()) return false;
  if (!MayOpenAsBook(session, path)) return false;
  ScopedBusy busy(session);
  FrontEnd& fe = session.frontEnd();
  // Locked before it is read; the current book keeps its lock until the new one is in.
  FileLock lock;
  const Session::BookClaim claim = session.ClaimBook(path, lock);
  if (claim == Session::BookClaim::kRefused) return false;
  // Read into a book of its own, so a failed read leaves the one in memory alone.
  Book fresh(session.book().capacity());
  LoadCallbacks callbacks;
  callbacks.setCaption = [&fe](const std::string& caption) { fe.Progress(caption, 0, 0); };
  callbacks.processEvents = [&fe] { fe.ProcessPendingEvents(); };
  std::string error;
  LoadReport report;
  if (!LoadBookFile(path, fresh, callbacks, error, report)) {
    Tell(session, error);
    return false;
  }
  session.TakeBookClaim(claim, std::move(lock), path);
  TakeBook(session, path, std::move(fresh), report.duplicatesDropped);
  if (report.duplicatesDropped > 0) Tell(session, DuplicatesDroppedText(report.duplicatesDropped));
  return true;
}

bool CreateNewBook(Session& session, const std::string& path) {
  if (session.busy()) return false;
  if (FileExists(path)) {
    Tell(session, "File already existing!");
    return false;
  }
  if (!CreateEmptyBookFile(path)) {
    Tell(session, "Error!");
    return false;
  }
  FileLock lock;
  const Session::BookClaim claim = session.ClaimBook(path, lock);
  if (claim == Session::BookClaim::kRefused) return false;
  session.TakeBookClaim(claim, std::move(lock), path);
  TakeBook(session, path, Book(session.book().capacity()), 0);
  return true;
}

bool SaveBookAs(Session& session, const std::string& path) {
  if (session.busy() || path.empty()) return false;
  const std::string oldPath = session.bookPath();
  std::error_code ec;
  if (!SamePath(path, oldPath) && std::filesystem::exists(path, ec) &&
      session.frontEnd().ShowMessage(kReplaceFileQuestion, Buttons::kOkCancelSafe) != Answer::kOk) {
    return false;
  }
  session.SetBookPath(path);
  if (!session.SaveBook()) {
    session.SetBookPath(oldPath);
    return false;
  }
  RememberPath(session, path);
  return true;
}

}  // namespace vbm
