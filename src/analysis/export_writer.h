// The export file of the book walk: its records (book/export_record.h) and the end records; the
// Polyglot export writes its entries through it too.
//
// The records go to a temporary file in the target's folder, buffered (atomic_file.h), and only
// a successful Commit gives the file its chosen name: without ever replacing a file that exists
// by then, or, when the user chose to replace one, in a single rename over it, so that the old
// file stays whole until the new one is. A writer that is destroyed without a successful Commit removes its
// temporary file, so a failed or interrupted export leaves the chosen name as it was. The
// temporary file (.<name>.tmp<pid>-<n>) is this process's own (owned_temp.h): SIGINT and SIGTERM
// take it too, and an export to the same name removes those of killed exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace vbm {

class ExportWriter {
 public:
  enum class Status { kOk, kExists, kFailed };
  enum class Existing { kKeep, kReplace };

  ExportWriter() = default;
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;
  ~ExportWriter();

  // kExists when something already stands at `path` (nothing is touched then); with kReplace only
  // when that is not an ordinary file. kFailed when the temporary file cannot be created.
  Status Open(const std::string& path, Existing existing = Existing::kKeep);

  void WriteRecord(std::uint16_t moveWord, std::int16_t value, std::uint8_t flags, std::uint8_t weight);
  void WriteEndRecord() { WriteRecord(0, 0, 0, 0); }
  // Raw bytes, for files of other record layouts (the Polyglot book); not counted in records().
  void WriteBytes(const std::uint8_t* bytes, std::size_t count);

  // Writes what is buffered, closes the file and gives it its name. kExists when a file has
  // appeared at the path meanwhile (unless opened with kReplace), kFailed on any write error; the
  // temporary file is removed in both cases.
  Status Commit();

  std::int64_t records() const { return records_; }
  bool failed() const { return failed_; }
  // The system's reason for the first failure of Open or Commit ("No space left on device"), or
  // "" when there is none to tell.
  std::string reason() const;

 private:
  void Flush();
  void Discard();
  void Fail(int err);

  std::string path_;
  AtomicFile file_;
  Existing existing_ = Existing::kKeep;
  bool open_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::int64_t records_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace vbm
