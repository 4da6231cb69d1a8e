/*
 * Checks the command line at two levels. Most tests stay in this process: they call the parser, or
 * a sub-command's run function with string streams, and compare the exit code and both texts. One
 * test holds the manual's source against the help tables that the commands themselves use. The
 * last tests start the built executable through runKavri, which collects its two output streams
 * and its exit status, and so reach what a call in the process cannot, such as the search for data
 * files.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"
#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

using A = CommandLine::Action;

struct Parse {
  std::vector<std::string> args;  // the result's span refers to them
  CommandLine cl;
};

// The arguments move into p before they are parsed, so that the span in the result points into the
// vector that is returned with it. Moving a Parse keeps the span good, because the vector hands
// over its buffer; a copy's span would still point at the strings of the source.
Parse parse(std::vector<std::string> args) {
  Parse p{std::move(args), {}};
  p.cl = parseCommandLine(p.args);
  return p;
}

// Three spellings of one request. In the last, --com3 is given twice and the later value wins. The
// index is the port number less one, so --com3 lands in comDevice[2].
TEST(ProgramCommandLine, DevicesAsGetoptLongTakesThem) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--com1=/dev/ttyUSB0", "--com3", "/dev/pts/4"},
           {"--com1", "/dev/ttyUSB0", "--ignore", "--com3=/dev/pts/4"},
           {"--com3=/dev/pts/9", "--com1=/dev/ttyUSB0", "--com3=/dev/pts/4"},
       }) {
    const Parse p = parse(args);
    EXPECT_EQ(p.cl.action, A::kRun) << p.cl.error;
    EXPECT_EQ(p.cl.comDevice[0], "/dev/ttyUSB0");
    EXPECT_EQ(p.cl.comDevice[1], "");
    EXPECT_EQ(p.cl.comDevice[2], "/dev/pts/4");
    // The expected value comes from the arguments themselves: only the second list has the
    // shortened --ignore at index 2, the other two have a COM3 device there.
    EXPECT_EQ(p.cl.ignoreDsr, args[2].starts_with("--ignore"));
  }
}

TEST(ProgramCommandLine, ASubCommandTakesEverythingAfterItsName) {
  for (const SubCommand& sub : subCommands()) {
    const std::string name(sub.name);
    Parse p = parse({name, "--com1", "--help", "--"});
    ASSERT_EQ(p.cl.action, A::kSubCommand) << name;
    // The pointer is compared, not the name: the parser must hand out the entry of the table
    // itself.
    EXPECT_EQ(p.cl.subCommand, &sub);
    EXPECT_EQ(std::vector<std::string>(p.cl.rest.begin(), p.cl.rest.end()),
              (std::vector<std::string>{"--com1", "--help", "--"}));
    // A "--" before the name ends the program's own options without hiding the command, and is
    // dropped: rest holds only "x".
    p = parse({"--", name, "x"});
    EXPECT_EQ(p.cl.subCommand, &sub);
    EXPECT_EQ(p.cl.rest.size(), 1u);
  }
}

// A prefix is enough when it fits one option, as --vers does, and an error when it fits several,
// as --co does. An option of the program placed before a command is refused rather than passed on
// to it.
TEST(ProgramCommandLine, HelpVersionAndMistakes) {
  const struct {
    std::vector<std::string> args;
    A action;
    std::string error;
  } cases[] = {
      {{"-h"}, A::kHelp, ""},
      {{"--com2=/dev/x", "--help"}, A::kHelp, ""},
      {{"-V"}, A::kVersion, ""},
      {{"--vers"}, A::kVersion, ""},
      {{"--com5", "x"}, A::kError, "unrecognized option '--com5'"},
      {{"--com1"}, A::kError, "option '--com1' requires an argument"},
      {{"--com1="}, A::kError, "option '--com1' needs a device, for example --com1=/dev/ttyUSB0"},
      {{"--co=x"},
       A::kError,
       "option '--co' is ambiguous; possibilities: '--com1' '--com2' '--com3' '--com4'"},
      {{"prog.msa"},
       A::kError,
       "unknown command 'prog.msa' (the commands are asm, disasm, board, import)"},
      {{"--ignore-dsr", "asm", "x.msa"},
       A::kError,
       "option '--ignore-dsr' belongs to the program, not to 'kavri asm'"},
      {{"--ignore-dsr=1"}, A::kError, "option '--ignore-dsr' doesn't allow an argument"},
  };
  for (const auto& c : cases) {
    const Parse p = parse(c.args);
    EXPECT_EQ(p.cl.action, c.action) << c.args[0];
    EXPECT_EQ(p.cl.error, c.error) << c.args[0];
  }
}

// Every command answers -h, --help, -V and --version on standard output with exit code 0,
// without doing its work (the board opens no pseudo-terminal).
TEST(SubCommands, HelpAndVersionEverywhere) {
  for (const SubCommand& sub : subCommands()) {
    for (const char* flag : {"-h", "--help", "--he"}) {
      std::ostringstream out, err;
      const std::vector<std::string> args{flag};
      EXPECT_EQ(sub.run(args, out, err), 0) << sub.name << " " << flag;
      EXPECT_EQ(err.str(), "");
      EXPECT_EQ(out.str(), usageText(sub.help()));
      EXPECT_TRUE(out.str().starts_with("Usage: kavri " + std::string(sub.name)));
    }
    for (const char* flag : {"-V", "--version"}) {
      std::ostringstream out, err;
      // The operand comes first, to show that --version is still honoured after one and that "x"
      // is not taken as work to do.
      const std::vector<std::string> args{"x", flag};
      EXPECT_EQ(sub.run(args, out, err), 0) << sub.name << " " << flag;
      EXPECT_EQ(out.str(), "kavri " KAVRI_VERSION "\n");
    }
    std::ostringstream out, err;
    const std::vector<std::string> args{"--no-such-option"};
    // A usage mistake gives exit code 2, leaves standard output empty and names the sub-command in
    // both lines of the message.
    EXPECT_EQ(sub.run(args, out, err), 2) << sub.name;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "kavri " + std::string(sub.name) +
                             ": unrecognized option '--no-such-option'\nTry 'kavri " +
                             std::string(sub.name) + " --help'.\n");
  }
}

// kavri board refuses a planted fault it cannot plant, before it opens anything.
TEST(SubCommands, BoardRefusesABadStuckBit) {
  for (const SubCommand& sub : subCommands()) {
    if (std::string_view(sub.name) != "board") continue;
    // One mistake in each value: a bit number above 7, no bit value, an address that is not hex, a
    // bit value other than 0 or 1.
    for (const char* value : {"9000:8:1", "9000:3", "G000:1:1", "9000:3:2"}) {
      std::ostringstream out, err;
      const std::vector<std::string> args{std::string("--stuck-bit=") + value};
      EXPECT_EQ(sub.run(args, out, err), 2) << value;
      EXPECT_NE(err.str().find("--stuck-bit needs ADDR:BIT:VALUE"), std::string::npos) << err.str();
    }
  }
}

// The manual page documents every command and every option of each.
TEST(Manual, NamesEveryCommandAndOption) {
  std::ifstream in(KAVRI_MANUAL_SOURCE);
  ASSERT_TRUE(in) << KAVRI_MANUAL_SOURCE;
  const std::string manual{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto options = [&](const CommandHelp& help) {
    for (const OptionSpec& o : help.options) {
      // The closing asterisk is part of the search, so a longer name cannot stand in for a shorter
      // one: "*--ignore-dsr*" would not satisfy a search for "*--ignore*".
      EXPECT_NE(manual.find("*--" + std::string(o.name) + "*"), std::string::npos)
          << help.command << " --" << o.name;
      if (o.letter) {
        EXPECT_NE(manual.find("*-" + std::string(1, o.letter) + "*"), std::string::npos)
            << help.command << " -" << o.letter;
      }
    }
  };
  options(programHelp());
  for (const SubCommand& sub : subCommands()) {
    EXPECT_NE(manual.find("## kavri " + std::string(sub.name)), std::string::npos) << sub.name;
    options(sub.help());
  }
}

// What a run of the built program printed and how it ended.
struct Ran {
  // Stays -1 when the pipes could not be made and nothing was run.
  int code = -1;
  std::string out, err;
};

// Runs exe in dir and waits for its end. Both pipes are read in one poll loop, because a child
// blocked on a full error pipe would never finish while the parent waited on the other one. A
// child ended by a signal gives 128 plus its number, for example 137 for signal 9.
Ran runKavri(const std::string& exe, const std::vector<std::string>& args,
             const std::filesystem::path& dir) {
  int out[2], err[2];
  // Close-on-exec removes the child's spare pipe ends at execv. The copies dup2 puts on 1 and 2 do
  // not inherit the flag and stay open for the program.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // From here the child leaves only through execv or _exit: a plain exit would run the test
    // program's exit handlers and flush its copied buffers a second time. 126 means the folder
    // could not be entered, 127 that the program could not be started.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends before it reads, or the pipes would never report their end
  // and the loop below would not finish.
  close(out[1]);
  close(err[1]);
  Ran r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&r.out, &r.err};
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has fd -1, which poll ignores. POLLHUP counts as readable because the end of
      // a pipe can be reported without POLLIN, and bytes may still be waiting then.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // Only after both pipes are drained, so the child cannot be stuck on a write while it is waited
  // for.
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The program as installed elsewhere than its build tree, with no data files in reach, says
// which folders it searched for the instruction database.
TEST(BuiltProgram, AMissingDatabaseNamesTheFoldersSearched) {
  if (std::filesystem::exists(std::filesystem::path(KAVRI_INSTALL_DATA_DIR) / "mnemcom.z80"))
    GTEST_SKIP() << "an installed copy of the data files is in reach";
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "bin");
  std::filesystem::create_directories(dir.path() / "work");
  const std::filesystem::path exe = dir.path() / "bin" / "kavri";
  // The program runs from a bin folder of its own because it also looks in ../share/kavri beside
  // it, as the expected message shows; that folder is not created here.
  std::filesystem::copy_file(KAVRI_EXE, exe);
  dir.write("work/p.msa", " ORG 100H\r\n NOP\r\n");
  const Ran r = runKavri(exe.string(), {"asm", "p.msa"}, dir.path() / "work");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "kavri asm: Database codici mnemonici non trovato: no mnemcom.z80 in the "
            "current directory, " +
                (dir.path() / "share" / "kavri").string() + ", " KAVRI_INSTALL_DATA_DIR "\n");
}

// The exit codes and streams of the program itself, for what its own parse decides.
TEST(BuiltProgram, ExitCodesAndStreams) {
  testing::TempDir dir;
  const struct {
    std::vector<std::string> args;
    int code;
    bool out;  // something on standard output (else on standard error)
  } cases[] = {
      {{"--help"}, 0, true},           {{"-V"}, 0, true},
      {{"asm", "--help"}, 0, true},    {{"disasm", "-h"}, 0, true},
      {{"board", "--help"}, 0, true},  {{"--bogus"}, 2, false},
      {{"asm", "none.msa"}, 2, false},
  };
  for (const auto& c : cases) {
    const Ran r = runKavri(KAVRI_EXE, c.args, dir.path());
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.err;
    // Exactly one stream may hold text in each case: this line and the next fail if both do or
    // neither does.
    EXPECT_EQ(r.out.empty(), !c.out) << c.args[0];
    EXPECT_EQ(r.err.empty(), c.out) << c.args[0];
  }
}

}  // namespace
}  // namespace kavri
