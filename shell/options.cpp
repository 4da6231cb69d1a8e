/*
 * Turns the program's arguments into a CommandLine and prints the usage text. The option and
 * sub-command tables feed both jobs, so a new row is parsed and listed together. parseCommandLine
 * runs nothing itself: it records an action, and for a sub-command a pointer into the static table
 * plus the arguments left for it.
 */
#include "shell/options.h"

#include <algorithm>

#include "asm/frontend.h"
#include "board/frontend.h"
#include "import/frontend.h"

namespace kavri {

namespace {

constexpr SubCommand kSubCommands[] = {
    {"asm", "assemble a source file into its object, listing and label files",
     runAsmCommandOfProcess, asmCommandHelp},
    {"disasm", "disassemble the bytes of a binary file into source text", runDisasmCommandOfProcess,
     disasmCommandHelp},
    {"board", "run the simulated board on its own, on pseudo-terminals", runBoardCommand,
     boardCommandHelp},
    {"import", "convert a source of another Z80 assembler into a source file", runImportCommand,
     importCommandHelp},
};

// The four device ids must stay consecutive and in port order, because parseCommandLine uses id -
// kCom1 as the index into comDevice: kCom3 gives 3 - 1 = 2, the third entry.
enum ProgramOption { kCom1 = 1, kCom2, kCom3, kCom4, kIgnoreDsr };

constexpr OptionSpec kProgramOptions[] = {
    {kCom1, "com1", 0, OptionSpec::Value::required, "DEVICE",
     "put the serial device DEVICE behind port 1"},
    {kCom2, "com2", 0, OptionSpec::Value::required, "DEVICE", "the same for port 2"},
    {kCom3, "com3", 0, OptionSpec::Value::required, "DEVICE", "the same for port 3"},
    {kCom4, "com4", 0, OptionSpec::Value::required, "DEVICE", "the same for port 4"},
    {kIgnoreDsr, "ignore-dsr", 0, OptionSpec::Value::none, "",
     "count the DSR line of devices as present (three-wire cables)"},
    kHelpSpec,
    kVersionSpec,
};

constexpr CommandHelp kProgramHelp{
    "kavri", "kavri [OPTION]...\n       kavri COMMAND [OPTION]... [ARGUMENT]...",
    "Without a command KAVRI starts the development environment in the terminal (at least\n"
    "80 x 25). Every serial port number (COM1 to COM4 in the configuration) reaches the\n"
    "built-in simulated Z80 board unless --comN puts a serial device (/dev/ttyUSB0) behind it.\n",
    kProgramOptions};

}  // namespace

std::span<const SubCommand> subCommands() {
  return kSubCommands;
}

const CommandHelp& programHelp() {
  return kProgramHelp;
}

CommandLine parseCommandLine(std::span<const std::string> args) {
  CommandLine cl;
  // Returns a copy of cl, so a caller has to test the action first: fields filled before the
  // failure, such as an earlier device, are still set.
  auto fail = [&cl](std::string message) {
    cl.action = CommandLine::Action::kError;
    cl.error = std::move(message);
    return cl;
  };
  // A sub-command comes first; the program's own options come without one.
  const ParsedArgs parsed = parseOptions(args, kProgramOptions, OperandMode::stopAtFirst);
  if (!parsed.error.empty()) return fail(parsed.error);
  // Help and version are looked for before operands and device values are checked, so "kavri
  // --help nosuch" still shows the usage. The first of the two given wins.
  for (const ParsedOption& o : parsed.options) {
    if (o.id == kHelpOption || o.id == kVersionOption) {
      cl.action = o.id == kHelpOption ? CommandLine::Action::kHelp : CommandLine::Action::kVersion;
      return cl;
    }
  }
  if (!parsed.operands.empty()) {
    const std::string& name = parsed.operands[0];
    const SubCommand* sub = nullptr;
    for (const SubCommand& s : kSubCommands)
      if (s.name == name) sub = &s;
    if (!sub) {
      std::string names;
      for (const SubCommand& s : kSubCommands)
        names += (names.empty() ? "" : ", ") + std::string(s.name);
      return fail("unknown command '" + name + "' (the commands are " + names + ")");
    }
    // Options written before the command name would otherwise be dropped silently, since only the
    // arguments after the name are passed on.
    if (!parsed.options.empty())
      return fail("option '" + parsed.options[0].spelling +
                  "' belongs to the program, not to 'kavri " + name + "'");
    cl.action = CommandLine::Action::kSubCommand;
    cl.subCommand = sub;
    // A view into the caller's strings, not a copy: args must outlive the returned CommandLine.
    cl.rest = args.subspan(parsed.firstOperand + 1);
    return cl;
  }
  for (const ParsedOption& o : parsed.options) {
    if (o.id == kIgnoreDsr) {
      cl.ignoreDsr = true;
      continue;
    }
    // An empty device would read as the built-in board in comDevice, so "--com1=" is refused. When
    // a port is given twice, the last device stays.
    if (o.value.empty())
      return fail("option '" + o.spelling + "' needs a device, for example " + o.spelling +
                  "=/dev/ttyUSB0");
    cl.comDevice[static_cast<std::size_t>(o.id - kCom1)] = o.value;
  }
  return cl;
}

void printUsage(std::ostream& out) {
  out << "Usage: " << kProgramHelp.synopsis << "\n"
      << kProgramHelp.description << "\nCommands (kavri COMMAND --help tells more):\n";
  std::size_t width = 0;
  // The longest name sets the summary column: with "disasm" at 6, "asm" is followed by 6 - 3 + 2 =
  // 5 spaces.
  for (const SubCommand& s : kSubCommands) width = std::max(width, s.name.size());
  for (const SubCommand& s : kSubCommands)
    out << "  " << s.name << std::string(width - s.name.size() + 2, ' ') << s.summary << "\n";
  out << "\nOptions:\n" << optionHelp(kProgramOptions);
}

}  // namespace kavri
