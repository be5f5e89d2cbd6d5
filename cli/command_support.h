// What several booktool commands share: the --fen / --line options, opening a book and setting
// up a position on a session, and buffered output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli_front_end.h"
#include "commands.h"
#include "core/session.h"

namespace vbm::cli {

// --fen FEN and --line MOVES, and their help text. Functions and constants rather than globals
// built at start-up, because the commands' static registrars use them.
inline std::vector<OptionSpec> PositionOptions() { return {{"fen", true}, {"line", true}}; }
inline constexpr const char* kPositionOptionsHelp =
    "  --fen FEN      the position to start from (default: the initial position)\n"
    "  --line MOVES   moves played from there, separated by spaces: coordinates, for\n"
    "                 example \"e2e4 e7e5 e1g1 e7e8q\" (castling as e1g1 or e1h1), or\n"
    "                 SAN with or without move numbers, \"1. e4 c5 2. Nf3 d6 3. O-O\"\n";

// --progress and --quiet, for the long commands: the progress line on stderr. On a terminal it
// is drawn by default; elsewhere only with --progress, as a plain line every few seconds.
inline std::vector<OptionSpec> ProgressOptions() { return {{"progress", false}, {"quiet", false}}; }
inline constexpr const char* kProgressOptionsHelp =
    "  --progress     show progress on stderr also when it is not a terminal (a plain\n"
    "                 line every few seconds)\n"
    "  --quiet        show no progress, not even on a terminal\n";
// `options` with --progress and --quiet added.
inline std::vector<OptionSpec> WithProgressOptions(std::vector<OptionSpec> options) {
  for (OptionSpec& o : ProgressOptions()) options.push_back(std::move(o));
  return options;
}

// Capacity for a session that never loads a book (hash, moves): nothing is stored in it.
inline constexpr std::int32_t kNoBookCapacity = 0;

// --force: the commands that save may rewrite a file that does not look like a book.
inline constexpr const char* kForceOptionHelp =
    "  --force        save even when BOOK does not look like a book file (its size\n"
    "                 is not a multiple of 12 bytes); it is then rewritten as a book\n";

// --force for the exports: FILE may be an existing file, which is replaced.
inline constexpr const char* kForceReplaceOptionHelp =
    "  --force        replace FILE when it exists (the old file stays whole until\n"
    "                 the new one is written)\n";

// A command that will save BOOK refuses a file that is not a whole number of records unless
// --force is given: the message goes to stderr and false comes back, the file untouched.
bool MayRewriteBook(const std::string& path, const Arguments& args);

// Loads the book at `path` into the session. A missing file is refused (loading would create
// it); the message has been written when this returns false.
bool OpenBook(Session& session, CliFrontEnd& frontEnd, const std::string& path);
// The same for a command that saves: the book's lock (book_lock.h) is taken first and held to the
// end of the command. A book another program holds is refused at once, with a message naming it.
bool OpenBookToWrite(Session& session, CliFrontEnd& frontEnd, const std::string& path);

// Sets up the --fen position (the initial position without it) and plays the --line moves on it
// without storing, display updates off. Castling may be written with the king's real target
// (e1g1) as in a game line. Returns false after the core or this function has written the
// message: "Wrong Fen!", "Invalid Gameline!" or a move from an empty square.
bool SetUpPosition(Session& session, CliFrontEnd& frontEnd, const Arguments& args);

// A game line as the Apply button reads it: trimmed, runs of spaces folded into one.
std::string NormaliseLineText(std::string_view text);

// Collects standard output in one buffer and writes it in large blocks.
class Output {
 public:
  Output() { buffer_.reserve(kBlock + 256); }
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) Flush();
  }
  void Line(std::string_view text) {
    buffer_.append(text);
    buffer_ += '\n';
    if (buffer_.size() >= kBlock) Flush();
  }
  void Flush();

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::string buffer_;
};

}  // namespace vbm::cli
