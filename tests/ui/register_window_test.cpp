#include <functional>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// The register window on the built-in board after Initialize.
class RegisterWindowTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    restart();
  }
  // A fresh program after Initialize.
  void restart() {
    app.reset();
    start();
    app->runControl().initialize();
  }
  // Text of interior row `row` of the window, from column `col`.
  std::string row(int r, int col = 1, int width = 20) const {
    return screenText(app->video(), RegisterWindow::kWindow.left + col,
                      RegisterWindow::kWindow.top + r, width);
  }
  // The same as the terminal was last shown it: what the user sees while the program waits.
  std::string shownRow(int r, int col = 1, int width = 20) const {
    return screenText(p.display.video(), RegisterWindow::kWindow.left + col,
                      RegisterWindow::kWindow.top + r, width);
  }
  std::string shownAf() const { return shownRow(1, 1, 7); }
  // The first row of the stack window as shown.
  std::string shownStackTop() const {
    return screenText(p.display.video(), StackWindow::kWindow.left + 1,
                      StackWindow::kWindow.top + 1, 4);
  }
};

// 1234 typed into AF= with Carry and Zero boxed: F is rebuilt from the boxes once the key is
// taken, and the field shows 1241. Enter on Sign changes F by 80h at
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

// Whatever changes F (a box flipped, a value typed into AF=), the AF= field shows the block's AF
// while the window waits for the next key, also when the cursor never visits AF=. A value typed
// into AF= keeps its A and takes F from the boxes.
TEST_F(RegisterWindowTest, AfShowsTheBlockAtOnce) {
  // From AF= (field 1), seven Downs reach Carry (field 15); Zero and Sign follow on the right.
  auto toCarry = [](ScriptedKeys& k) -> ScriptedKeys& {
    for (int i = 0; i < 7; ++i) k.press(key::kDown);
    return k;
  };
  auto typeAf = [](ScriptedKeys& k) -> ScriptedKeys& {
    return k.press(key::kEnter).type("1234").press(key::kEnter);
  };
  const KeyCode enter = key::kEnter, right = key::kRight;
  struct Case {
    const char* what;
    std::function<void(ScriptedKeys&)> keys;
    std::uint16_t af;
  };
  const Case cases[] = {
      {"Carry flipped", [&](ScriptedKeys& k) { toCarry(k).press(enter); }, 0x0001},
      {"Carry and Zero",
       [&](ScriptedKeys& k) {
         toCarry(k).press({enter, right, enter});
       },
       0x0041},
      {"Carry flipped twice",
       [&](ScriptedKeys& k) {
         toCarry(k).press({enter, enter});
       },
       0x0000},
      {"1234 typed", [&](ScriptedKeys& k) { typeAf(k); }, 0x1200},
      {"1234 typed, then Carry, Zero and Sign",
       [&](ScriptedKeys& k) {
         toCarry(typeAf(k)).press({enter, right, enter, right, enter});
       },
       0x12C1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.keys(p.keys);
    run(Command::kEdRegisters);
    EXPECT_EQ(app->registers().af(), c.af);
    EXPECT_EQ(shownAf(), "AF=" + hexText(c.af, 4));
  }
}

// SP typed into SP= moves the stack window to SP - 4 before the next key.
TEST_F(RegisterWindowTest, StackFollowsATypedSpAtOnce) {
  // SP= is field 13: six Downs from AF=.
  for (int i = 0; i < 6; ++i) p.keys.press(key::kDown);
  p.keys.press(key::kEnter).type("9000").press(key::kEnter);
  run(Command::kEdRegisters);
  EXPECT_EQ(app->registers().sp(), 0x9000);
  EXPECT_EQ(shownStackTop(), "8FFC");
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
