// booktool engine: one position analysed by the engine for a while, and what it printed.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "command_support.h"
#include "core/settings.h"
#include "engine/engine_link.h"

namespace vbm::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMaxThinkMs = 3'600'000;  // an hour

constexpr const char* kEngineUsage =
    "Usage: booktool engine [--engine PATH] [--fen FEN] [--line MOVES] [--ms N]\n"
    "\n"
    "Starts the UCI engine, sends it the position as the board does after a move\n"
    "(stop, position, go infinite), lets it think N milliseconds, stops it as\n"
    "unchecking Engine > Run does, and prints the engine's output lines newest\n"
    "first, then \"Engine number: N\", the number INS would copy.\n"
    "\n"
    "Options:\n"
    "  --engine PATH  the engine program (default: EnginePath in settings.ini)\n"
    "  --ms N         how long the engine thinks, 0 to 3600000 (default 1000)\n";

// Accepts only plain decimal digits, at most seven, so signs, spaces and suffixes are refused.
// Seven digits keep the value below ten million before the one-hour limit is checked: "3600000"
// passes, "3600001", "-5" and "" fail.
std::optional<long long> ParseMilliseconds(const std::string& text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxThinkMs) return std::nullopt;
  return value;
}

int RunEngineCommand(const Arguments& args, CliFrontEnd& frontEnd) {
  // Without --ms the default is 1000; "--ms=" gives an empty text, which fails the parse.
  const std::optional<long long> ms = ParseMilliseconds(args.ValueOr("ms", "1000"));
  if (!ms) {
    std::fputs(("booktool engine: --ms takes a whole number of milliseconds from 0 to " + std::to_string(kMaxThinkMs) +
                "\n\n" + kEngineUsage)
                   .c_str(),
               stderr);
    return kExitUsage;
  }
  // The session holds no book; it carries only the position set up from --fen and --line.
  Session session(frontEnd, kNoBookCapacity);
  if (!SetUpPosition(session, frontEnd, args)) return kExitFailure;

  EngineLink link(session);
  const std::optional<std::string> path = args.Value("engine");
  // Without --engine, RunEngine is called with no path; the usage text says EnginePath from
  // settings.ini is used then. A failed start ends the command with kExitFailure.
  if (!(path ? link.RunEngine(*path) : link.RunEngine())) return kExitFailure;
  session.SendPosition();

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(*ms);
  // Waits until the deadline passes or the engine stops running. Each wait is bounded by the time
  // left, so --ms 0 skips the loop entirely.
  while (link.running() && Clock::now() < deadline) {
    link.WaitAndRead(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }
  link.StopEngine();
  // After stop, ReadOutput is called until it returns false, so lines such as the final best move
  // are collected before the engine is told to quit.
  while (link.ReadOutput()) {
  }
  link.QuitEngine();

  Output out;
  for (const std::string& line : session.view().engine.output) out.Line(line);
  out.Line("Engine number: " + std::to_string(session.view().engine.number));
  // A read failure makes the command fail even though the lines gathered before it have been
  // printed.
  return link.readFailed() ? kExitFailure : kExitSuccess;
}

const CommandRegistrar kEngine{Command{
    "engine",
    "let the UCI engine analyse a position and print its output",
    std::string(kEngineUsage) + kPositionOptionsHelp,
    [] {
      std::vector<OptionSpec> options = PositionOptions();
      options.push_back({"engine", true});
      options.push_back({"ms", true});
      return options;
    }(),
    0,
    0,
    RunEngineCommand,
}};

}  // namespace

}  // namespace vbm::cli
