/*
 * Checks the option parser against one small table that mixes required, optional and absent
 * values, with and without a short letter. Most cases turn the parse into a line of text and
 * compare that; others look at the result's fields. The last test passes the parse to
 * standardOutcome, which either ends the command with an exit code or lets it go on.
 */
#include "base/option_parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kavri {
namespace {

using Value = OptionSpec::Value;

// These ids start at 1, clear of the -1 and -2 that kHelpSpec and kVersionSpec bring.
enum { kObject = 1, kListing, kLabels, kLines, kTrace };

// A letter of 0 means the option has only its long name. --listing and --lines share "--li" on
// purpose, for the ambiguous case; "--lis" and "--line" tell them apart.
constexpr OptionSpec kSpecs[] = {
    {kObject, "object", 'o', Value::required, "FILE", "the object"},
    {kListing, "listing", 0, Value::required, "FILE", "the listing"},
    {kLabels, "labels", 0, Value::optional, "FILE", "the labels"},
    {kLines, "lines", 'n', Value::none, "", "line numbers"},
    {kTrace, "trace", 't', Value::none, "", "trace"},
    kHelpSpec,
    kVersionSpec,
};

// The parse written out: every option as "id=value" (or "id" without a value), then "|" and the
// operands, or "error: ..." alone.
std::string parsed(std::vector<std::string> args, OperandMode mode = OperandMode::anywhere) {
  const ParsedArgs p = parseOptions(args, kSpecs, mode);
  if (!p.error.empty()) return "error: " + p.error;
  std::string text;
  // hasValue keeps an empty value apart from none: "--object=" is written "1=", a bare "--labels"
  // is written "3".
  for (const ParsedOption& o : p.options)
    text += std::to_string(o.id) + (o.hasValue ? "=" + o.value : "") + " ";
  text += "|";
  for (const std::string& a : p.operands) text += " " + a;
  return text;
}

TEST(OptionParser, ReadsOptionsTheWayGetoptLongDoes) {
  const struct {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      // A value after "=" or as the next argument, for long and short names alike.
      {{"--object=a.hex", "src"}, "1=a.hex | src"},
      {{"--object", "a.hex", "src"}, "1=a.hex | src"},
      {{"-o", "a.hex", "src"}, "1=a.hex | src"},
      {{"-oa.hex", "src"}, "1=a.hex | src"},
      {{"--object=", "src"}, "1= | src"},
      {{"--object=x=y"}, "1=x=y |"},
      // A value may itself start with "-".
      {{"--listing", "-x.lst"}, "2=-x.lst |"},
      // An optional value only after "=".
      {{"--labels", "src"}, "3 | src"},
      {{"--labels=l.lbl", "src"}, "3=l.lbl | src"},
      // Any unambiguous prefix of a long name; an exact name wins over longer ones.
      {{"--obj=a", "--li", "x"},
       "error: option '--li' is ambiguous; possibilities: '--listing' "
       "'--lines'"},
      {{"--lis", "x", "--lab", "--line"}, "2=x 3 4 |"},
      // Clusters of short options, the last one taking the rest as its value.
      {{"-nt"}, "4 5 |"},
      {{"-ntoFILE"}, "4 5 1=FILE |"},
      {{"-nto", "FILE"}, "4 5 1=FILE |"},
      // Options and operands in any order; "--" ends the options; "-" is an operand.
      {{"a", "-n", "b", "--", "-t", "--object"}, "4 | a b -t --object"},
      {{"-", "-n"}, "4 | -"},
      {{""}, "| "},
      // Mistakes, named the way getopt_long names them.
      {{"--bogus"}, "error: unrecognized option '--bogus'"},
      {{"--=x"}, "error: unrecognized option '--=x'"},
      {{"--lines=3"}, "error: option '--lines' doesn't allow an argument"},
      {{"--object"}, "error: option '--object' requires an argument"},
      {{"-o"}, "error: option requires an argument -- 'o'"},
      {{"-nx"}, "error: invalid option -- 'x'"},
      {{"-h", "-V"}, "-1 -2 |"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The brackets make an empty argument visible in a failure message, as [].
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(parsed(c.args), c.want) << joined;
  }
}

TEST(OptionParser, StopAtFirstLeavesTheRestToASubCommand) {
  const std::vector<std::string> args{"-n", "asm", "-o", "x", "--", "y"};
  const ParsedArgs p = parseOptions(args, kSpecs, OperandMode::stopAtFirst);
  EXPECT_EQ(p.error, "");
  // firstOperand is an index into the arguments, not into the operands: "asm" stands at 1, after
  // "-n".
  EXPECT_EQ(p.firstOperand, 1u);
  // A "--" after the first operand is kept for the sub-command; one before it is dropped, as the
  // next check shows.
  EXPECT_EQ(p.operands, (std::vector<std::string>{"asm", "-o", "x", "--", "y"}));
  EXPECT_EQ(parsed({"--", "-n"}, OperandMode::stopAtFirst), "| -n");
  const std::vector<std::string> dashes{"-t", "--", "asm"};
  // The "--" at index 1 is stepped over, so the operand is at 2. With no operand at all the index
  // equals the number of arguments, 1 in the check after it.
  EXPECT_EQ(parseOptions(dashes, kSpecs, OperandMode::stopAtFirst).firstOperand, 2u);
  const std::vector<std::string> none{"-t"};
  EXPECT_EQ(parseOptions(none, kSpecs, OperandMode::stopAtFirst).firstOperand, 1u);
}

TEST(OptionParser, LastValueWinsAndHasCountsAnyOccurrence) {
  const std::vector<std::string> args{"-o", "a", "--object=b", "-n"};
  const ParsedArgs p = parseOptions(args, kSpecs);
  // The short and the long spelling count as one option, so the later --object=b replaces "-o a".
  // An option not given yields nullopt, not an empty string.
  EXPECT_EQ(p.last(kObject), "b");
  EXPECT_EQ(p.last(kListing), std::nullopt);
  EXPECT_TRUE(p.has(kLines));
  EXPECT_FALSE(p.has(kTrace));
}

constexpr CommandHelp kHelp{"kavri demo", "kavri demo [OPTION]... FILE", "Demonstrates.\n", kSpecs};

TEST(OptionParser, HelpVersionAndErrorsEndTheCommandTheSameWayEverywhere) {
  struct Run {
    std::optional<int> code;
    std::string out, err;
  };
  // A code means the command is over and should return it; nullopt means it should go on with its
  // work.
  auto run = [](std::vector<std::string> args) {
    std::ostringstream out, err;
    const auto code = standardOutcome(parseOptions(args, kSpecs), kHelp, out, err);
    return Run{code, out.str(), err.str()};
  };
  // The mistake outranks the help request even though --help comes first: exit code 2, and no help
  // on standard output.
  Run r = run({"x", "--help", "--bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kavri demo: unrecognized option '--bogus'\nTry 'kavri demo --help'.\n");

  r = run({"x", "-h"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Usage: kavri demo [OPTION]... FILE\n"
            "Demonstrates.\n"
            "\n"
            "Options:\n"
            "  -o, --object=FILE    the object\n"
            "      --listing=FILE   the listing\n"
            "      --labels[=FILE]  the labels\n"
            "  -n, --lines          line numbers\n"
            "  -t, --trace          trace\n"
            "  -h, --help           show this help and exit\n"
            "  -V, --version        show the version and exit\n");

  // With both requests given, only one is answered: here --version, the first, and no help text
  // follows.
  r = run({"--version", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "kavri " KAVRI_VERSION "\n");

  // Ordinary arguments print nothing, so the command's own output starts on untouched streams.
  r = run({"-n", "file"});
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
}  // namespace kavri
