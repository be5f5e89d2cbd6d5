// The subcommands of booktool. Each command lives in its own source file and registers itself
// with a static CommandRegistrar, so a new command needs no change anywhere else:
//
//   namespace { const CommandRegistrar kRegistered{Command{"name", "summary", "usage", {...}, 1, 1, Run}}; }
//
// main() parses the arguments against the command's options, answers --help from its usage text
// and hands everything else to the handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vbm::cli {

class CliFrontEnd;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed: bad FEN, missing book, ...
inline constexpr int kExitUsage = 2;    // the command line itself was wrong
inline constexpr int kExitWarning = 3;  // the command did its work, with a warning on stderr

struct OptionSpec {
  std::string name;  // without the leading "--"
  bool takesValue = false;
  bool required = false;
};

// The command line after the command name, checked against the command's options.
class Arguments {
 public:
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values_.count(name) > 0 || flags_.count(name) > 0; }
  std::optional<std::string> Value(const std::string& name) const;
  std::string ValueOr(const std::string& name, const std::string& fallback) const;

  void SetValue(const std::string& name, std::string value) { values_[name] = std::move(value); }
  void SetFlag(const std::string& name) { flags_.insert(name); }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

using CommandHandler = std::function<int(const Arguments&, CliFrontEnd&)>;

struct Command {
  std::string name;
  std::string summary;  // one line for `booktool --help`
  std::string usage;    // the full help text of `booktool NAME --help`, ending in a newline
  std::vector<OptionSpec> options;
  int minPositional = 0;
  int maxPositional = 0;
  CommandHandler run;
};

void RegisterCommand(Command command);
// All registered commands, sorted by name.
std::vector<const Command*> AllCommands();
const Command* FindCommand(const std::string& name);

struct CommandRegistrar {
  explicit CommandRegistrar(Command command) { RegisterCommand(std::move(command)); }
};

// Reads `args` (the words after the command name). "--name value" and "--name=value" both set a
// value option; "--" ends the options. Returns the error text for a wrong command line, or
// nothing with `out` filled. --help is not handled here.
std::optional<std::string> ParseArguments(const Command& command, const std::vector<std::string>& args, Arguments& out);

// True when the words ask for help (--help or -h before any "--").
bool AsksForHelp(const std::vector<std::string>& args);

// The text of `booktool --help`.
std::string GeneralUsage();

// Runs booktool on its command line (argv without the program name); returns the exit code.
int RunBooktool(const std::vector<std::string>& args);

}  // namespace vbm::cli
