#include <algorithm>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

class BreakpointTest : public testing::AppFixture {
 protected:
  // ORG 8000H and `nops` NOPs compiled: line L (from 2) holds address 8000H + L - 2.
  void loadNops(int nops) {
    useShippedDatabase();
    start();
    app->menus().enableAllCommands();
    std::vector<std::string> text{" ORG 8000H"};
    text.insert(text.end(), static_cast<std::size_t>(nops), " NOP");
    program(text);
    run(Command::kCompile);
  }
  std::vector<std::uint16_t> list() const {
    const auto a = app->breakpointCommands().list().addresses();
    return {a.begin(), a.end()};
  }
  using List = std::vector<std::uint16_t>;
};

// Ctrl-F8 in the editor sets a breakpoint at the line's address and colours the line; a second
// Ctrl-F8 takes it away. With nine set, a tenth is refused, the user is told, the list stays.
TEST_F(BreakpointTest, ToggleOnAndOffAndTheTenthIsRefused) {
  loadNops(10);
  app->lines().setCurrentLine(3);
  p.keys.press(key::kCtrlF8);
  runMainLoop();
  EXPECT_EQ(list(), List{0x8001});
  EXPECT_EQ(app->editor().lineColour(3), app->screen().colours().editorBreakpoint);
  run(Command::kToggleBreakpoint);
  EXPECT_EQ(list(), List{});
  EXPECT_NE(app->editor().lineColour(3), app->screen().colours().editorBreakpoint);

  List nine;
  for (int line = 2; line <= 10; ++line) {
    app->lines().setCurrentLine(line);
    run(Command::kToggleBreakpoint);
    nine.push_back(static_cast<std::uint16_t>(0x8000 + line - 2));
  }
  ASSERT_EQ(list(), nine);
  app->lines().setCurrentLine(11);
  run(Command::kToggleBreakpoint);  // the script ends in the box
  EXPECT_EQ(list(), nine);
  EXPECT_TRUE(screenShows("Break-Points full"));
  app->lines().setCurrentLine(4);
  p.keys.press(key::kEsc);
  run(Command::kToggleBreakpoint);
  nine.erase(nine.begin() + 2);
  EXPECT_EQ(list(), nine) << "a full list still lets one go; the later ones move up";
}

// The Break-Points window: rows list the entries and the first free row; typing on the free
// row appends, on a used row replaces; Enter then Esc adds nothing; Del removes every entry of
// that address; bad hex is refused with a box.
TEST_F(BreakpointTest, EditBrkPtrListsTypesAndDeletes) {
  auto fresh = [&](const List& entries) {
    start();
    app->menus().enableAllCommands();
    for (std::uint16_t a : entries) app->breakpointCommands().list().add(a);
  };
  auto type = [&](std::string_view s) {
    for (char ch : s) p.keys.press(key::forChar(ch));
  };
  fresh({0x8001});
  p.keys.press(key::kDown).press(key::kEnter);
  type("a000");
  p.keys.press(key::kEnter).press(key::kDown).press(key::kEnter);
  type("8001");
  p.keys.press(key::kEnter).press(key::kDown).press(key::kEnter).press(key::kEsc);
  run(Command::kEditBreakpoints);  // the script ends with the window open
  EXPECT_EQ(list(), (List{0x8001, 0xA000, 0x8001})) << "Enter, Esc on the free row added nothing";
  EXPECT_EQ(text(31, 3, 7), " 1:8001");
  EXPECT_EQ(text(31, 4, 7), " 2:A000");
  EXPECT_EQ(text(31, 6, 7), " 4:    ");
  EXPECT_EQ(text(31, 7, 7), "       ") << "no row past the first free one";
  EXPECT_EQ(attr(31, 6), app->screen().colours().formFieldSelected);

  fresh({0x8001, 0xA000});
  p.keys.press(key::kDown).press(key::kEnter);
  type("12");
  p.keys.press(key::kEnter).press(key::kUp).press(key::kEnter);
  type("G1");
  p.keys.press(key::kEnter);
  run(Command::kEditBreakpoints);
  EXPECT_EQ(list(), (List{0x8001, 0x0012})) << "A000 became 0012, G1 changed nothing";
  EXPECT_TRUE(screenShows("Not a hex address"));

  fresh({0x8001, 0x0012, 0x8001});
  p.keys.press(key::kDel).press(key::kEsc);
  run(Command::kEditBreakpoints);
  EXPECT_EQ(list(), List{0x0012}) << "both 8001 went with one Del";
  EXPECT_EQ(app->screen().openWindows(), 0u);
}

