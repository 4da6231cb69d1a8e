// Load Symbols and the names at work: the SDCC program of tests/symbols loaded with Load-Intel
// and its NoICE file, then decompiled, given breakpoints and memory rows by name, its PC named
// on the register window's edge; Ctrl-K G in the editor.
#include <filesystem>

#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;

class SymbolsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    useShippedDatabase();
    start();
    app->menus().enableAllCommands();
    const fs::path sdcc = fs::path(KAVRI_SYMBOL_FIXTURES) / "sdcc";
    for (const char* f : {"prog.noi", "prog.map", "prog.ihx"})
      fs::copy_file(sdcc / f, dir.path() / f);
  }
  // The screen's rows run together: an error box's text broken over its rows reads whole.
  std::string screen() const {
    std::string s;
    for (int row = 1; row <= 25; ++row) s += text(1, row, 80);
    return s;
  }
  void loadSymbols(std::string_view file) {
    p.keys.type(file).press(key::kEnter);
    run(Command::kLoadSymbols);
  }
  std::vector<std::uint16_t> breakpoints() const {
    const auto a = app->breakpointCommands().list().addresses();
    return {a.begin(), a.end()};
  }
  std::string registerEdge() const {
    const WindowRect& w = RegisterWindow::kWindow;
    return text(w.left, w.bottom, w.right - w.left + 1);
  }
};

TEST_F(SymbolsTest, TheBoxSaysWhatAFileGaveAndWhatItLeftOut) {
  loadSymbols("prog.noi");  // the script ends in the box
  EXPECT_NE(screen().find("prog.noi: 14 names taken from the NoICE file; 9 values left out:"),
            std::string::npos)
      << screen();
  EXPECT_EQ(app->symbols().addressOf("_main"), 0x021B);
  EXPECT_EQ(app->symbols().addressOf("_result"), 0x9000);

  dir.write("extra.map",
            "_main = $0300 ; addr, public, , m, code, m.c:1\n_putc = $0400 ; label\n"
            "_exit = $0410 ; addr, public, , m, code, m.c:9\n");
  loadSymbols("extra.map");
  const std::string s = screen();
  // The box breaks its text at blanks over its rows.
  for (const char* part :
       {"extra.map: 1 name taken from the z88dk map;", "1 name already known keeps its",
        "first value (_main);", "1 bad line left out (line 2: the kind is neither addr"})
    EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
  EXPECT_EQ(app->symbols().addressOf("_main"), 0x021B) << "the first file's name stays";
  EXPECT_EQ(app->symbols().addressOf("_exit"), 0x0410);

  loadSymbols("none.noi");
  EXPECT_NE(screen().find("Dos Error: cannot read"), std::string::npos) << screen();
  dir.write("notes.txt", "nothing here\n");
  loadSymbols("notes.txt");
  EXPECT_NE(screen().find("no symbol file"), std::string::npos) << screen();
  EXPECT_EQ(app->symbols().loaded().files().size(), 2u);
}

// A label of the program, once compiled, is the name's value; the file's stays out.
TEST_F(SymbolsTest, TheProgramsLabelsComeFirstAndBreakpointsTakeNames) {
  program({" ORG 300H", "_main NOP", " NOP", " END"});
  run(Command::kCompile);
  loadSymbols("prog.map");
  EXPECT_NE(screen().find("first value (_main);"), std::string::npos) << screen();
  EXPECT_EQ(app->symbols().addressOf("_main"), 0x0300);

  p.keys.press(key::kEnter).type("_main").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("_sum_to").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("9000").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("_nothing").press(key::kEnter);
  run(Command::kEditBreakpoints);  // the script ends in the box
  EXPECT_EQ(breakpoints(), (std::vector<std::uint16_t>{0x0300, 0x0202, 0x9000}));
  EXPECT_NE(screen().find("Not a hex address or a known name: \"_nothing\"; the entry is"),
            std::string::npos)
      << screen();
}

// Load-Intel puts the linker's image into the board; Decompile Mem. at its entry shows the
// functions by name.
TEST_F(SymbolsTest, DecompileMemShowsTheFunctionNames) {
  p.keys.type("prog.ihx").press(key::kEnter);
  run(Command::kLoadIntel);
  loadSymbols("prog.noi");
  p.keys.press(key::kEnter).type("0200").press({key::kEnter, key::kDown, key::kEnter});
  p.keys.type("26").press({key::kEnter, key::kF9});
  run(Command::kDecompileMemory);
  std::vector<std::string> got;
  const LineTable& lines = app->lines();
  for (int i = 1; i <= lines.lineCount(); ++i)
    if (!lines.line(i).label().empty() || lines.line(i).instruction().find("CALL") == 0)
      got.push_back(lines.line(i).label() + " " + lines.line(i).instruction());
  EXPECT_EQ(got, (std::vector<std::string>{"_twice ADD A,A", "_sum_to LD C,A", "L1 LD A,C",
                                           " CALL _twice", "_main LD A,0AH", " CALL _sum_to",
                                           "L2 JR L2"}));
  EXPECT_NE(screen().find("CALL _sum_to"), std::string::npos) << screen();
}

