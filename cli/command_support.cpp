#include "command_support.h"

#include <cstdio>
#include <optional>

#include "book/book_file.h"
#include "book/book_lock.h"
#include "chess/line_notation.h"
#include "chess/moves.h"
#include "core/session_guards.h"
#include "platform/paths.h"

namespace vbm::cli {

bool OpenBook(Session& session, CliFrontEnd& frontEnd, const std::string& path) {
  if (!FileExists(path)) {
    frontEnd.ShowMessage("booktool: " + path + ": File doesn't exist!", Buttons::kOk);
    return false;
  }
  if (!session.LoadBook(path)) return false;
  // No window to show first: the statistics file is checked to its end here, so that a damaged
  // one is named before any output, whatever the command.
  session.SettleStats();
  // A note, not a failure: the book is read as it will be saved.
  if (session.loadedDuplicates() > 0) {
    std::fputs(("booktool: " + path + ": " + DuplicatesDroppedText(session.loadedDuplicates()) + "\n").c_str(), stderr);
  }
  return true;
}

bool OpenBookToWrite(Session& session, CliFrontEnd& frontEnd, const std::string& path) {
  if (!FileExists(path)) return OpenBook(session, frontEnd, path);  // refused there
  FileLock lock;
  if (LockBookFile(path, lock) == LockOutcome::kBusy) {
    std::fputs(("booktool: " + BookInUseText(path) + " It was left untouched.\n").c_str(), stderr);
    return false;
  }
  // A file system without locks, or a file that cannot be opened (the load says why): unlocked.
  session.HoldBookLock(std::move(lock), path);
  return OpenBook(session, frontEnd, path);
}

bool MayRewriteBook(const std::string& path, const Arguments& args) {
  if (args.Has("force") || HasWholeRecords(path)) return true;
  std::fputs(("booktool: " + path +
              " does not look like a book file (its size is not a multiple of 12 bytes); it was left "
              "untouched. Give --force to rewrite it as a book.\n")
                 .c_str(),
             stderr);
  return false;
}

std::string NormaliseLineText(std::string_view text) {
  std::string out;
  for (char c : TrimSpaces(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

bool SetUpPosition(Session& session, CliFrontEnd& frontEnd, const Arguments& args) {
  // No window shows the set-up: the moves are played without display work.
  ScopedDisplayOff quiet(session);
  session.SetFenText(args.ValueOr("fen", std::string(kStartFen)));
  if (!session.ReadFen()) return false;

  // Coordinates or SAN; every move must be one of its position's moves, from the --fen position on.
  const std::optional<std::vector<Move>> moves =
      ReadTypedLine(session.position(), NormaliseLineText(args.ValueOr("line", "")));
  if (!moves) {
    frontEnd.ShowMessage("Invalid Gameline!", Buttons::kOk);
    return false;
  }
  for (const Move& m : *moves) {
    const Move stored(m.from, StoredCastlingTarget(session.position(), m.from, m.to), m.promotion);
    // A move from an empty square has been reported by the core; the position after it means nothing.
    if (!session.MakeMoveChecked(stored, false).pieceMoved) return false;
  }
  return true;
}

void Output::Flush() {
  if (buffer_.empty()) return;
  // A failed write leaves stdout's error flag set; main() reports it when it flushes.
  std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
  buffer_.clear();
}

}  // namespace vbm::cli
