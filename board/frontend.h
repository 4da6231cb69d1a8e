#pragma once
#include <ostream>
#include <span>
#include <string>

namespace kavri {

// `kavri board [--clock MHZ] [--trace]`: args holds what follows "board". Returns the exit code.
int runBoardCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace kavri
