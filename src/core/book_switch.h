// Book > New, Open and Save As in the main window: another book without a restart. The checks
// and messages are the start window's; a book that cannot be read leaves the one in memory as
// it was. The new book's path goes to the top of the recent books and into the title.
#pragma once

#include <string>

namespace vbm {

class Session;

// Asked before the current book is left with unsaved changes (Save / Discard / Cancel).
inline constexpr const char* kLeaveBookQuestion = "Unsaved changes, do you really want to close this book?";
// Asked before Save As replaces a file (OK / Cancel, Cancel the default).
inline constexpr const char* kReplaceFileQuestion = "File exists. Replace it?";

// True when the current book may be left: no unsaved changes, Discard, or Save that succeeded.
bool MayLeaveBook(Session& session);

// Loads the existing book at `path` in place of the current one and sets up the start position.
// False (after the message, the current book kept) when there is no such file, the user declines
// a file that does not look like a book, or the file cannot be read.
bool OpenOtherBook(Session& session, const std::string& path);

// Creates the empty book `path` (which must not exist) and works on it from the start position.
bool CreateNewBook(Session& session, const std::string& path);

// Saves the book to `path`, which becomes its path; an existing other file is replaced only after
// the question. False when declined or when the save fails (the book keeps its old path then).
bool SaveBookAs(Session& session, const std::string& path);

}  // namespace vbm