// Auto-Decompile: a Step into the loaded code writes the line at the PC with its name; a call
// out of the lines written keeps its address and names it in the comment.
TEST_F(SymbolsTest, AutoDecompileNamesThePcLine) {
  p.keys.type("prog.ihx").press(key::kEnter);
  run(Command::kLoadIntel);
  loadSymbols("prog.noi");
  program({" ORG 8000H", " CALL 021BH", ""});
  app->settings().runOptions().field(Settings::kAutoDecompile).set = true;
  app->lines().setCurrentLine(2);
  run(Command::kStep);
  ASSERT_EQ(app->registers().pc(), 0x021B);
  const LineTable& lines = app->lines();
  const int at = lines.currentLine();
  EXPECT_EQ(lines.line(at).label(), "_main");
  EXPECT_EQ(lines.line(at).instruction(), "LD A,0AH");
  run(Command::kStep);
  const SourceLine& call = lines.line(lines.currentLine());
  EXPECT_EQ(call.instruction(), "CALL 0202H");
  EXPECT_EQ(call.extension(), "_sum_to");
}

TEST_F(SymbolsTest, TheMemoryWindowsRowTakesAName) {
  app->runControl().initialize();
  loadSymbols("prog.noi");
  p.keys.press(key::kEnter).type("_result").press(key::kEnter);
  p.keys.press(key::kEnter).type("_nothing").press(key::kEnter);
  run(Command::kEdMemory);  // the script ends in the box
  EXPECT_EQ(app->views().memoryWindow().start(), 0x9000);
  EXPECT_NE(screen().find("\"_nothing\" is neither a hex number nor a known name"),
            std::string::npos)
      << screen();
}

// A watchpoint's range takes names as typed (SDCC's are lower case); a name no file gave is
// refused with its column.
TEST_F(SymbolsTest, TheWatchpointsRowTakesNames) {
  loadSymbols("prog.noi");
  p.keys.press(key::kEnter).type("_result-9001 w").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("_main r").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("9000-_nothing w").press(key::kEnter);
  run(Command::kWatchpoints);  // the script ends in the box
  const auto l = app->watchpointCommands().list();
  EXPECT_EQ((std::vector<Watchpoint>(l.begin(), l.end())),
            (std::vector<Watchpoint>{{0x9000, 0x9001, kWatchWrite}, {0x021B, 0x021B, kWatchRead}}));
  EXPECT_NE(screen().find("Watchpoint: \"_nothing\" is neither a hex address nor a known name "
                          "at column 6"),
            std::string::npos)
      << screen();
}

// The edge shows the routine the PC is in, and gives way to the note when the registers are
// not current.
TEST_F(SymbolsTest, TheRegisterWindowsEdgeNamesThePcsRoutine) {
  app->runControl().initialize();
  app->registers().setPc(0x0221);
  loadSymbols("prog.noi");  // a load draws the edge again
  EXPECT_NE(registerEdge().find(" _main+0006 "), std::string::npos) << registerEdge();
  app->registers().setPc(0x0100);
  app->views().showPcName();
  EXPECT_EQ(registerEdge().find('_'), std::string::npos)
      << "no name at or below 0100h: the area starts at 0000h name no routine";
  app->registers().setPc(0x0202);
  app->views().markNotCurrent();
  app->views().showPcName();
  EXPECT_NE(registerEdge().find("not current"), std::string::npos) << registerEdge();
  EXPECT_EQ(registerEdge().find("_sum_to"), std::string::npos);
  app->views().bringUpToDate();
  EXPECT_NE(registerEdge().find(" _sum_to "), std::string::npos) << registerEdge();
}

TEST_F(SymbolsTest, CtrlKGGoesToTheLineALabelStandsOn) {
  program({" ORG 100H", "START NOP", "_loop NOP", " JR _loop", " END"});
  app->lines().setCurrentLine(1);
  p.keys.press({key::ctrl('k'), key::forChar('g')}).type("_LOOP").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->lines().currentLine(), 3) << "no label is _LOOP as written; one is so in any case";
  p.keys.press({key::ctrl('k'), key::forChar('g')}).type("start").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->lines().currentLine(), 2);
  p.keys.press({key::ctrl('k'), key::forChar('g')}).type("NOWHERE").press(key::kEnter);
  runMainLoop();  // the script ends in the box
  EXPECT_EQ(app->lines().currentLine(), 2);
  EXPECT_NE(screen().find("No line is labelled \"NOWHERE\""), std::string::npos) << screen();
}

}  // namespace
}  // namespace kavri
