#include "core/run_context.h"

#include "core/session.h"

namespace vbm {

const Book& RunContext::book() const { return session_.book_; }
const Position& RunContext::position() const { return session_.position(); }
const Hash8& RunContext::currentHash() const { return session_.currentHash(); }
std::size_t RunContext::gameLineLength() const { return session_.gameLineLength(); }

Book& RunContext::writableBook() { return session_.book_; }

std::int32_t RunContext::currentEntry() const { return session_.currentEntry_; }
void RunContext::SetCurrentEntry(std::int32_t index) { session_.currentEntry_ = index; }
void RunContext::SetUnsavedChanges(std::int32_t count) { session_.unsavedChanges_ = count; }
void RunContext::CountChanges(std::int64_t count) { session_.unsavedChanges_ += static_cast<std::int32_t>(count); }

std::optional<Hash8> RunContext::ComputeMoveHash(std::uint16_t moveWord) { return session_.ComputeMoveHash(moveWord); }

void RunContext::MakeMoveToEntry(Move move, std::int32_t entry, BoardMove& undo) {
  session_.MakeMoveToEntry(move, entry, undo);
}

void RunContext::UnmakeMove(const BoardMove& move) { session_.UnmakeMove(move); }

bool RunContext::ProcessEventsAndCheckCancel() {
  FrontEnd& frontEnd = session_.frontEnd();
  if (std::chrono::steady_clock::now() >= nextEventCheck_) {
    frontEnd.ProcessPendingEvents();
    // Counted from the end of the painting, so a slow window still leaves the run its time.
    nextEventCheck_ = std::chrono::steady_clock::now() + frontEnd.EventInterval();
  }
  return cancelRequested_;
}

void RunContext::Progress(const std::string& what, std::int64_t done, std::int64_t total) {
  session_.frontEnd().Progress(what, done, total);
}

void RunContext::SuspendDisplay() { ++session_.displayOffScopes_; }
void RunContext::ResumeDisplay() { --session_.displayOffScopes_; }

void RunContext::RefreshShownPosition() { session_.ShowPositionInRun(); }

void RunContext::SetInputOn(bool on) { session_.SetEditorEnabled(on, false); }

void RunContext::ShownEntryChanged() {
  const std::int32_t current = session_.currentEntry_;
  session_.SetEditorEnabled(current >= 0 && current < session_.book_.entryCount(), true);
}

void RunContext::AppendReport(std::string_view text) { session_.AppendAnalysisText(text); }

}  // namespace vbm
