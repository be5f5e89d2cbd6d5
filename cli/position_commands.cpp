// Commands on a position alone, without a book: hash and moves.
#include "chess/hash.h"
#include "command_support.h"
#include "core/session_guards.h"

namespace vbm::cli {

namespace {

// The session has no book (kNoBookCapacity); the position comes from the --fen and --line options
// through SetUpPosition, and its hash is printed as one line.
int RunHash(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd, kNoBookCapacity);
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;
  Output out;
  out.Line(HashToText(session.currentHash()));
  return kExitSuccess;
}

int RunMoves(const Arguments& args, CliFrontEnd& frontEnd) {
  Session session(frontEnd, kNoBookCapacity);
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;
  {
    // With display updates off the list is only generated, not looked up in the book.
    ScopedDisplayOff quiet(session);
    // quiet restores the display setting when this block ends, so only the generation runs with
    // display updates off.
    session.GenerateMoves();
  }
  Output out;
  const BookMoveList& moves = session.moveList();
  // The list is printed in the order it is stored (generation order), one coordinate move per
  // line, moveCount entries in all.
  for (int i = 0; i < moves.moveCount; ++i) out.Line(MoveText(moves[i].move()));
  return kExitSuccess;
}

// The command takes no positional arguments; the position comes only from the position options.
const CommandRegistrar kHash{Command{
    "hash",
    "print the position hash of a position",
    std::string("Usage: booktool hash [--fen FEN] [--line MOVES]\n"
                "\n"
                "Prints the position hash as 0x and 16 hex digits (byte 7 first).\n"
                "\n"
                "Options:\n") +
        kPositionOptionsHelp,
    PositionOptions(),
    0,
    0,
    RunHash,
}};

const CommandRegistrar kMoves{Command{
    "moves",
    "list the moves of a position in generation order",
    std::string("Usage: booktool moves [--fen FEN] [--line MOVES]\n"
                "\n"
                "Prints the pseudo-legal moves of the position in generation order, one\n"
                "coordinate move a line; castling as stored (e1h1), promotions with their letter.\n"
                "\n"
                "Options:\n") +
        kPositionOptionsHelp,
    PositionOptions(),
    0,
    0,
    RunMoves,
}};

}  // namespace

}  // namespace vbm::cli
