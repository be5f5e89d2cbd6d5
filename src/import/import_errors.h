// The message of an import file that cannot be read, with the system's reason on a second line.
#pragma once

#include <string>
#include <string_view>

namespace vbm {

inline constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";

// "ERROR: Couldn't load file!", then the reason on its own line when there is one.
std::string CannotLoadText(const std::string& reason);

// "ERROR: Couldn't load file!", then the path and why it cannot be opened as an import file
// (UnreadableReason; "No such file or directory" when nothing is in the way any more).
std::string CannotLoadFileText(const std::string& path);

// Why the file at `path` cannot be opened as an import file ("No such file or directory",
// "Is a directory", ...), or "" when nothing is in the way.
std::string UnreadableReason(const std::string& path);

// True when `text` holds a control character that no text file does (NUL, ESC, DEL, ...; tab,
// line ends and form feeds aside): binary data, or a compressed file read as it is.
bool HoldsControlBytes(std::string_view text);

// The reason for the error number `err`.
std::string ReasonOf(int err);

}  // namespace vbm
