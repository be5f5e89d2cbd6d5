/*
 * Builds the request behind a path box's Browse button and runs the file dialog with it.
 * BrowseRequest picks the filter from the purpose, decides whether the chosen file must already
 * exist, and derives the starting folder and preselected name from the text typed so far.
 * BrowseForPath hands that request to the installed runner if one is set, else to a QFileDialog.
 * The runner lives in a function-local static, so SetFileDialogRunner changes it for every later
 * call.
 */
#include "ui/file_browse.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vbm {
namespace {

// One runner for the whole program, made on first use; while it is an empty std::function,
// BrowseForPath falls back to the platform dialog.
FileDialogRunner& Runner() {
  static FileDialogRunner runner;
  return runner;
}

// Modal; returns the first selected file, or an empty string when the dialog is rejected.
QString PlatformDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent, QString(), request.folder, request.filter);
  dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

QString FilterOf(PathPurpose purpose) {
  const QString all = QStringLiteral(";;All files (*)");
  switch (purpose) {
    case PathPurpose::kOpenBook: return QStringLiteral("Books (*.cob)") + all;
    case PathPurpose::kOpenText: return QStringLiteral("Text files (*.txt)") + all;
    case PathPurpose::kOpenPgn: return QStringLiteral("PGN files (*.pgn)") + all;
    case PathPurpose::kOpenExport:
    case PathPurpose::kSaveExport: return QStringLiteral("Export files (*.bin)") + all;
    case PathPurpose::kOpenPolyglot:
    case PathPurpose::kSavePolyglot: return QStringLiteral("Polyglot books (*.bin)") + all;
    case PathPurpose::kOpenEngine: break;  // programs have no extension to filter by
  }
  // With no named filter, the leading ";;" is cut off, leaving "All files (*)" alone.
  return all.mid(2);
}

}  // namespace

FileDialogRequest BrowseRequest(const QString& currentPath, PathPurpose purpose) {
  FileDialogRequest request;
  request.filter = FilterOf(purpose);
  // A book is opened or created from the same box; an export file is always a new one.
  request.mustExist =
      purpose != PathPurpose::kOpenBook && purpose != PathPurpose::kSaveExport && purpose != PathPurpose::kSavePolyglot;
  const QString path = currentPath.trimmed();
  QString folder;
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    // A trailing slash counts as a folder even if it does not exist yet, so no file name is
    // preselected; for example "/books/new/" gives the folder "/books/new", and the loop below
    // climbs from there.
    if (path.endsWith(QLatin1Char('/')) || info.isDir()) {
      folder = QDir::cleanPath(info.absoluteFilePath());
    } else {
      folder = info.absolutePath();
      request.fileName = info.fileName();
    }
  }
  // A folder that is not there (yet) gives way to its nearest parent that is.
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const QString parent = QFileInfo(folder).absolutePath();
    // At a root the parent is the folder itself; emptying it ends the loop, and the home folder is
    // used.
    folder = parent == folder ? QString() : parent;
  }
  request.folder = folder.isEmpty() ? QDir::homePath() : folder;
  return request;
}

QString BrowseForPath(QWidget* parent, const QString& currentPath, PathPurpose purpose) {
  const FileDialogRequest request = BrowseRequest(currentPath, purpose);
  return Runner() ? Runner()(parent, request) : PlatformDialog(parent, request);
}

void SetFileDialogRunner(FileDialogRunner runner) { Runner() = std::move(runner); }

QString BrowseCaption() { return QStringLiteral("&Browse\u2026"); }

}  // namespace vbm
