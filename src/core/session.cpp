#include "core/session.h"

#include "book/book_file.h"

namespace vbm {

Session::Session(FrontEnd& frontEnd, std::int32_t bookCapacity) : book(bookCapacity), frontEnd_(frontEnd) {
  position.SetStartPosition();
  currentHash = vbm::ComputePositionHash(position);
  previousHash = currentHash;
}

bool Session::StartUp(const std::string& path) {
  bookPath = path;
  LayOutBoard();
  suppressEditorEvents = false;
  if (!LoadBook()) return false;
  if (loadedDuplicates > 0) ShowMessage(DuplicatesDroppedText(loadedDuplicates));
  displayUpdatesOn = true;
  ReadFen();
  view.board.pickedSquare = kNoSquare;
  return true;
}

bool Session::LoadBook() {
  LoadCallbacks callbacks;
  callbacks.setCaption = [this](const std::string& caption) {
    view.start.sortCaption = caption;
    // Open shows the frame from the start; a sort shows it in any case (also after New).
    if (caption.rfind("Sorting", 0) == 0) view.start.sortFrameVisible = true;
    frontEnd_.Progress(caption, 0, 0);
  };
  callbacks.setLabel = [this](const std::string& label) { view.start.sortLabel = label; };
  callbacks.processEvents = [this] { frontEnd_.ProcessPendingEvents(); };
  std::string error;
  LoadReport report;
  loadedDuplicates = 0;
  if (!LoadBookFile(bookPath, book, callbacks, error, report)) {
    ShowMessage(error);
    return false;
  }
  loadedDuplicates = report.duplicatesDropped;
  return true;
}

bool Session::SaveBook() {
  std::string error;
  if (!SaveBookFile(bookPath, book, error)) {
    ShowMessage(error);
    return false;
  }
  return true;
}

bool Session::MayLeave() {
  if (book.unsavedChanges <= 0) return true;
  switch (frontEnd_.ShowMessage("Unsaved changes, do you really want to exit?", Buttons::kSaveOkCancel)) {
    case Answer::kOk: return true;
    case Answer::kSave: return SaveBook();
    default: return false;
  }
}

std::string Session::StatsText() const {
  return "Entries: " + std::to_string(book.entryCount()) +
         "\r\nUnsaved: " + (book.unsavedChanges >= 1 ? "true" : "false");
}

void Session::SendPosition() {
  view.main.engineOutput.clear();
  if (!engineInput) return;
  engineInput("stop");
  engineInput(PositionCommand());
  engineInput("go infinite");
}

std::string Session::PositionCommand() const {
  if (setUpFen.empty()) return "position startpos moves " + gameLine;
  return "position fen " + setUpFen + (gameLine.empty() ? "" : " moves " + gameLine);
}

}  // namespace vbm
