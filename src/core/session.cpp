#include "core/session.h"

#include "book/book_file.h"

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
  return true;
}

bool Session::SaveBook() {
  std::string error;
  if (!SaveBookFile(bookPath_, book_, error)) {
    ShowMessage(error);
    return false;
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
