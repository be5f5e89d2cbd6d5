/*
 * Keeps the registry of booktool subcommands and runs one of them from a command line. Each
 * command's static CommandRegistrar calls RegisterCommand before main runs, filling a
 * function-local vector. RunBooktool looks the first word up with FindCommand and answers help
 * requests. It then checks the remaining words with ParseArguments against the command's
 * OptionSpec list and positional bounds, sets the front end's progress style from --quiet or
 * --progress, and calls the handler. A wrong command line goes to stderr with the usage text and
 * kExitUsage; an exception escaping the handler ends in kExitFailure.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "cli_front_end.h"

namespace vbm::cli {

namespace {

// A function-local registry, so commands can register from static objects in any source file
// whatever the order in which those are initialised.
std::vector<Command>& Registry() {
  // Built on the first call, so a registrar in any translation unit finds it constructed. The
  // pointers that AllCommands and FindCommand return point into this vector, so they stay valid
  // only while no further command is pushed.
  static std::vector<Command> commands;
  return commands;
}

// Linear search by the name without its dashes; nullptr marks an option this command does not
// know, which ParseArguments reports as unknown.
const OptionSpec* FindOption(const Command& command, const std::string& name) {
  for (const OptionSpec& o : command.options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

void WriteStderr(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace

std::optional<std::string> Arguments::Value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Arguments::ValueOr(const std::string& name, const std::string& fallback) const {
  return Value(name).value_or(fallback);
}

void RegisterCommand(Command command) {
  // A second command of the same name would never be reached; the first one stays.
  if (FindCommand(command.name) != nullptr) return;
  Registry().push_back(std::move(command));
}

// Copies pointers and sorts them by name, so GeneralUsage lists commands alphabetically whatever
// order the static registrars ran in.
std::vector<const Command*> AllCommands() {
  std::vector<const Command*> all;
  for (const Command& c : Registry()) all.push_back(&c);
  std::sort(all.begin(), all.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
  return all;
}

// Returns the first match. RegisterCommand refuses duplicate names, so the first match is the only
// one.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Registry()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::optional<std::string> ParseArguments(const Command& command, const std::vector<std::string>& args,
                                          Arguments& out) {
  // Resets `out` first, so values from an earlier call never carry over into this one.
  out = Arguments{};
  std::set<std::string> seen;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Three kinds of word are positional: a lone "-" (too short to be an option, so it can name
    // standard input), any word not starting with '-', and every word after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      out.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Single-dash words such as "-x" are refused here; "-h" never reaches this point because
    // AsksForHelp catches it first.
    if (word.compare(0, 2, "--") != 0) return "unknown option " + word;
    const std::size_t eq = word.find('=');
    // The name stops before the first '=': "--ms=500" gives name "ms" with value "500", while
    // "--fen" gives name "fen" and takes the next word.
    const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSpec* option = FindOption(command, name);
    if (option == nullptr) return "unknown option --" + name;
    // A repeated option is an error whether it is a flag or takes a value, so a later occurrence
    // never silently overrides an earlier one.
    if (!seen.insert(name).second) return "option --" + name + " given twice";
    if (!option->takesValue) {
      if (eq != std::string::npos) return "option --" + name + " takes no value";
      out.SetFlag(name);
    } else if (eq != std::string::npos) {
      out.SetValue(name, word.substr(eq + 1));
    } else {
      if (i + 1 >= args.size()) return "option --" + name + " needs a value";
      // The next word is taken as the value even when it starts with dashes: "--fen --line" sets
      // fen to "--line".
      out.SetValue(name, args[++i]);
    }
  }
  for (const OptionSpec& o : command.options) {
    // Required options are checked only after every word is read, so their position on the line
    // does not matter.
    if (o.required && !out.Has(o.name)) return "missing option --" + o.name;
  }
  const int count = static_cast<int>(out.positional.size());
  if (count < command.minPositional) return "missing argument";
  // Example: with maxPositional 0 and the positional word "x", this reports "unexpected argument
  // x", the first word past the allowed count.
  if (count > command.maxPositional) return "unexpected argument " + out.positional[command.maxPositional];
  return std::nullopt;
}

// Runs before parsing, so --help works even on a line ParseArguments would reject. A "--help"
// after "--" is left as a positional word.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& word : args) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

std::string GeneralUsage() {
  std::string text =
      "Usage: booktool COMMAND [ARGUMENTS]\n"
      "       booktool COMMAND --help\n"
      "\n"
      "Works on a book file (.cob) and on chess positions from the shell.\n"
      "\n"
      "Commands:\n";
  // The width is that of the longest name, so every summary starts two spaces past it. Names
  // "engine" and "import-pgn" give a width of 10, and six spaces follow "engine".
  std::size_t width = 0;
  for (const Command* c : AllCommands()) width = std::max(width, c->name.size());
  for (const Command* c : AllCommands()) {
    text += "  " + c->name + std::string(width - c->name.size() + 2, ' ') + c->summary + "\n";
  }
  return text;
}

int RunBooktool(const std::vector<std::string>& args) {
  if (args.empty()) {
    WriteStderr(GeneralUsage());
    return kExitUsage;
  }
  const std::string& name = args[0];
  // "help", "--help" or "-h" as the first word prints the general usage to stdout and succeeds.
  // "help NAME" prints that command's usage instead.
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && args.size() > 1) {
      if (const Command* c = FindCommand(args[1])) {
        std::fputs(c->usage.c_str(), stdout);
        return kExitSuccess;
      }
      WriteStderr("booktool: unknown command " + args[1] + "\n\n" + GeneralUsage());
      return kExitUsage;
    }
    std::fputs(GeneralUsage().c_str(), stdout);
    return kExitSuccess;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    WriteStderr("booktool: unknown command " + name + "\n\n" + GeneralUsage());
    return kExitUsage;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Command-specific help goes to stdout with success, before any option is validated.
  if (AsksForHelp(rest)) {
    std::fputs(command->usage.c_str(), stdout);
    return kExitSuccess;
  }
  Arguments parsed;
  if (const std::optional<std::string> error = ParseArguments(*command, rest, parsed)) {
    WriteStderr("booktool " + command->name + ": " + *error + "\n\n" + command->usage);
    return kExitUsage;
  }
  CliFrontEnd frontEnd;
  // Only the long commands know these options; the others keep the default.
  if (parsed.Has("quiet")) {
    frontEnd.SetProgressStyle(ProgressStyle::kNone);
  } else if (parsed.Has("progress") && frontEnd.progressStyle() == ProgressStyle::kNone) {
    frontEnd.SetProgressStyle(ProgressStyle::kPlain);
  }
  int code = kExitFailure;
  try {
    code = command->run(parsed, frontEnd);
  } catch (const std::exception& e) {
    // What no command foresees (no memory left, a thread that would not start) stops it where it
    // stands: the commands save last, so the book file stays as it was.
    frontEnd.FinishProgress();
    // Progress is finished before the message is written, both here and on the normal return path.
    WriteStderr("booktool: " + std::string(e.what()) + "\n");
    return kExitFailure;
  }
  frontEnd.FinishProgress();
  return code;
}

}  // namespace vbm::cli
