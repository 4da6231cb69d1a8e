#include "debug/execution_line.h"

namespace kavri {

void ExecutionLine::set(int line) {
  known_ = true;
  line_ = line;
}

void ExecutionLine::forget() {
  known_ = false;
  line_ = 0;
}

}  // namespace kavri
