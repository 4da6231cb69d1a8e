#pragma once
#include <ostream>
#include <span>
#include <string>

#include "base/option_parser.h"

namespace kavri {

// `kavri import [-o FILE.MSA] FILE.asm`: args holds what follows "import". Returns the exit code:
// 0 written, every line converted; 1 written, some lines not converted; 2 nothing written.
int runImportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
// Its usage and options.
const CommandHelp& importCommandHelp();

}  // namespace kavri
