#pragma once
#include <ostream>
#include <span>
#include <string>

namespace kavri {

// `kavri asm FILE.MSA [--labels]`: args holds what follows "asm". Returns the exit code.
int runAsmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
// `kavri disasm FILE.BIN START LENGTH`: args holds what follows "disasm".
int runDisasmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kavri
