#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm/frontend.h"
#include "board/frontend.h"
#include "import/frontend.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "shell/app.h"
#include "shell/options.h"

namespace {

int runProgram(const kavri::CommandLine& cl) {
  kavri::AppOptions options;
  options.comDevice = cl.comDevice;
  options.ignoreDsr = cl.ignoreDsr;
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
      std::cout << "kavri " << KAVRI_VERSION << "\n";
      return 0;
    case A::kError:
      std::cerr << "kavri: " << cl.error << "\nTry 'kavri --help'.\n";
      return 2;
    case A::kAsm:
      return kavri::runAsmCommand(cl.rest, std::cout, std::cerr);
    case A::kDisasm:
      return kavri::runDisasmCommand(cl.rest, std::cout, std::cerr);
    case A::kBoard:
      return kavri::runBoardCommand(cl.rest, std::cout, std::cerr);
    case A::kImport:
      return kavri::runImportCommand(cl.rest, std::cout, std::cerr);
    case A::kRun:
      break;
  }
  return runProgram(cl);
}
