#include "book/book_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/owned_temp.h"

namespace vbm {

namespace {

// The system's reason for a failure, on a line of its own below the message.
std::string SystemReason(int err) { return std::string("\r\n") + std::strerror(err); }

void Caption(const LoadCallbacks& cb, const std::string& text) {
  if (cb.setCaption) cb.setCaption(text);
}
void Label(const LoadCallbacks& cb, const std::string& text) {
  if (cb.setLabel) cb.setLabel(text);
}
void ProcessEvents(const LoadCallbacks& cb) {
  if (cb.processEvents) cb.processEvents();
}

// Closes a descriptor on every way out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close itself succeeded (it can report a late write error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Reads exactly `size` bytes unless the file ends or fails first; returns the bytes read, -1 on error.
std::int64_t ReadAll(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// Saving through a link replaces the file it points to, not the link.
std::string ResolvedTarget(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
  }
  return path;
}

// Names a new, unique file beside `target` for each attempt, locked while it is written.
AtomicFile::NameFor TempNamesBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  auto seed = std::make_shared<std::random_device>();
  const std::string prefix = target + kSaveTempInfix + std::to_string(::getpid()) + "-";
  // 0666 lets the user's umask decide, as for any new file; an existing book's bits are restored.
  return [prefix, seed](unsigned) {
    return prefix + std::to_string(counter++) + std::to_string((*seed)() % 1'000'000) + ".tmp";
  };
}

}  // namespace

std::string DuplicatesDroppedText(std::int32_t count) {
  return "The book file held " + std::to_string(count) + (count == 1 ? " entry" : " entries") +
         " whose move was already in it. Only the first of each was kept; save to write the book without them.";
}

void RemoveStaleSaveFiles(const std::string& path) {
  const std::filesystem::path target(ResolvedTarget(path));
  const std::string prefix = target.filename().string() + kSaveTempInfix;
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // <pid>-<n>.tmp. A save under way holds its file's lock, whichever process or container it runs in.
  RemoveLeftovers(
      folder.string(),
      [&prefix](std::string_view name) {
        return name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".tmp") &&
               IsNumberPair(name.substr(prefix.size(), name.size() - prefix.size() - 4));
      },
      LeftoverKind::kFile);
}

bool HasWholeRecords(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;  // the load reports it
  return info.st_size % static_cast<off_t>(sizeof(BookEntry)) == 0;
}

std::string NotABookQuestion(const std::string& path) {
  return path +
         " does not look like a book file (its size is not a multiple of 12 bytes). Open it anyway? Saving will "
         "rewrite it as a book.";
}

bool LoadBookFile(const std::string& path, Book& book, const LoadCallbacks& callbacks, std::string& error) {
  LoadReport report;
  return LoadBookFile(path, book, callbacks, error, report);
}

bool LoadBookFile(const std::string& path, Book& book, const LoadCallbacks& callbacks, std::string& error,
                  LoadReport& report) {
  report = LoadReport{};
  book.Reset(book.capacity());
  Caption(callbacks, "Load Data");
  ProcessEvents(callbacks);

  // O_NONBLOCK keeps a pipe or device given as the path from blocking the open; it changes
  // nothing for the plain file that is required below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A missing book is created empty. Loading itself only reads, so a read-only book still opens.
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (created < 0) {
      error = "Couldn't create the book file: " + path + SystemReason(errno);
      return false;
    }
    ::close(created);
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    error = "Couldn't open the book file: " + path + SystemReason(errno);
    return false;
  }
  FileDescriptor file(fd);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    error = "Couldn't open the book file: " + path + SystemReason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "Couldn't open the book file: " + path + "\r\nIt is not a plain file.";
    return false;
  }

  // Bytes after the last whole record are ignored.
  const std::int64_t records = static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(sizeof(BookEntry));
  if (records > book.capacity()) {
    error = "The book file " + path + " holds " + std::to_string(records) + " entries, more than the " +
            std::to_string(book.capacity()) + " a book can hold. It was not loaded.";
    return false;
  }
  const auto n = static_cast<std::int32_t>(records);
  book.PrepareLoad(n);

  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(BookEntry);
  const std::int64_t got = ReadAll(file.get(), reinterpret_cast<char*>(book.data()), bytes);
  if (got != static_cast<std::int64_t>(bytes)) {
    const int err = errno;
    book.Reset(book.capacity());
    error = "Couldn't read the book file: " + path +
            (got < 0 ? SystemReason(err) : std::string("\r\nThe file ended early."));
    return false;
  }
  file.Close();
  RemoveStaleSaveFiles(path);

  const std::string count = std::to_string(n);
  Label(callbacks, count);
  // A file written by this program is in order and is not touched; anything else is sorted whole.
  // The sort keeps equal keys in file order, so that the first record of each key stays below.
  if (!book.IsSorted()) {
    Label(callbacks, count);
    Caption(callbacks, "Sorting " + count + " entries");
    ProcessEvents(callbacks);
    Label(callbacks, "0 / " + std::to_string(n - 1));
    book.SortStable();
  }
  // Two books joined end to end hold keys twice; only one record per key can be shown and edited.
  report.duplicatesDropped = book.RemoveDuplicateKeys();
  return true;
}

bool SaveBookFile(const std::string& path, Book& book, std::string& error, FileLock* lock) {
  const std::string target = ResolvedTarget(path);
  RemoveStaleSaveFiles(target);

  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && ::access(target.c_str(), W_OK) != 0) {
    error = "Couldn't save the book file: " + path + SystemReason(errno);
    return false;
  }

  AtomicFile file;
  if (!file.Open(target, TempNamesBeside(target))) {
    error = "Couldn't save the book file: " + path + SystemReason(file.error());
    return false;
  }

  const auto fail = [&](int err) {
    file.Discard();
    error = "Couldn't save the book file: " + path + SystemReason(err);
    return false;
  };

  if (existed) {
    // The rename would give the book the saver's owner. A user who may not give a file away
    // keeps at least the group where allowed; anything else is left as it is.
    if (::fchown(file.fd(), old.st_uid, old.st_gid) != 0 &&
        ::fchown(file.fd(), static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither is allowed: the book takes the saver's owner and group, as a new file would.
    }
    // After the owner: changing it can clear the set-id bits.
    if (::fchmod(file.fd(), old.st_mode & 07777) != 0) return fail(errno);
  }
  const std::size_t bytes = static_cast<std::size_t>(book.entryCount()) * sizeof(BookEntry);
  if (!file.Write(book.data(), bytes) || !file.Commit()) return fail(file.error());
  // The new file was locked from its creation on, so the book at the path never stands unlocked.
  if (lock != nullptr) *lock = file.TakeLock();

  return true;
}

}  // namespace vbm
