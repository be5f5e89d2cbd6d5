/*
 * Builds the "couldn't load" messages for imports. UnreadableReason probes a path with stat and a
 * trial read-only open. ReasonOf turns an errno value into its system text, and CannotLoadText
 * puts that text on a line below the fixed message, after a CRLF.
 */
#include "import/import_errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vbm {

std::string CannotLoadText(const std::string& reason) {
  return reason.empty() ? std::string(kCannotLoadMessage) : std::string(kCannotLoadMessage) + "\r\n" + reason;
}

std::string CannotLoadFileText(const std::string& path) {
  const std::string reason = UnreadableReason(path);
  // If the probe no longer finds anything wrong, ENOENT's text is used, so the message always ends
  // with a reason.
  return CannotLoadText(path + ": " + (reason.empty() ? ReasonOf(ENOENT) : reason));
}

bool HoldsControlBytes(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // DEL (0x7F) counts as a control byte. Tab, LF, CR, FF and VT are the only bytes below 0x20
    // that pass.
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v') || b == 0x7F) return true;
  }
  return false;
}

std::string ReasonOf(int err) { return err == 0 ? std::string() : std::string(std::strerror(err)); }

std::string UnreadableReason(const std::string& path) {
  if (path.empty()) return ReasonOf(ENOENT);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ReasonOf(errno);
  if (S_ISDIR(info.st_mode)) return ReasonOf(EISDIR);
  if (!S_ISREG(info.st_mode)) return "It is not a plain file.";
  // O_NONBLOCK: only a plain file gets here, but it may have been swapped since the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReasonOf(errno);
  ::close(fd);
  return {};
}

}  // namespace vbm
