#include <unistd.h>

#include <csignal>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/version.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "shell/app.h"
#include "shell/options.h"

namespace {

int runProgram(const kavri::CommandLine& cl) {
  kavri::AppOptions options;
  options.comDevice = cl.comDevice;
  options.ignoreDsr = cl.ignoreDsr;
  options.keyFd = STDIN_FILENO;  // the terminal reads its keys from standard input
  kavri::SystemClock clock;
  kavri::Terminal terminal;
  try {
    terminal.start();
  } catch (const std::exception& e) {
    std::cerr << "kavri: " << e.what() << "\n";
    return 1;
  }
  int code = 0;
  try {
    kavri::App app(clock, terminal, terminal, options);
    code = app.run();
  } catch (const kavri::TerminationRequested& t) {
    // The program ends as the signal would have ended it, the terminal put right first. The note
    // reaches a terminal that is still there (SIGTERM, SIGINT); a hung-up one takes nothing.
    terminal.stop();
    if (!t.note.empty()) std::cerr << "kavri: " << t.note << "\n";
    std::signal(t.signal, SIG_DFL);
    std::raise(t.signal);
    return 128 + t.signal;
  } catch (...) {
    terminal.stop();
    throw;
  }
  terminal.stop();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const kavri::CommandLine cl = kavri::parseCommandLine(args);
  using A = kavri::CommandLine::Action;
  switch (cl.action) {
    case A::kHelp:
      kavri::printUsage(std::cout);
      return 0;
    case A::kVersion:
      std::cout << "kavri " << kavri::kProgramVersion << "\n";
      return 0;
    case A::kError:
      std::cerr << "kavri: " << cl.error << "\nTry 'kavri --help'.\n";
      return 2;
    case A::kSubCommand:
      return cl.subCommand->run(cl.rest, std::cout, std::cerr);
    case A::kRun:
      break;
  }
  return runProgram(cl);
}
