#pragma once
#include <ostream>
#include <span>
#include <string>

#include "base/option_parser.h"

namespace kavri {

// `kavri board [OPTION]...`: args holds what follows "board". Returns the exit code.
int runBoardCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// Its usage and options.
const CommandHelp& boardCommandHelp();

}  // namespace kavri
