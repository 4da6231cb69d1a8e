#include "dialogs/convert.h"

#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class ConvertRowsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
  }
  // The value part of a row: from the value column to the window's right edge.
  std::string value(int r) { return text(39, 10 + r, 17); }
  void editDecimal(const char* typed) { p.keys.press(key::kEnter).type(typed).press(key::kEnter); }
};

// A byte dialog shows a word value that needs more than d + 1 decimal columns in full; a shorter
// value drawn after it leaves none of its digits behind.
TEST_F(ConvertRowsTest, ShorterDecimalValueClearsAWiderOne) {
  std::uint16_t v = 0;
  p.keys.press({key::kDown, key::kDown});
  editDecimal("-1");
  untilScriptEnds([&] { app->converter().run(v, 2); });
  EXPECT_EQ(v, 0xFFFF);
  EXPECT_EQ(value(1), "FF               ");
  EXPECT_EQ(value(3), "65535            ");

  v = 0;
  p.keys.press({key::kDown, key::kDown});
  editDecimal("-1");
  editDecimal("7");
  untilScriptEnds([&] { app->converter().run(v, 2); });
  EXPECT_EQ(v, 7);
  EXPECT_EQ(value(1), "07               ");
  EXPECT_EQ(value(2), "00000111         ");
  EXPECT_EQ(value(3), "  7              ");
}

// Text that is no hex number on the hex row is refused in an error box: the value stays.
TEST_F(ConvertRowsTest, HexTextThatIsNoNumberIsRefused) {
  std::uint16_t v = 0x00AB;
  p.keys.press(key::kEnter).type("ZZ").press(key::kEnter);
  untilScriptEnds([&] { app->converter().run(v, 4); });
  EXPECT_TRUE(screenShows("\"ZZ\" is not a hex number: the value is unchanged"));
  EXPECT_EQ(v, 0x00AB);

  app.reset();  // the first run was left in the box
  start();
  p.keys.press(key::kEnter).type("12G4").press({key::kEnter, key::kEsc});
  untilScriptEnds([&] { app->converter().run(v, 4); });
  EXPECT_EQ(v, 0x00AB);
  EXPECT_EQ(value(1), "00AB             ");
  EXPECT_EQ(value(3), "  171            ");
}

}  // namespace
}  // namespace kavri
