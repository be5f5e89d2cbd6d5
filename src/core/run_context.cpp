/*
 * Forwards each RunContext call to the session that owns it. Some calls reach the session's
 * private members (book_, currentEntry_, unsavedChanges_, displayOffScopes_) directly, and the
 * rest go through its methods. The only logic here of its own is the timed event check. It uses
 * nextEventCheck_, which CancellableRun resets, and cancelRequested_, which RequestCancel sets and
 * the guards clear.
 */
#include "core/run_context.h"

#include <utility>

#include "core/session.h"

namespace vbm {

const Book& RunContext::book() const { return session_.book_; }
const Position& RunContext::position() const { return session_.position(); }
const Hash8& RunContext::currentHash() const { return session_.currentHash(); }
std::size_t RunContext::gameLineLength() const { return session_.gameLineLength(); }
const std::string& RunContext::gameLine() const { return session_.gameLine(); }
const Hash8& RunContext::previousHash() const { return session_.previousHash(); }
const std::string& RunContext::setUpFen() const { return session_.setUpFen(); }
const std::string& RunContext::bookPath() const { return session_.bookPath(); }
const BookStats& RunContext::stats() const { return session_.stats(); }

Book& RunContext::writableBook() { return session_.book_; }

std::int32_t RunContext::currentEntry() const { return session_.currentEntry_; }
// This sets the field alone; the editor's boxes follow only on ShownEntryChanged.
void RunContext::SetCurrentEntry(std::int32_t index) { session_.currentEntry_ = index; }
void RunContext::AddStats(std::vector<BookStats::Item> items) { session_.AddStats(std::move(items)); }
void RunContext::SetUnsavedChanges(std::int32_t count) { session_.unsavedChanges_ = count; }
// The 64-bit count is narrowed to the session's 32-bit counter before it is added.
void RunContext::CountChanges(std::int64_t count) { session_.unsavedChanges_ += static_cast<std::int32_t>(count); }

std::optional<Hash8> RunContext::ComputeMoveHash(std::uint16_t moveWord) { return session_.ComputeMoveHash(moveWord); }

void RunContext::MakeMoveToEntry(Move move, std::int32_t entry, BoardMove& undo) {
  session_.MakeMoveToEntry(move, entry, undo);
}

void RunContext::UnmakeMove(const BoardMove& move) { session_.UnmakeMove(move); }

MadeMove RunContext::MakeMoveChecked(Move move, bool storeInBook) {
  return session_.MakeMoveChecked(move, storeInBook);
}

std::optional<std::int32_t> RunContext::StoreEntry(const Hash8& positionHash, const Hash8& moveHash) {
  return session_.StoreEntry(positionHash, moveHash);
}

// The box's state is read from the view state.
bool RunContext::autoPriority() const { return session_.view().main.autoPriority; }
void RunContext::SetAutoPriority(bool on) { session_.SetAutoPriority(on); }

void RunContext::SetStartPosition() { session_.SetStartPosition(); }

// Unlike SetStartPosition, this goes through the FEN text and ReadFen, the same path a typed FEN
// takes.
void RunContext::EndAtStartPosition() {
  session_.SetFenText(std::string(kStartFen));
  session_.ReadFen();
}

bool RunContext::ProcessEventsAndCheckCancel() {
  FrontEnd& frontEnd = session_.frontEnd();
  // A default time point is always in the past, so the first check after a CancellableRun starts
  // always lets events run. With an interval of 100 ms, checks within 100 ms of the last painting
  // only return the flag.
  if (std::chrono::steady_clock::now() >= nextEventCheck_) {
    frontEnd.ProcessPendingEvents();
    // Counted from the end of the painting, so a slow window still leaves the run its time.
    nextEventCheck_ = std::chrono::steady_clock::now() + frontEnd.EventInterval();
  }
  // The flag is read after the events have run, so a Cancel click handled in this call stops the
  // run at this same check.
  return cancelRequested_;
}

FrontEnd& RunContext::frontEnd() { return session_.frontEnd(); }

void RunContext::Progress(const std::string& what, std::int64_t done, std::int64_t total) {
  session_.frontEnd().Progress(what, done, total);
}

// A counter rather than a flag, so nested DisplayOff scopes all have to end before the display
// follows the board again.
void RunContext::SuspendDisplay() { ++session_.displayOffScopes_; }
void RunContext::ResumeDisplay() { --session_.displayOffScopes_; }

bool RunContext::displayUpdatesOn() const { return session_.displayUpdatesOn(); }

void RunContext::RefreshShownPosition() { session_.ShowPositionInRun(); }

void RunContext::SetInputOn(bool on) { session_.SetEditorEnabled(on, false); }

void RunContext::ShownEntryChanged() {
  const std::int32_t current = session_.currentEntry_;
  // The editor goes off when no entry stands behind it. For example, with 10 entries, -1 or 10
  // turns it off and 9 leaves it on.
  session_.SetEditorEnabled(current >= 0 && current < session_.book_.entryCount(), true);
}

void RunContext::AppendReport(std::string_view text) { session_.AppendAnalysisText(text); }
const std::string& RunContext::reportText() const { return session_.view().analysis.text; }
void RunContext::ReplaceReport(std::string text) { session_.ReplaceAnalysisText(std::move(text)); }
void RunContext::ShowReport() { session_.ShowAnalysisWindow(); }
void RunContext::RefreshMoveList() { session_.GenerateMoves(); }

// The shown list is replaced by a table holding a single note row.
void RunContext::ShowListNote(const std::string& text) {
  ListTable list;
  list.rows.push_back(ListRow::Note(text));
  session_.ShowList(std::move(list));
}

// -1 selects no line.
void RunContext::ClearListSelection() { session_.SelectListLine(-1); }

}  // namespace vbm
