#include <gtest/gtest.h>

#include "platform/headless.h"
#include "shell/app.h"

namespace kavri {
namespace {

// The example that opens docs/ARCHITECTURE.md, as written there: it must run to its end.
TEST(ArchitectureExample, RunsToItsEndAsWritten) {
  HeadlessPlatform p;  // virtual clock, scripted keys, in-memory terminal
  p.keys.press(key::alt('f')).press(key::kEsc).press(key::kAltX);
  App app(p);  // the whole program, nothing shared with any other App
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(p.keys.empty()) << "every key was read and Alt-X ended the program";
}

}  // namespace
}  // namespace kavri
