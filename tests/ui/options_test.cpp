/*
 * Feeds short argument lists to parseCommandLine and checks the action chosen, the device slots,
 * the subcommand with its remaining words, and the error text.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavri {
namespace {

TEST(CommandLine, ProgramOptionsAndSubcommands) {
  std::vector<std::string> keep;  // the result's span refers to the arguments
  auto parse = [&keep](std::vector<std::string> args) {
    // Replacing keep invalidates the span of an earlier result, so each cl is checked before the
    // next parse.
    keep = std::move(args);
    return parseCommandLine(keep);
  };
  using A = CommandLine::Action;
  EXPECT_EQ(parse({}).action, A::kRun);
  EXPECT_EQ(parse({"--version"}).action, A::kVersion);
  EXPECT_EQ(parse({"--com2", "/dev/ttyUSB0", "--help"}).action, A::kHelp);

  CommandLine cl = parse({"--com2", "/dev/ttyUSB0", "--ignore-dsr", "--com4", "/dev/pts/3"});
  EXPECT_EQ(cl.action, A::kRun);
  EXPECT_EQ(cl.comDevice[0], "");
  // The option number is one more than the slot: --com2 fills comDevice[1].
  EXPECT_EQ(cl.comDevice[1], "/dev/ttyUSB0");
  EXPECT_EQ(cl.comDevice[3], "/dev/pts/3");
  EXPECT_TRUE(cl.ignoreDsr);

  cl = parse({"asm", "prog.msa", "--labels"});
  EXPECT_EQ(cl.action, A::kSubCommand);
  EXPECT_EQ(cl.subCommand->name, "asm");
  ASSERT_EQ(cl.rest.size(), 2u);
  // The subcommand's own name is left out, so rest[0] is "prog.msa".
  EXPECT_EQ(cl.rest[1], "--labels");

  for (auto bad : std::vector<std::vector<std::string>>{
           {"--com5", "x"}, {"--com1"}, {"prog.msa"}, {"--colour"}}) {
    cl = parse(bad);
    EXPECT_EQ(cl.action, A::kError) << bad[0];
    EXPECT_FALSE(cl.error.empty());
  }
}

}  // namespace
}  // namespace kavri