// After a Compile a breakpoint stays only at the address of a line before the first END: the
// END line's own address, addresses between lines and past END go, two in a row included.
TEST_F(BreakpointTest, CompilePrunesTheList) {
  useShippedDatabase();
  start();
  app->menus().enableAllCommands();
  program({" ORG 8000H", " LD A,5", " NOP", " END", " NOP", " NOP"});
  for (std::uint16_t a : std::vector<std::uint16_t>{0x8001, 0x8000, 0x8003, 0x8002, 0x8004, 0x9000})
    app->breakpointCommands().list().add(a);
  run(Command::kCompile);
  EXPECT_EQ(list(), (List{0x8000, 0x8002}));
}

// A Compile names every breakpoint it removes: one set on a line whose address no line starts
// any more, and one at an address inside an instruction of the program, typed or not. A typed
// address outside the program's code stays, and so does a breakpoint on the last line.
TEST_F(BreakpointTest, CompileNamesTheBreakpointsItRemoves) {
  useShippedDatabase();
  start();
  app->menus().enableAllCommands();
  // LD A,5 at 8000-8001, NOP at 8002, JR L at 8003-8004 on the last line.
  program({" ORG 8000H", " LD A,5", " NOP", "L JR L"});
  p.keys.press(key::kEnter).type("8001").press({key::kEnter, key::kDown, key::kEnter});
  p.keys.type("9000").press({key::kEnter, key::kDown, key::kEnter});
  p.keys.type("8004").press({key::kEnter, key::kEsc});
  run(Command::kEditBreakpoints);
  ASSERT_EQ(list(), (List{0x8001, 0x9000, 0x8004}));
  app->breakpointCommands().list().add(0x8003);  // as Toggle Brk-Ptr sets them
  app->breakpointCommands().list().add(0x8005);
  run(Command::kCompile);  // the script ends in the box
  EXPECT_TRUE(screenShows("Compile removed Break-Points 8001 8004 8005"));
  EXPECT_EQ(list(), (List{0x9000, 0x8003}));
  EXPECT_EQ(text(2, 5, 15), "   3 8002:00   ") << "the lines behind the box are the new ones";
}

// Breakpoints typed for code that Load-Intel wrote outside the program outlive the Compile the
// next run does, and Go Fast stops at them.
TEST_F(BreakpointTest, TypedAddressesInLoadedCodeOutliveTheCompileOfTheRun) {
  useShippedDatabase();
  start();
  app->menus().enableAllCommands();
  // At A000: LD A,1, INC A, JR $.
  dir.write("CODE.A01", ":05A000003E013C18FECA\r\n:00000001FF\r\n");
  program({" ORG 8000H", " NOP", " NOP"});
  p.keys.type("code").press(key::kEnter);
  run(Command::kLoadIntel);
  ASSERT_EQ(app->lines().line(3).instruction(), "JP 0A000H");
  p.keys.press(key::kEnter).type("A002").press({key::kEnter, key::kEsc});
  run(Command::kEditBreakpoints);
  run(Command::kCompile);
  ASSERT_EQ(list(), List{0xA002}) << "else Go Fast would run for ever";
  app->lines().setCurrentLine(2);
  run(Command::kGoFast);
  EXPECT_EQ(app->registers().pc(), 0xA002);
  EXPECT_EQ(app->registers().a(), 1);
  EXPECT_EQ(list(), List{0xA002});
}

// A program cleared away (a new or loaded source) takes its breakpoints with it.
TEST_F(BreakpointTest, ClearingTheSourceEmptiesTheList) {
  start();
  app->breakpointCommands().list().add(0x8000);
  app->lines().clearSource();
  EXPECT_EQ(list(), List{});
}

}  // namespace
}  // namespace kavri
