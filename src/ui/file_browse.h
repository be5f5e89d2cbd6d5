// The "Browse…" of every path box: the platform file dialog, filtered to the kind of file the box
// asks for and starting in the folder of the path typed so far.
#pragma once

#include <QString>
#include <functional>

#include "core/front_end.h"

class QWidget;

namespace vbm {

struct FileDialogRequest {
  QString folder;         // where the dialog starts: the folder of the current path, or its nearest existing parent
  QString fileName;       // the current path's file name, preselected
  QString filter;         // for example "Books (*.cob);;All files (*)"
  bool mustExist = true;  // false: a name that does not exist yet may be chosen (a new book, an export)
  bool save = false;      // a save dialog: a file is to be written there (New, Save As)
};

FileDialogRequest BrowseRequest(const QString& currentPath, PathPurpose purpose);

// Opens the dialog; returns the chosen path, or an empty text when the dialog was cancelled.
QString BrowseForPath(QWidget* parent, const QString& currentPath, PathPurpose purpose);

// Replaces the platform dialog (the tests answer it without a window); an empty runner restores it.
using FileDialogRunner = std::function<QString(QWidget* parent, const FileDialogRequest& request)>;
void SetFileDialogRunner(FileDialogRunner runner);

// The caption of the buttons that open it.
QString BrowseCaption();

}  // namespace vbm
