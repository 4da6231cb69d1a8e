/*
 * Parses arguments against a table of options, and builds the help, version and error output of a
 * command on the result. The parser walks the arguments once and hands each option to a long or
 * short reader, which records it in the shared result and answers the index of the last argument
 * it used, so that the loop's increment steps past a separate value. Errors travel as text in that
 * result: the first one stops the walk, and standardOutcome turns it into a message and an exit
 * code. The arguments and specs are viewed, not copied, so they must outlive the parse.
 */
#include "base/option_parser.h"

#include <algorithm>

#include "base/version.h"

namespace kavri {

namespace {

using Value = OptionSpec::Value;

std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// Good for one parse: run moves the result out of the object.
class Parser {
 public:
  Parser(std::span<const std::string> args, std::span<const OptionSpec> specs, OperandMode mode)
      : args_(args), specs_(specs), mode_(mode) {}

  ParsedArgs run() {
    std::size_t i = 0;
    for (; i < args_.size() && out_.error.empty(); ++i) {
      const std::string& a = args_[i];
      if (a == "--") {
        // The break skips the loop's increment, so "--" has to be stepped over here or it would
        // become an operand.
        ++i;
        break;
      }
      // A lone "-" is too short for either option form and so ends up as an operand.
      if (a.size() > 2 && a.starts_with("--")) {
        i = longOption(i);
      } else if (a.size() > 1 && a[0] == '-') {
        i = shortOptions(i);
      } else if (mode_ == OperandMode::stopAtFirst) {
        break;
      } else {
        out_.operands.push_back(a);
      }
    }
    // Without "--" or a stopping operand, i equals the number of arguments here and nothing is
    // left to collect. After an error the remaining arguments are not collected.
    out_.firstOperand = i;
    if (out_.error.empty())
      for (; i < args_.size(); ++i) out_.operands.push_back(args_[i]);
    return std::move(out_);
  }

 private:
  // Reads the option at args_[i] (and its value after it); answers the index of the last
  // argument used.
  std::size_t longOption(std::size_t i) {
    std::string_view text = std::string_view(args_[i]).substr(2);
    const std::size_t eq = text.find('=');
    // Without "=" eq is npos, and substr then takes the whole text as the name.
    const std::string_view name = text.substr(0, eq);
    if (name.empty()) {
      out_.error = "unrecognized option " + quoted(args_[i]);
      return i;
    }
    const OptionSpec* spec = findLong(name);
    if (!spec) return i;
    // Built from the spec, so a shortened name is recorded and reported in full.
    const std::string spelling = "--" + std::string(spec->name);
    if (eq != std::string_view::npos) {
      if (spec->value == Value::none) {
        out_.error = "option " + quoted(spelling) + " doesn't allow an argument";
        return i;
      }
      add(*spec, spelling, std::string(text.substr(eq + 1)), true);
      return i;
    }
    if (spec->value == Value::required) {
      if (i + 1 >= args_.size()) {
        out_.error = "option " + quoted(spelling) + " requires an argument";
        return i;
      }
      // Taken whatever it looks like: if "--object" requires a value, "--object --help" gives it
      // the value "--help".
      add(*spec, spelling, args_[i + 1], true);
      return i + 1;
    }
    // An optional value is accepted only after "=", so the next argument is left for the main
    // loop.
    add(*spec, spelling, "", false);
    return i;
  }

  // An exact name, else the one option the name begins; sets the error when there is none or
  // more than one.
  const OptionSpec* findLong(std::string_view name) {
    std::vector<const OptionSpec*> begun;
    for (const OptionSpec& s : specs_) {
      // An exact name wins at once, even when longer names that begin with it were collected
      // before.
      if (s.name == name) return &s;
      if (s.name.starts_with(name)) begun.push_back(&s);
    }
    if (begun.size() == 1) return begun.front();
    if (begun.empty()) {
      out_.error = "unrecognized option " + quoted("--" + std::string(name));
      return nullptr;
    }
    out_.error = "option " + quoted("--" + std::string(name)) + " is ambiguous; possibilities:";
    for (const OptionSpec* s : begun) out_.error += " " + quoted("--" + std::string(s->name));
    return nullptr;
  }

