#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "asm/frontend.h"
#include "board/frontend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    if (args[0] == "--version") {
      std::printf("kavri %s\n", KAVRI_VERSION);
      return 0;
    }
    if (args[0] == "asm") return kavri::runAsmCommand(rest, std::cout, std::cerr);
    if (args[0] == "disasm") return kavri::runDisasmCommand(rest, std::cout, std::cerr);
    if (args[0] == "board") return kavri::runBoardCommand(rest, std::cout, std::cerr);
  }
  return 0;
}
