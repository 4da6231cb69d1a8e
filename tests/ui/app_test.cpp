#include "shell/app.h"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/headless.h"
#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

TEST(App, DumpMainScreen) {
  testing::TempDir dir;
  dir.write("mnemcom.z80", "0\r\n0\r\n0\r\n");
  dir.write("KAVRI.HLP", "#:File\r\nLoad and save files\r\npage\r\n#.\r\n");
  HeadlessPlatform p;
  AppOptions o;
  o.dataFiles = DataFiles({dir.path()});
  App app(p, o);
  ASSERT_TRUE(app.startUp());
  app.keyboard.present();
  std::cout << dumpScreen(p.display.video(), p.display.cursor());
}

}  // namespace
}  // namespace kavri
