#pragma once
#include <ostream>
#include <span>
#include <string>

namespace kavri {

// `kavri import FILE.asm [-o FILE.MSA]`: args holds what follows "import". Returns the exit code:
// 0 written, every line converted; 1 written, some lines not converted; 2 nothing written.
int runImportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kavri
