#include "asm/frontend.h"

namespace kavri {

// Placeholder until the assembler front end lands.
int runAsmCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "kavri asm: not available yet\n";
  return 2;
}

int runDisasmCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "kavri disasm: not available yet\n";
  return 2;
}

}  // namespace kavri
