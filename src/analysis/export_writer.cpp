/*
 * Buffers export records in memory and passes them in 64 KiB blocks to an AtomicFile, whose
 * temporary file is named from the process id and a counter. Open must come first: bytes written
 * before it, or after a failure, are dropped at the next flush. Commit flushes the rest and asks
 * AtomicFile to give the file its name. The destructor and each new Open discard whatever is still
 * pending.
 */
#include "analysis/export_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "book/export_record.h"
#include "platform/paths.h"

namespace vbm {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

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
  // Temporary files of this name left by earlier processes are removed first. A name matches when
  // the stem is followed by a number pair, as in ".export.bin.tmp4211-0".
  RemoveLeftovers(
      folder,
      [&stem](std::string_view name) { return name.starts_with(stem) && IsNumberPair(name.substr(stem.size())); },
      LeftoverKind::kFile);
  // One counter is shared by every writer in the process, so two writers with the same pid still
  // draw different names.
  static unsigned counter = 0;
  const std::string pid = std::to_string(::getpid());
  const std::string prefix = (folder.empty() ? std::string() : folder + "/") + stem + pid + "-";
  // The name generator ignores its argument and takes a fresh counter value on each call.
  if (file_.Open(path, [&](unsigned) { return prefix + std::to_string(counter++); })) {
    open_ = true;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    return Status::kOk;
  }
  error_ = file_.error();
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
  // After a failure, later flushes only empty the buffer, so the file gets no further bytes.
  if (!open_ || failed_) {
    buffer_.clear();
    return;
  }
  if (!file_.Write(buffer_.data(), buffer_.size())) Fail(file_.error());
  buffer_.clear();
}

ExportWriter::Status ExportWriter::Commit() {
  if (!open_) return Status::kFailed;
  Flush();
  open_ = false;
  const bool committed =
      file_.Commit(existing_ == Existing::kReplace ? AtomicFile::Existing::kReplace : AtomicFile::Existing::kKeep);
  buffer_.clear();
  if (committed) return Status::kOk;
  Fail(file_.error());
  return file_.error() == EEXIST ? Status::kExists : Status::kFailed;
}

void ExportWriter::Fail(int err) {
  // Only the first nonzero error is kept. A write failing with ENOSPC, followed by a failing
  // commit, still reports ENOSPC.
  if (!failed_ || error_ == 0) error_ = err;
  failed_ = true;
}

std::string ExportWriter::reason() const { return error_ == 0 ? std::string() : std::strerror(error_); }

void ExportWriter::Discard() {
  open_ = false;
  file_.Discard();
  buffer_.clear();
}

}  // namespace vbm
