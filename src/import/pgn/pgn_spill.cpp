#include "import/pgn/pgn_spill.h"

#include <vector>

#include "import/pgn/pgn_part_file.h"

namespace vbm {

namespace {

// More runs than this are merged into one, so that open files and merge blocks stay few.
constexpr std::size_t kMostRuns = 16;

}  // namespace

bool SpillBuffer(PgnBuffer& buffer, PgnNewMoves* moves, const std::string& optionsText, int prune, std::string& error,
                 bool withRecords) {
  PgnRuns& runs = buffer.runs();
  std::string path;
  if (!runs.NewPath(path, error)) return false;
  PgnPartWriter writer;
  if (!writer.Open(path, optionsText)) {
    error = writer.error();
    return false;
  }
  if (withRecords) {
    buffer.Drain([&](const PgnPositionRecord& r) {
      if (prune <= 0 || r.games() >= prune) writer.AddRecord(r);
    });
  }
  if (moves != nullptr) {
    moves->Drain([&](const PgnNewMove& m) {
      if (prune <= 0 || m.games >= static_cast<std::uint32_t>(prune)) writer.AddMove(m);
    });
  }
  if (!writer.Finish()) {
    error = writer.error();
    return false;
  }
  runs.Add({path, runs.reading(), withRecords});
  if (runs.runs().size() <= kMostRuns) return true;
  // One run for all: every record, and the new moves of the reading under way only (those of
  // earlier readings are in the book already).
  std::string merged;
  if (!runs.NewPath(merged, error) ||
      !MergeParts(runs.RecordPaths(), runs.PathsOfReading(runs.reading()), merged, optionsText, nullptr, error)) {
    return false;
  }
  runs.ReplaceAll({merged, runs.reading(), true});
  return true;
}

bool SpillRest(PgnBuffer& buffer, std::string& error) {
  if (!buffer.spilled() || buffer.empty()) return true;
  // The runs are read without a check of their options: a window's files may be read with
  // different ones.
  return SpillBuffer(buffer, nullptr, std::string(), 0, error);
}

bool DrainAll(PgnBuffer& buffer, const std::function<void(const PgnPositionRecord&)>& f, std::string& error) {
  if (!buffer.spilled()) {
    buffer.Drain(f);
    return true;
  }
  if (!SpillRest(buffer, error)) return false;
  PgnPartMerge merge;
  if (!merge.Open(buffer.runs().RecordPaths(), {}, nullptr)) {
    error = merge.error();
    return false;
  }
  PgnPositionRecord r;
  while (merge.NextRecord(r)) f(r);
  error = merge.error();
  return error.empty();
}

NewMoveStream RunMoves(const PgnBuffer& buffer, int reading, std::string& error) {
  const std::vector<std::string> paths = buffer.runs().PathsOfReading(reading);
  return [paths, &error](const std::function<void(const PgnNewMove&)>& f) {
    PgnPartMerge merge;
    if (!merge.Open({}, paths, nullptr)) {
      error = merge.error();
      return;
    }
    PgnNewMove m;
    while (merge.NextMove(m)) f(m);
    if (!merge.error().empty()) error = merge.error();
  };
}

}  // namespace vbm
