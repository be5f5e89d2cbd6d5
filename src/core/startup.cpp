#include "core/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "book/book_file.h"
#include "core/recent_books.h"
#include "core/settings.h"
#include "core/session.h"
#include "core/session_guards.h"

namespace vbm {
namespace {

constexpr const char* kRecentFileKey = "RecentFile";

void Tell(Session& session, const std::string& text) { session.frontEnd().ShowMessage(text, Buttons::kOk); }

}  // namespace

bool MayOpenAsBook(Session& session, const std::string& path) {
  if (!FileExists(path)) {
    Tell(session, "File doesn't exist!");
    return false;
  }
  // Saving would overwrite whatever it is with book records.
  return HasWholeRecords(path) ||
         session.frontEnd().ShowMessage(NotABookQuestion(path), Buttons::kOkCancelSafe) == Answer::kOk;
}

bool CreateEmptyBookFile(const std::string& path) {
  // The proposed default lives in the data folder, which a first run has not made yet.
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && parent == std::filesystem::path(DataFolder())) std::filesystem::create_directories(parent, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

void Starter::Load(Session& session) {
  std::string path = ReadSetting(kRecentFileKey, "");
  if (path.empty()) path = DataFolder() + "/" + std::string(kDefaultBookName);
  session.SetStartPath(path);
  session.SetRecentPaths(ReadRecentBooks());
}

bool Starter::Open(Session& session) {
  if (session.busy()) return false;
  const std::string path = session.view().start.path;
  try {
    if (!MayOpenAsBook(session, path)) return false;
    ScopedBusy busy(session);  // no other command while the book loads
    session.ShowLoadFrame("Initialise");
    session.frontEnd().ProcessPendingEvents();
    RememberRecentBook(path);
    return Start(session, path);
  } catch (const std::exception&) {
    session.HideLoadFrame();
    Tell(session, "Error!");
    return false;
  }
}

bool Starter::New(Session& session) {
  if (session.busy()) return false;
  const std::string path = session.view().start.path;
  try {
    if (FileExists(path)) {
      Tell(session, "File already existing!");
      return false;
    }
    ScopedBusy busy(session);  // no other command while the book loads
    RememberRecentBook(path);
    if (!CreateEmptyBookFile(path)) {
      Tell(session, "Error!");
      return false;
    }
    return Start(session, path);
  } catch (const std::exception&) {
    session.HideLoadFrame();
    Tell(session, "Error!");
    return false;
  }
}

bool Starter::Start(Session& session, const std::string& path) {
  if (session.StartUp(path)) return true;
  // The load has shown its own message; the start window stays as it was before the attempt.
  session.ResetLoadFrame();
  return false;
}

}  // namespace vbm
