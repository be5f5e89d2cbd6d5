#include "analysis/export_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "book/export_record.h"
#include "platform/paths.h"

namespace vbm {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

// Anything at the path, a dangling link included, counts as existing.
bool SomethingExists(const std::string& path) {
  if (FileExists(path)) return true;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Gives `temp` the name `path` unless something exists there. Returns 0, EEXIST or another errno.
int RenameNoReplace(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a hard link refuses an existing name too.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // No hard links either: check, then rename.
  if (SomethingExists(path)) return EEXIST;
  return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ExportWriter::~ExportWriter() { Discard(); }

ExportWriter::Status ExportWriter::Open(const std::string& path, Existing existing) {
  Discard();
  path_ = path;
  existing_ = existing;
  failed_ = false;
  error_ = 0;
  records_ = 0;
  // Only an ordinary file is replaced: a folder or a device under the name stays.
  if (SomethingExists(path) && (existing == Existing::kKeep || !FileExists(path))) return Status::kExists;
  if (path.empty() || path.back() == '/') {
    error_ = path.empty() ? ENOENT : EISDIR;  // no file can be made under such a name
    return Status::kFailed;
  }

  const std::filesystem::path target(path);
  const std::string folder = target.parent_path().string();
  const std::string base = target.filename().string();
  const std::string stem = "." + base + ".tmp";
  RemoveLeftovers(
      folder,
      [&stem](std::string_view name) { return name.starts_with(stem) && IsNumberPair(name.substr(stem.size())); },
      LeftoverKind::kFile);
  static unsigned counter = 0;
  const std::string pid = std::to_string(::getpid());
  const std::string prefix = (folder.empty() ? std::string() : folder + "/") + stem + pid + "-";
  if (temp_.Create([&](unsigned) { return prefix + std::to_string(counter++); })) {
    fd_ = ::dup(temp_.fd());
    if (fd_ >= 0) {
      buffer_.clear();
      buffer_.reserve(kBufferBytes);
      return Status::kOk;
    }
    const int err = errno;
    temp_.Remove();
    errno = err;
  } else {
    errno = temp_.error();
  }
  error_ = errno;
  return Status::kFailed;
}

void ExportWriter::WriteRecord(std::uint16_t moveWord, std::int16_t value, std::uint8_t flags, std::uint8_t weight) {
  std::uint8_t record[kExportRecordBytes];
  EncodeExportRecord(ExportRecord{moveWord, value, flags, weight}, record);
  WriteBytes(record, sizeof record);
  ++records_;
}

void ExportWriter::WriteBytes(const std::uint8_t* bytes, std::size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  if (buffer_.size() >= kBufferBytes) Flush();
}

void ExportWriter::Flush() {
  if (fd_ < 0 || failed_) {
    buffer_.clear();
    return;
  }
  const std::uint8_t* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

ExportWriter::Status ExportWriter::Commit() {
  if (fd_ < 0) return Status::kFailed;
  Flush();
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
  if (::close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (failed_) {
    Discard();
    return Status::kFailed;
  }
  int error = 0;
  if (existing_ == Existing::kReplace) {
    if (std::rename(temp_.path().c_str(), path_.c_str()) != 0) error = errno;
  } else {
    error = RenameNoReplace(temp_.path(), path_);
  }
  if (error != 0) {
    Fail(error);
    Discard();
    return error == EEXIST ? Status::kExists : Status::kFailed;
  }
  temp_.Renamed();
  return Status::kOk;
}

void ExportWriter::Fail(int err) {
  if (!failed_ || error_ == 0) error_ = err;
  failed_ = true;
}

std::string ExportWriter::reason() const { return error_ == 0 ? std::string() : std::strerror(error_); }

void ExportWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  temp_.Remove();
  buffer_.clear();
}

}  // namespace vbm
