#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// The register window on the built-in board after Initialize.
class RegisterWindowTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
    app->runControl().initialize();
  }
  // Text of interior row `row` of the window, from column `col`.
  std::string row(int r, int col = 1, int width = 20) const {
    return screenText(app->video(), RegisterWindow::kWindow.left + col,
                      RegisterWindow::kWindow.top + r, width);
  }
};

// 1234 typed into AF= with Carry and Zero boxed: F is rebuilt from the boxes once the key is
// taken, and the field shows 1241 when the cursor leaves it. Enter on Sign changes F by 80h at
// once, and I edited leaves R alone.
TEST_F(RegisterWindowTest, FIsRebuiltFromTheBoxes) {
  app->registers().setAf(0x0041);
  app->registers().setR(0x55);
  app->views().registerWindow().redraw();
  EXPECT_EQ(row(9, 1, 8), "[1]Carry");
  EXPECT_EQ(row(10, 1, 7), "[0]Sign");
  p.keys.press(key::kEnter).type("1234").press(key::kEnter).press(key::kDown).press(key::kEsc);
  run(Command::kEdRegisters);
  EXPECT_EQ(app->registers().af(), 0x1241);
  EXPECT_NE(row(1).find("AF=1241"), std::string::npos) << row(1);

  ASSERT_TRUE(app->forms().closed());

  // Sign is field 17: sixteen fields right of AF=.
  for (int i = 0; i < 16; ++i) p.keys.press(key::kRight);
  p.keys.press(key::kEnter).press(key::kEsc);
  run(Command::kEdRegisters);
  EXPECT_EQ(app->registers().af(), 0x12C1) << "Sign boxed: F + 80h";
  EXPECT_EQ(row(10, 1, 7), "[1]Sign");

  // I= (two rows below IX=): 3F typed, R as it was.
  for (int i = 0; i < 5; ++i) p.keys.press(key::kDown);
  p.keys.press(key::kEnter).type("3F").press(key::kEnter).press(key::kEsc);
  run(Command::kEdRegisters);
  EXPECT_EQ(app->registers().i(), 0x3F);
  EXPECT_EQ(app->registers().r(), 0x55);
}

// Alt-F6 in the window: every register 0000 but SP, which is the SP option, and no box marked.
TEST_F(RegisterWindowTest, AzzeraClearsAllButSp) {
  for (auto& b : app->registers().bytes) b = 0xFF;
  app->views().registerWindow().redraw();
  p.keys.press(key::kAltF6).press(key::kEsc);
  run(Command::kEdRegisters);
  RegisterBlock expected;
  expected.setSp(app->settings().stackPointer());
  EXPECT_EQ(app->registers(), expected);
  EXPECT_NE(row(1).find("AF=0000"), std::string::npos) << row(1);
  EXPECT_NE(row(7).find("SP=9FF0"), std::string::npos) << row(7);
  for (int r = 9; r <= 11; ++r) {
    EXPECT_EQ(row(r, 2, 1), "0") << r;
    EXPECT_EQ(row(r, 12, 1), "0") << r;
  }
}

// A Step shows the registers it brought back.
TEST_F(RegisterWindowTest, RedrawnAfterAStep) {
  EXPECT_EQ(row(0, 0, 22), "┌──── Registers ─────┐");
  app->menus().enableAllCommands();
  program({" ORG 8000H", " LD BC,1234H", " NOP"});
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  ASSERT_EQ(app->registers().bc(), 0x1234);
  EXPECT_NE(row(2).find("BC=1234"), std::string::npos) << row(2);
  EXPECT_NE(row(7).find("PC=8003"), std::string::npos) << row(7);
}

}  // namespace
}  // namespace kavri
