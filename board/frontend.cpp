#include "board/frontend.h"

namespace kavri {

// Placeholder until the simulated board lands.
int runBoardCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "kavri board: not available yet\n";
  return 2;
}

}  // namespace kavri
