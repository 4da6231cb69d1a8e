#pragma once
#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/option_parser.h"

namespace kavri {

// A command of its own after "kavri" ("kavri asm ..."): one row of subCommands().
struct SubCommand {
  std::string_view name;
  std::string_view summary;  // one line for the program's usage
  // Runs it on the arguments after its name; answers the exit code.
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
  const CommandHelp& (*help)();
};

// Every sub-command, in the order the usage lists them.
std::span<const SubCommand> subCommands();

// What the command line asks of the program.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kSubCommand, kError };
  Action action = Action::kRun;
  std::array<std::string, 4> comDevice;  // "" = the built-in simulated board
  bool ignoreDsr = false;
  const SubCommand* subCommand = nullptr;  // kSubCommand: which
  std::span<const std::string> rest;       // kSubCommand: the arguments after its name
  std::string error;                       // kError: what is wrong
};

CommandLine parseCommandLine(std::span<const std::string> args);
// The program's usage and options (the sub-commands listed in its description's place).
const CommandHelp& programHelp();
void printUsage(std::ostream& out);

}  // namespace kavri
