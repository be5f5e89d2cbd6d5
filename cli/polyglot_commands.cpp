// Polyglot books in and out: export-polyglot and import-polyglot.
#include "analysis/polyglot_export.h"
#include "command_support.h"
#include "import/polyglot_import.h"

namespace vbm::cli {

namespace {

// Prints what the run appended to the analysis text: its report.
void PrintReport(const Session& session, std::size_t before) {
  Output out;
  // before is the text's size taken just before the run, so substr keeps only what this run
  // appended.
  out.Write(std::string_view(session.view().analysis.text).substr(before));
}

// The book is opened with OpenBook and never saved; only the Polyglot FILE is written.
int RunExportPolyglot(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  if (!OpenBook(session, frontEnd, args.positional[0])) return kExitFailure;
  const std::size_t before = session.view().analysis.text.size();
  // --tournament picks the tournament shares, and --force lets an existing FILE be replaced
  // instead of kept.
  const PolyglotShares shares = args.Has("tournament") ? PolyglotShares::kTournament : PolyglotShares::kNormal;
  const PolyglotExportResult result =
      ExportPolyglotFile(session, args.positional[1], shares,
                         args.Has("force") ? ExportWriter::Existing::kReplace : ExportWriter::Existing::kKeep);
  // The progress line is closed before the outcome is checked, so it is closed on failure too.
  frontEnd.FinishProgress();
  // Any outcome other than kFinished fails without printing the report.
  if (result.outcome != AnalysisOutcome::kFinished) return kExitFailure;
  PrintReport(session, before);
  return kExitSuccess;
}

int RunImportPolyglot(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd);
  // Unlike the export, this opens the book for writing, because it is saved at the end.
  if (!OpenBookToWrite(session, frontEnd, args.positional[0])) return kExitFailure;
  const std::size_t before = session.view().analysis.text.size();
  const PolyglotImportReport report = ImportPolyglotFile(session, args.positional[1]);
  frontEnd.FinishProgress();
  // On any outcome other than kDone, neither the report nor SaveBook is reached, so the book file
  // stays as it was.
  if (report.outcome != ImportOutcome::kDone) return kExitFailure;
  PrintReport(session, before);
  // A run that read the file well still fails when the book cannot be saved.
  return session.SaveBook() ? kExitSuccess : kExitFailure;
}

const CommandRegistrar kExportPolyglot{Command{
    "export-polyglot",
    "write the book as a Polyglot book",
    "Usage: booktool export-polyglot BOOK FILE [--tournament] [--force]\n"
    "\n"
    "Walks the book from the initial position through every move with a share and\n"
    "writes FILE as a Polyglot book: one entry per book move with a share above 0,\n"
    "weight = share x 100, sorted by key. FILE must not exist yet unless --force is\n"
    "given. Prints the number of entries and positions written.\n"
    "\n"
    "Options:\n"
    "  --tournament   use the tournament shares instead of the normal ones\n" +
        std::string(kForceReplaceOptionHelp) + kProgressOptionsHelp,
    WithProgressOptions({{"tournament", false}, {"force", false}}),
    2,
    2,
    RunExportPolyglot,
}};

const CommandRegistrar kImportPolyglot{Command{
    "import-polyglot",
    "add the moves of a Polyglot book to a book",
    "Usage: booktool import-polyglot BOOK FILE\n"
    "\n"
    "Walks the Polyglot book FILE from the initial position and stores every legal\n"
    "move of every position reached; new entries get the Polyglot weight scaled so\n"
    "that the position's largest is 255, entries already in the book keep theirs.\n"
    "Prints what was read, stored, skipped and could not be placed, then saves the\n"
    "book. Nothing is saved when the file is refused or the book becomes full.\n"
    "\n"
    "Options:\n" +
        std::string(kProgressOptionsHelp),
    ProgressOptions(),
    2,
    2,
    RunImportPolyglot,
}};

}  // namespace

}  // namespace vbm::cli
