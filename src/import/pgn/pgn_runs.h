// The runs of a PGN buffer: part files (pgn_part_file.h) written when the buffer reached its
// memory limit, in a temporary folder of their own (owned_temp.h) that goes with them, whether
// the reading ends, fails or is cancelled, and when SIGINT or SIGTERM ends booktool. A process
// killed outright leaves it behind; the first run of the next reading removes such folders whose
// lock is free.
#pragma once

#include <string>
#include <vector>

#include "platform/owned_temp.h"

namespace vbm {

class PgnRuns {
 public:
  struct Run {
    std::string path;
    int reading = 0;      // the reading whose new moves it holds (they are inserted when it ends)
    bool records = true;  // holds records (a run written when the book's spare slots filled has moves only)
  };

  PgnRuns() = default;
  PgnRuns(const PgnRuns&) = delete;
  PgnRuns& operator=(const PgnRuns&) = delete;
  // Removes the runs and their folder.
  ~PgnRuns();

  bool empty() const { return runs_.empty(); }
  const std::vector<Run>& runs() const { return runs_; }
  std::vector<std::string> Paths() const;
  // The runs that hold records.
  std::vector<std::string> RecordPaths() const;
  bool HasRecords() const {
    for (const Run& r : runs_) {
      if (r.records) return true;
    }
    return false;
  }
  // The runs of one reading (its new moves).
  std::vector<std::string> PathsOfReading(int reading) const;

  // The number of the reading that begins now.
  int BeginReading() { return ++reading_; }
  int reading() const { return reading_; }

  // A path for one more run (the folder is made the first time). False with `error` when the
  // folder cannot be made.
  bool NewPath(std::string& path, std::string& error);
  void Add(Run run) { runs_.push_back(std::move(run)); }
  // Replaces every run by `merged`, removing their files.
  void ReplaceAll(Run merged);
  // Removes every run and the folder.
  void Clear();

 private:
  OwnedTempFolder folder_;
  std::vector<Run> runs_;
  int reading_ = 0;
  unsigned next_ = 0;
};

}  // namespace vbm
