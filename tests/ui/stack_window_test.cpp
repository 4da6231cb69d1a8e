#include <array>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// The stack window on the built-in board after Initialize (SP 9FF0), with the bytes 9FE0..9FFF
// set to E0..FF so that every row shows which address it read.
class StackWindowTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
    app->runControl().initialize();
    std::array<std::uint8_t, 0x20> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xE0 + i);
    app->memoryLink().writeMemoryBlock(0x9FE0, bytes);
    app->views().stackWindow().showAroundSp();
  }
  // Interior row r (1..8) of the window, from the video memory or from what was presented.
  std::string row(int r) const { return text(72, 15 + r, 7); }
  std::string shownRow(int r) const { return screenText(p.display.video(), 72, 15 + r, 7); }
  // The eight rows expected from `first`, and which of them (0 for none) holds SP.
  void expectRows(std::uint16_t first, int spRow) const {
    const Colours& c = app->screen().colours();
    for (int r = 1; r <= 8; ++r) {
      const auto a = static_cast<std::uint16_t>(first + r - 1);
      EXPECT_EQ(row(r), hexText(a, 4) + ":" + hexText(static_cast<std::uint8_t>(a), 2)) << r;
      EXPECT_EQ(attr(72, 15 + r), r == spRow ? c.stackPointerLine : c.stackText) << r;
    }
  }
};

// Initialize opens the window under its title with the rows from SP - 4, SP on the fifth row.
TEST_F(StackWindowTest, RowsFromSpMinusFourWithTheSpRowHighlighted) {
  EXPECT_EQ(text(71, 15, 10), "┌ Stack ─┐");
  expectRows(0x9FEC, 5);
}

// Vis Stack scrolls a byte per key in a double-framed pane; the SP row keeps its colour wherever
// it is, and none is highlighted when SP has left the window. Esc leaves the rows as scrolled.
TEST_F(StackWindowTest, VisStackScrollsByteByByte) {
  struct Case {
    std::vector<KeyCode> keys;
    std::uint16_t first;
    int spRow;
  };
  const Case cases[] = {
      {{key::kUp, key::kUp, key::kUp}, 0x9FE9, 8},
      {{key::kDown}, 0x9FED, 4},
      {{key::kUp, key::kUp, key::kUp, key::kUp, key::kUp}, 0x9FE7, 0},
      {{key::kUp, key::kDown, key::kDown}, 0x9FED, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(hexText(k.first, 4));
    for (KeyCode key : k.keys) p.keys.press(key);
    p.keys.press(key::kEsc);
    run(Command::kVisStack);
    EXPECT_TRUE(p.keys.empty());
    EXPECT_EQ(screenText(p.display.video(), 71, 15, 10), "╔ Stack ═╗") << "the pane, at the Esc";
    EXPECT_EQ(shownRow(1), hexText(k.first, 4) + ":" + hexText(k.first & 0xFF, 2));
    expectRows(k.first, k.spRow);
    EXPECT_EQ(text(71, 15, 10), "┌ Stack ─┐") << "single again after Esc";
    EXPECT_EQ(app->keyboard().lastKey(), 0);
    app->views().stackWindow().showAroundSp();
  }
}

// Ed Registers: a new SP moves the window as soon as the field takes it, before the form ends.
TEST_F(StackWindowTest, EdRegistersMovesTheWindowWithSp) {
  // SP= is the seventh row of fields, six Downs from AF=.
  for (int i = 0; i < 6; ++i) p.keys.press(key::kDown);
  // The key after the field's Enter is taken in the form, which is still open when the script
  // ends.
  p.keys.press(key::kEnter).type("9FE4").press(key::kEnter).type("x");
  run(Command::kEdRegisters);
  EXPECT_FALSE(app->forms().closed());
  EXPECT_EQ(app->registers().sp(), 0x9FE4);
  expectRows(0x9FE0, 5);
}

// A Step shows the stack it left: PUSH BC puts 1234 below SP, and the window follows SP down.
TEST_F(StackWindowTest, AStepShowsThePushedWord) {
  app->menus().enableAllCommands();
  program({" ORG 8000H", " LD BC,1234H", " PUSH BC", " NOP"});
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  run(Command::kStep);
  ASSERT_EQ(app->registers().sp(), 0x9FEE);
  EXPECT_EQ(row(5), "9FEE:34");
  EXPECT_EQ(row(6), "9FEF:12");
  EXPECT_EQ(row(1), "9FEA:EA");
  EXPECT_EQ(attr(72, 20), app->screen().colours().stackPointerLine);
}

}  // namespace
}  // namespace kavri
