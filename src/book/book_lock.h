// One writer per book: a program that may save a book holds its lock from the load on, so that
// a second writer is refused at once instead of saving over the first one's work. Readers take no
// lock and are never held up.
//
// The lock is an flock(2) lock on the book file itself, not on a lock file beside it: a lock file
// would be left behind by every program that is killed, and removing it safely needs the same
// care as this. Saving renames a new file over the book, so a lock on the old file would not
// cover the new one; the save therefore writes the new file locked from its creation on
// (owned_temp.h) and its lock becomes the book's lock after the rename (SaveBookFile's `lock`).
// At every moment the file at the book's path is locked by its writer, and a second writer that
// opened the old file just before the rename finds, once it has the old file's lock, that the
// path names another file, and tries that one (file_lock.h). The kernel drops the lock when the
// holder ends in any way, so nothing is ever left to clean up.
#pragma once

#include <string>

#include "platform/file_lock.h"

namespace vbm {

// Takes the lock of the book file at `path` without waiting. kBusy: another program holds it.
// kFailed (no such file, no permission) and kUnsupported (a file system without locks) leave the
// load or the save to tell what is wrong, or to go on unlocked.
LockOutcome LockBookFile(const std::string& path, FileLock& lock);

// "<path> is in use: another program has it open for writing."
std::string BookInUseText(const std::string& path);
// The window's question when the book to open is in use: Yes opens it read-only, No lets the user
// choose another book.
std::string BookInUseQuestion(const std::string& path);
// The refusal of a save of a book opened read-only.
std::string ReadOnlySaveText(const std::string& path);

}  // namespace vbm