  // Walks a cluster until a letter takes a value. With h taking none and o requiring one,
  // "-hofile" records h, then o with "file".
  std::size_t shortOptions(std::size_t i) {
    const std::string& a = args_[i];
    for (std::size_t k = 1; k < a.size(); ++k) {
      const auto spec = std::find_if(specs_.begin(), specs_.end(), [&](const OptionSpec& s) {
        return s.letter != 0 && s.letter == a[k];
      });
      if (spec == specs_.end()) {
        out_.error = "invalid option -- " + quoted(std::string(1, a[k]));
        return i;
      }
      const std::string spelling = std::string("-") + a[k];
      if (spec->value == Value::none) {
        add(*spec, spelling, "", false);
        continue;
      }
      // The rest of the argument is the value; a required value may be the next argument.
      if (k + 1 < a.size()) {
        add(*spec, spelling, a.substr(k + 1), true);
        return i;
      }
      // At the end of the argument an optional value counts as not given; the next argument is not
      // tried.
      if (spec->value == Value::optional) {
        add(*spec, spelling, "", false);
        return i;
      }
      if (i + 1 >= args_.size()) {
        out_.error = "option requires an argument -- " + quoted(std::string(1, a[k]));
        return i;
      }
      add(*spec, spelling, args_[i + 1], true);
      return i + 1;
    }
    return i;
  }

  void add(const OptionSpec& spec, std::string spelling, std::string value, bool hasValue) {
    out_.options.push_back({spec.id, std::move(value), std::move(spelling), hasValue});
  }

  std::span<const std::string> args_;
  std::span<const OptionSpec> specs_;
  OperandMode mode_;
  ParsedArgs out_;
};

// "-o, --object=FILE", "    --labels[=FILE]".
std::string optionColumn(const OptionSpec& s) {
  // Four blanks are as wide as "-o, ", which keeps the long names in one column.
  std::string c = s.letter ? std::string("-") + s.letter + ", " : std::string("    ");
  c += "--";
  c += s.name;
  if (s.value == Value::required) c += "=" + std::string(s.valueName);
  if (s.value == Value::optional) c += "[=" + std::string(s.valueName) + "]";
  return c;
}

}  // namespace

bool ParsedArgs::has(int id) const {
  return std::any_of(options.begin(), options.end(),
                     [id](const ParsedOption& o) { return o.id == id; });
}

// Searches from the end, so a later occurrence overrides an earlier one. An option given without a
// value answers an empty string, not nullopt.
std::optional<std::string> ParsedArgs::last(int id) const {
  for (auto o = options.rbegin(); o != options.rend(); ++o)
    if (o->id == id) return o->value;
  return std::nullopt;
}

ParsedArgs parseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs,
                        OperandMode mode) {
  return Parser(args, specs, mode).run();
}

std::string optionHelp(std::span<const OptionSpec> specs) {
  // The widest column must be known before the first line can be padded, hence two passes.
  std::size_t width = 0;
  for (const OptionSpec& s : specs) width = std::max(width, optionColumn(s).size());
  std::string text;
  for (const OptionSpec& s : specs) {
    std::string c = optionColumn(s);
    c.resize(width, ' ');
    text += "  " + c + "  " + std::string(s.help) + "\n";
  }
  return text;
}

std::string usageText(const CommandHelp& help) {
  std::string text = "Usage: " + std::string(help.synopsis) + "\n";
  if (!help.description.empty()) text += std::string(help.description);
  if (!help.options.empty()) text += "\nOptions:\n" + optionHelp(help.options);
  return text;
}

std::optional<int> standardOutcome(const ParsedArgs& parsed, const CommandHelp& help,
                                   std::ostream& out, std::ostream& err) {
  // Has to come before the loop: options read ahead of the error are still in the result, so
  // "--help" followed by an unknown option is an error, not a request for help.
  if (!parsed.error.empty()) return usageError(help, parsed.error, err);
  // The first of the two given wins, as in the order the user wrote them.
  for (const ParsedOption& o : parsed.options) {
    if (o.id == kHelpOption) {
      out << usageText(help);
      return 0;
    }
    if (o.id == kVersionOption) {
      out << "kavri " << kProgramVersion << "\n";
      return 0;
    }
  }
  return std::nullopt;
}

int usageError(const CommandHelp& help, std::string_view message, std::ostream& err) {
  err << help.command << ": " << message << "\nTry '" << help.command << " --help'.\n";
  return 2;
}

}  // namespace kavri
