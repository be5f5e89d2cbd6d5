#include "core/session.h"

#include <algorithm>
#include <filesystem>

#include "book/book_file.h"
#include "book/book_stats_file.h"

namespace vbm {

Session::Session(FrontEnd& frontEnd, std::int32_t bookCapacity) : frontEnd_(frontEnd), book_(bookCapacity) {}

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
  if (!LoadBookFile(bookPath_, book_, callbacks, error, report)) {
    ShowMessage(error);
    return false;
  }
  loadedDuplicates_ = report.duplicatesDropped;
  StartHistory();
  LoadStats();
  return true;
}

void Session::LoadStats() {
  auto stats = std::make_shared<BookStats>();
  std::string error;
  const std::string path = StatsPathOf(bookPath_);
  // The fingerprint is only worked out when there is a file to compare it with.
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  statsRefused_ = exists && LoadStatsFile(path, BookFingerprint(book_), *stats, error) == StatsLoadResult::kRefused;
  stats_ = std::move(stats);
  view_.main.statisticsShown = exists && !statsRefused_;
  if (statsRefused_) ShowMessage(error);
}

void Session::AddStats(const std::vector<BookStats::Item>& items) {
  if (items.empty()) return;
  auto sum = std::make_shared<const BookStats>(stats_->With(items));
  history_.RecordStats(stats_, sum);
  stats_ = std::move(sum);
  book_.unsavedChanges = std::max(book_.unsavedChanges, 1);
}

bool Session::SaveBook() {
  std::string error;
  if (!SaveBookFile(bookPath_, book_, error)) {
    ShowMessage(error);
    return false;
  }
  // A refused file is not replaced by nothing: it may be another book's.
  if (!(statsRefused_ && stats_->empty())) {
    if (!SaveStatsFile(StatsPathOf(bookPath_), *stats_, stats_->empty() ? 0 : BookFingerprint(book_), error)) {
      book_.unsavedChanges = std::max(book_.unsavedChanges, 1);
      ShowMessage(error);
      return false;
    }
    statsRefused_ = false;
  }
  history_.MarkSaved();
  return true;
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
