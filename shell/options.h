#pragma once
#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace kavri {

// What the command line asks of the program.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kAsm, kDisasm, kBoard, kImport, kError };
  Action action = Action::kRun;
  std::array<std::string, 4> comDevice;  // "" = the built-in simulated board
  bool ignoreDsr = false;
  std::span<const std::string> rest;  // the arguments of a subcommand
  std::string error;
};

CommandLine parseCommandLine(std::span<const std::string> args);
void printUsage(std::ostream& out);

}  // namespace kavri
