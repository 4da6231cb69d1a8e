#pragma once
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// Command-line options read the way getopt_long reads them: "--name=VALUE" and "--name VALUE",
// a long name shortened to any prefix that names one option only, "-x", "-xVALUE", "-x VALUE",
// short options in clusters ("-hV"), "--" ending the options and "-" an operand.

// One option of a command.
struct OptionSpec {
  int id;                 // the command's own number for it
  std::string_view name;  // the long name, without "--"
  char letter = 0;        // the short name, 0 for none
  enum class Value { none, required, optional } value = Value::none;
  std::string_view valueName;  // what the value is, for the usage ("DEVICE")
  std::string_view help;       // one line for the usage
};

struct ParsedOption {
  int id;
  std::string value;     // empty for an option without one
  std::string spelling;  // as it was written ("--com1", "-o"), for messages
  bool hasValue = false;
};

struct ParsedArgs {
  std::vector<ParsedOption> options;  // in command-line order
  std::vector<std::string> operands;  // the other arguments, in order
  // In OperandMode::stopAtFirst: the index of the first operand in the arguments (their size
  // when there is none); every argument from there on is an operand.
  std::size_t firstOperand = 0;
  std::string error;  // the first problem, as getopt_long words it; empty when none

  bool has(int id) const;
  // The value of the last occurrence of the option; nullopt when it was not given.
  std::optional<std::string> last(int id) const;
};

enum class OperandMode {
  anywhere,     // options and operands mixed, as GNU programs take them
  stopAtFirst,  // the first operand ends the options (a command followed by a sub-command)
};

ParsedArgs parseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                        OperandMode mode = OperandMode::anywhere);

// The usage lines of the options, aligned: "  -o, --object=FILE  the object file".
std::string optionHelp(std::span<const OptionSpec> specs);

// What every command says about itself: its name on the command line ("kavri asm"), the usage
// line after "Usage: ", the text after it and its options.
struct CommandHelp {
  std::string_view command;
  std::string_view synopsis;
  std::string_view description;
  std::span<const OptionSpec> options;
};

// The whole usage text of a command.
std::string usageText(const CommandHelp& help);

// The ids every command gives -h/--help and -V/--version.
inline constexpr int kHelpOption = -1;
inline constexpr int kVersionOption = -2;
inline constexpr OptionSpec kHelpSpec{
    kHelpOption, "help", 'h', OptionSpec::Value::none, "", "show this help and exit"};
inline constexpr OptionSpec kVersionSpec{
    kVersionOption, "version", 'V', OptionSpec::Value::none, "", "show the version and exit"};

// The end of a command that the parse already decides: a parse error (its message and a pointer
// to --help on `err`, exit code 2), --help (the usage on `out`, 0) or --version (0). Nothing
// when the command goes on.
std::optional<int> standardOutcome(const ParsedArgs& parsed, const CommandHelp& help,
                                   std::ostream& out, std::ostream& err);
// A usage error found after the parse: the message and the pointer to --help; answers 2.
int usageError(const CommandHelp& help, std::string_view message, std::ostream& err);

}  // namespace kavri
