// The message of an import file that cannot be read, with the system's reason on a second line.
#pragma once

#include <string>

namespace vbm {

inline constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";

// "ERROR: Couldn't load file!", then the reason on its own line when there is one.
std::string CannotLoadText(const std::string& reason);

// Why the file at `path` cannot be opened as an import file ("No such file or directory",
// "Is a directory", ...), or "" when nothing is in the way.
std::string UnreadableReason(const std::string& path);

// The reason for the error number `err`.
std::string ReasonOf(int err);

}  // namespace vbm
