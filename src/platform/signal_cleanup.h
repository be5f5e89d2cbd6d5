// Files and folders to remove when SIGINT or SIGTERM ends the program (Ctrl+C, kill), so that an
// interrupted run leaves no temporary files behind.
//
// Removing files is no work for a signal handler (a folder's contents must be listed, a lock
// taken), so the handler only writes the signal's number to a pipe. A thread of its own waits on
// the pipe, removes what is registered and ends the process by the same signal, so that the
// caller sees how it ended. A program that does not install it keeps the default behaviour; the
// registrations then cost a lock and a map entry.
#pragma once

#include <cstdint>
#include <string>

namespace vbm {

// Registers `path` for removal (a folder with all it holds); the ticket undoes it.
std::uint64_t RemoveOnSignal(std::string path, bool folder);
void ForgetOnSignal(std::uint64_t ticket);

// Installs the handlers of SIGINT and SIGTERM and starts the thread. Once per process; later
// calls do nothing. Signals the caller ignored (a background job's SIGINT) stay ignored; when no
// thread can start, nothing is installed.
void InstallSignalCleanup();

}  // namespace vbm
