// Replays an export file: each move record is played from the current position and its entry
// takes the record's value, flags and weight; each end record takes the last move back.
#include "import/binary_import.h"

#include <array>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "book/export_record.h"
#include "core/run_guards.h"
#include "platform/paths.h"
#include "chess/legality.h"
#include "chess/movegen.h"
#include "import/import_errors.h"

namespace vbm {

namespace {

constexpr const char* kTooDeepMessage = "ERROR: File nested too deep!";
constexpr int kProgressRecords = 1000;
// The front end's progress bar is fed less often, so that small files show none.
constexpr int kProgressBarRecords = 100 * kProgressRecords;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One level of the replay stack: what taking the move back needs (the whole position before it:
// a file may hold any move, and some overwrite squares that undoing them cannot rebuild).
struct ReplayLevel {
  BoardMove undo;
};

// The record count as the progress shows it: length / 6, with a fraction when it is not whole.
std::string RecordTotalText(std::uintmax_t length) {
  if (length % kExportRecordBytes == 0) return std::to_string(length / kExportRecordBytes);
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", static_cast<double>(length) / static_cast<double>(kExportRecordBytes));
  return text;
}

}  // namespace

void EndImportAtStartPosition(RunContext& run) { run.EndAtStartPosition(); }

std::string SkippedMovesMessage(std::int64_t skipped) {
  return std::to_string(skipped) + " moves could not be played and were skipped";
}

ImportOutcome ImportBinaryFile(RunContext& context, const std::string& path, ImportCounts* counts) {
  CancellableRun run(context);
  FrontEnd& fe = context.frontEnd();
  context.ShowReport();
  std::error_code ec;
  std::uintmax_t length = 0;
  std::unique_ptr<std::FILE, FileCloser> file;
  if (FileExists(path)) {
    length = std::filesystem::file_size(path, ec);
    if (!ec) file.reset(std::fopen(path.c_str(), "rb"));
  }
  if (!file) {
    const std::string reason = UnreadableReason(path);
    fe.ShowMessage(CannotLoadText(reason.empty() ? ReasonOf(EIO) : reason), Buttons::kOk);
    return ImportOutcome::kNoFile;
  }
  const UndoableRun undoable(context);
  if (undoable.declined()) return ImportOutcome::kNoFile;

  const std::uintmax_t recordCount = length / kExportRecordBytes;
  const std::string totalText = RecordTotalText(length);
  ImportOutcome outcome = ImportOutcome::kDone;
  bool progressShown = false;
  std::int64_t skipped = 0;
  const std::int32_t entriesBefore = context.book().entryCount();
  std::int64_t recordsRead = 0;
  std::int64_t movesStored = 0;
  {
    const RunContext::DisplayOff quiet(context);
    const RunBatch batch(context);
    std::array<ReplayLevel, kReplayStackLevels> levels;
    int depth = 0;
    // Records below a move that could not be played: its subtree, up to the end record that
    // would take it back, is skipped with it.
    int skipDepth = 0;
    for (std::uintmax_t i = 0; i < recordCount; ++i) {
      if (i % kProgressRecords == 0) {
        context.ReplaceReport(std::to_string(i) + " / " + totalText);
        if (i % kProgressBarRecords == 0 && i > 0) {
          fe.Progress("Import", static_cast<std::int64_t>(i), static_cast<std::int64_t>(recordCount));
          progressShown = true;
        }
        if (context.ProcessEventsAndCheckCancel()) {
          context.AppendReport("\nImport cancelled!");
          outcome = ImportOutcome::kInterrupted;
          break;
        }
      }
      std::uint8_t r[kExportRecordBytes];
      if (std::fread(r, 1, sizeof r, file.get()) != sizeof r) {
        // The file shrank or cannot be read.
        fe.ShowMessage(CannotLoadText(std::ferror(file.get()) ? ReasonOf(errno) : "The file ended early."),
                       Buttons::kOk);
        outcome = ImportOutcome::kStopped;
        break;
      }
      ++recordsRead;
      const ExportRecord record = DecodeExportRecord(r);
      const std::uint16_t word = record.move;
      const std::int16_t value = record.value;

      if (skipDepth > 0) {
        if (word == 0) {
          --skipDepth;
        } else {
          ++skipDepth;
          ++skipped;
        }
        continue;
      }
      if (word == 0) {
        if (depth == 0) break;  // the end record of the starting position
        context.UnmakeMove(levels[--depth].undo);
        continue;
      }

      const Move m = MoveFromWord(word);
      if (!IsLegalMove(context.position(), m)) {
        ++skipped;
        skipDepth = 1;
        continue;
      }
      if (depth == kReplayStackLevels) {
        fe.ShowMessage(kTooDeepMessage, Buttons::kOk);
        outcome = ImportOutcome::kStopped;
        break;
      }
      const MadeMove made = context.MakeMoveChecked(m, true);
      levels[depth++].undo = made.undo;
      if (!made.storedEntry) {
        outcome = ImportOutcome::kStopped;  // StoreEntry has shown the full-book message
        break;
      }
      ++movesStored;
      // Inside the batch the index from StoreEntry stays valid until the batch ends.
      BookEntry& e = context.writableBook()[*made.storedEntry];
      e.value = value;
      e.flags = record.flags;
      e.weight = record.weight;
    }
  }
  file.reset();
  if (counts != nullptr) {
    counts->read = recordsRead;
    counts->movesStored = movesStored;
    counts->newEntries = context.book().entryCount() - entriesBefore;
    counts->skipped = skipped;
  }
  if (progressShown)
    fe.Progress("Import", static_cast<std::int64_t>(recordCount), static_cast<std::int64_t>(recordCount));
  EndImportAtStartPosition(context);
  if (outcome == ImportOutcome::kInterrupted) fe.Progress("Import cancelled", 0, 0);
  if (skipped > 0) fe.ShowMessage(SkippedMovesMessage(skipped), Buttons::kOk);
  return outcome;
}

}  // namespace vbm
