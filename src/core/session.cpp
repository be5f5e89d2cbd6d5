#include "core/session.h"

#include <algorithm>
#include <filesystem>

#include "book/book_file.h"
#include "book/book_lock.h"
#include "book/book_stats_file.h"

namespace vbm {

Session::Session(FrontEnd& frontEnd, std::int32_t bookCapacity) : frontEnd_(frontEnd), book_(bookCapacity) {
  book_.FollowIndex(&currentEntry_);
}

bool Session::StartUp(const std::string& path) {
  bookPath_ = path;
  LayOutBoard();
  suppressEditorEvents_ = false;
  if (!LoadBook()) return false;
  if (loadedDuplicates_ > 0) ShowMessage(DuplicatesDroppedText(loadedDuplicates_));
  ReadFen();
  view_.board.pickedSquare = kNoSquare;
  return true;
}

bool Session::LoadBook(const std::string& path) {
  bookPath_ = path;
  return LoadBook();
}

bool Session::LoadBook() {
  // Locked before it is read: a writer that saved between the read and the lock would be lost.
  FileLock lock;
  const bool held = bookLock_.held() && claimedPath_ == bookPath_;
  const BookClaim claim = held ? (readOnly_ ? BookClaim::kReadOnly : BookClaim::kWritable) : ClaimBook(bookPath_, lock);
  if (claim == BookClaim::kRefused) return false;
  LoadCallbacks callbacks;
  callbacks.setCaption = [this](const std::string& caption) {
    view_.start.sortCaption = caption;
    // Open shows the frame from the start; a sort shows it in any case (also after New).
    if (caption.rfind("Sorting", 0) == 0) view_.start.sortFrameVisible = true;
    frontEnd_.Progress(caption, 0, 0);
  };
  callbacks.setLabel = [this](const std::string& label) { view_.start.sortLabel = label; };
  callbacks.processEvents = [this] { frontEnd_.ProcessPendingEvents(); };
  std::string error;
  LoadReport report;
  loadedDuplicates_ = 0;
  // The book is emptied first, whatever the outcome: none of its changes are left.
  unsavedChanges_ = 0;
  // The statistics file's body is read and checked on a worker while the book is read.
  StatsFileReading statsReading;
  std::string statsError;
  const StatsLoadResult statsOpened = statsReading.Open(StatsPathOf(bookPath_), statsError);
  if (!LoadBookFile(bookPath_, book_, callbacks, error, report)) {
    ShowMessage(error);
    return false;
  }
  loadedDuplicates_ = report.duplicatesDropped;
  // The dropped records are the changes against the file.
  unsavedChanges_ = report.duplicatesDropped;
  if (!held) TakeBookClaim(claim, std::move(lock), bookPath_);
  StartHistory();
  OpenStats(std::move(statsReading), statsOpened, statsError);
  return true;
}

void Session::LoadStats() {
  StatsFileReading reading;
  std::string error;
  const StatsLoadResult opened = reading.Open(StatsPathOf(bookPath_), error);
  OpenStats(std::move(reading), opened, error);
}

void Session::OpenStats(StatsFileReading reading, StatsLoadResult opened, std::string error) {
  stats_ = std::make_shared<BookStats>();
  // The fingerprint is only worked out when there is a file to compare it with.
  const StatsLoadResult result =
      opened == StatsLoadResult::kLoaded ? reading.MatchBook(BookFingerprint(book_), error) : opened;
  statsReading_ = result == StatsLoadResult::kLoaded ? std::move(reading) : StatsFileReading{};
  statsRefused_ = result == StatsLoadResult::kRefused;
  view_.main.statisticsShown = result != StatsLoadResult::kNoFile && !statsRefused_;
  if (statsRefused_) ShowMessage(error);
}

void Session::SettleStats() {
  if (!statsReading_.pending()) return;
  BookStats stats;
  std::string error;
  if (statsReading_.Finish(stats, error) == StatsLoadResult::kLoaded) {
    stats_ = std::make_shared<const BookStats>(std::move(stats));
    return;
  }
  // Damage found only now: the book goes on without statistics, as when it was refused at once.
  statsRefused_ = true;
  view_.main.statisticsShown = false;
  ShowMessage(error);
}

void Session::AddStats(std::vector<BookStats::Item> items) {
  if (items.empty()) return;
  SettleStats();
  // A book without statistics takes the import's as they are, without a copy beside them.
  // (Assign consumes what it is given, so the order is checked first.)
  const bool ascending = std::adjacent_find(items.begin(), items.end(), [](const auto& a, const auto& b) {
                           return a.first >= b.first;
                         }) == items.end();
  BookStats taken;
  if (!stats_->empty() || !ascending || !taken.Assign(std::move(items))) taken = stats_->With(items);
  auto sum = std::make_shared<const BookStats>(std::move(taken));
  history_.RecordStats(stats_, sum);
  stats_ = std::move(sum);
  unsavedChanges_ = std::max(unsavedChanges_, 1);
}

bool Session::SaveBook() {
  if (readOnly_) {
    ShowMessage(ReadOnlySaveText(claimedPath_));
    return false;
  }
  const bool locking = locksBook_ || bookLock_.held();
  // Save As over another book: not while another program writes it.
  FileLock target;
  if (locking && bookPath_ != claimedPath_ && LockBookFile(bookPath_, target) == LockOutcome::kBusy) {
    ShowMessage(BookInUseText(bookPath_) + " The book was not saved.");
    return false;
  }
  std::string error;
  FileLock saved;
  if (!SaveBookFile(bookPath_, book_, error, locking ? &saved : nullptr)) {
    ShowMessage(error);
    return false;
  }
  unsavedChanges_ = 0;
  if (locking) {
    bookLock_ = std::move(saved);
    claimedPath_ = bookPath_;
  }
  SettleStats();
  // A refused file is not replaced by nothing: it may be another book's.
  if (!(statsRefused_ && stats_->empty())) {
    if (!SaveStatsFile(StatsPathOf(bookPath_), *stats_, stats_->empty() ? 0 : BookFingerprint(book_), error)) {
      unsavedChanges_ = std::max(unsavedChanges_, 1);
      ShowMessage(error);
      return false;
    }
    statsRefused_ = false;
  }
  history_.MarkSaved();
  return true;
}

void Session::HoldBookLock(FileLock lock, std::string path) {
  bookLock_ = std::move(lock);
  claimedPath_ = std::move(path);
  readOnly_ = false;
}

Session::BookClaim Session::ClaimBook(const std::string& path, FileLock& lock) {
  if (!locksBook_ || LockBookFile(path, lock) != LockOutcome::kBusy) return BookClaim::kWritable;
  return frontEnd_.ShowMessage(BookInUseQuestion(path), Buttons::kYesNo) == Answer::kYes ? BookClaim::kReadOnly
                                                                                         : BookClaim::kRefused;
}

void Session::TakeBookClaim(BookClaim claim, FileLock lock, std::string path) {
  bookLock_ = std::move(lock);
  claimedPath_ = std::move(path);
  readOnly_ = claim == BookClaim::kReadOnly;
}

bool Session::MayLeave() {
  if (!HasUnsavedChanges()) return true;
  switch (frontEnd_.ShowMessage("Unsaved changes, do you really want to exit?", Buttons::kSaveDiscardCancel)) {
    case Answer::kDiscard: return true;
    case Answer::kSave: return SaveBook();
    default: return false;
  }
}

std::string Session::StatsText() const {
  return "Entries: " + std::to_string(book_.entryCount()) + "\r\nUnsaved: " + (HasUnsavedChanges() ? "true" : "false");
}

void Session::ShowStatusLine(const std::string& line) {
  view_.main.statusText = line;
  ++view_.main.statusSerial;
}

void Session::ShowLoadFrame(std::string caption) {
  view_.start.sortFrameVisible = true;
  view_.start.sortCaption = std::move(caption);
}

void Session::HideLoadFrame() { view_.start.sortFrameVisible = false; }

void Session::ResetLoadFrame() {
  HideLoadFrame();
  view_.start.sortCaption = "Sorting";
  view_.start.sortLabel.clear();
}

void Session::SendPosition() {
  view_.engine.output.clear();
  if (!engineInput_) return;
  engineInput_("stop");
  engineInput_(PositionCommand());
  engineInput_("go infinite");
}

std::string Session::PositionCommand() const {
  const std::string& line = gameLine();
  const std::string& setUpFen = board_.setUpFen();
  if (setUpFen.empty()) return "position startpos moves " + line;
  return "position fen " + setUpFen + (line.empty() ? "" : " moves " + line);
}

}  // namespace vbm
