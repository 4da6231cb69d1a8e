#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::testing {

// Replaces the program in `lines` with text lines in source-file form ("LABEL INSTR", or
// " INSTR" without a label). Call it through ASSERT_NO_FATAL_FAILURE where a failed allocation
// must stop the test.
inline void loadProgram(LineTable& lines, const std::vector<std::string>& text) {
  lines.clearSource();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (n > 1) {
      ASSERT_TRUE(lines.allocateLine(n)) << "line " << n;
    }
    lines.setLineCount(n);
    parseSourceLine(lines, n, text[i]);
  }
}

}  // namespace kavri::testing
