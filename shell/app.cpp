#include "shell/app.h"

#include <fstream>

#include "asm/object_file.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr const char* kHelpFile = "KAVRI.HLP";

// Commands that need a connected target, disabled until Initialize (in this order).
constexpr Command kTargetCommands[] = {35, 36, 39, 7,  8,  9,  10, 42, 43,
                                       14, 15, 16, 18, 19, 20, 21, 24, 27};
}  // namespace

// The links' view of the screen: the toolkit's error box, its switch and selected command, and
// Esc from the keyboard.
class App::ScreenLinkUi final : public LinkUi {
 public:
  explicit ScreenLinkUi(App& app) : app_(app) {}
  void errorBox(bool retry, std::string_view message) override {
    app_.menus.errorBox(retry, message);
  }
  bool errorBoxesEnabled() override { return app_.menus.errorBoxesEnabled; }
  void setErrorBoxesEnabled(bool on) override { app_.menus.errorBoxesEnabled = on; }
  std::uint8_t selectedCommand() override { return app_.menus.selectedCommand; }
  void setSelectedCommand(std::uint8_t command) override { app_.menus.selectedCommand = command; }
  // A waiting key is read; only Esc counts, any other key is swallowed.
  bool escPressed() override {
    return app_.keyboard.pollKey() && app_.keyboard.lastKey == key::kEsc;
  }

 private:
  App& app_;
};

// The assembler's windows, progress texts, key polling and error box on the toolkit.
class App::ScreenCompileUi final : public CompileUi {
 public:
  explicit ScreenCompileUi(App& app) : app_(app) {}
  void openWindow(const AsmWindow& w) override {
    const Colours& c = app_.screen.colours;
    std::uint8_t title = c.dialogTitle, frame = c.dialogBody, text = c.dialogBody;
    if (w.kind == AsmWindowKind::compiling) text = 0x70;
    if (w.kind == AsmWindowKind::decompiling) frame = c.dialogTitle;
    app_.screen.openWindow(w.left, w.top, w.right, w.bottom, w.title, title, frame);
    app_.console.textAttr = text;
    app_.console.clearWindow();
  }
  void clearWindow() override { app_.console.clearWindow(); }
  void writeAt(int column, int row, std::string_view text) override {
    app_.screen.writeText(column, row, text, app_.console.textAttr);
  }
  void closeWindow() override { app_.screen.closeWindow(); }
  void clearKey() override { app_.keyboard.lastKey = 0; }
  bool pollKey() override { return app_.keyboard.pollKey(); }
  void errorBox(std::string_view message) override { app_.menus.errorBox(false, message); }

 private:
  App& app_;
};

App::App(Clock& clk, KeySource& keys, Display& disp, AppOptions opts)
    : clock(clk),
      display(disp),
      options(std::move(opts)),
      heap(options.heapBudget),
      console(video, clock, heap),
      screen(console),
      keyboard(keys, display, screen),
      menus(screen, keyboard, heap),
      dataFiles(options.dataFiles ? *options.dataFiles : DataFiles::standard()),
      help(screen, keyboard, menus, heap,
           [this](std::string_view name) { return dataFiles.find(name); }),
      converter(screen, keyboard, menus, help),
      lines(heap, [this](std::string_view m) { menus.errorBox(false, m); }),
      editor(screen, menus, lines),
      labels(heap),
      assembler(database, lines, labels),
      disassembler(database, lines),
      board(options.board),
      ports(board.runControl(), board.memoryAccess()),
      linkUi_(std::make_unique<ScreenLinkUi>(*this)),
      compileUi_(std::make_unique<ScreenCompileUi>(*this)),
      runLink(ports, *linkUi_, clock),
      memLink(ports, *linkUi_, clock) {
  menus.setHelp(&help);
}

App::~App() = default;

int App::run() {
  if (startUp()) {
    mainLoop();
    finish();
  }
  return 0;
}

bool App::startUp() {
  // Toolkit: the standard status lines are built with the menus; no help hints yet; every
  // command enabled.
  menus.selectedCommand = 0;
  help.clearIndex();
  menus.enableAllCommands();
  // The links' buffers: register-block transfers and the shared target data buffer.
  heap.take(kTransferBuffer);
  heap.take(kTargetDataBuffer);
  // Line table, labels and the instruction database.
  labels.clear();
  if (!InstructionDatabase::usable(
          database.loadFile(dataFiles.find(InstructionDatabase::kFileName)))) {
    menus.errorBox(false, InstructionDatabase::kNotFoundMessage);
    return false;
  }
  aboutStatus = {menus.newStatusKey("~F1~ Help", key::kF1, cmd::kHelp),
                 menus.newStatusKey("~Esc~ Exit", key::kEsc, cmd::kExit)};

  for (Command c : kTargetCommands) menus.disableCommand(c);
  help.fileName = kHelpFile;
  help.buildIndex();
  keyboard.lastKey = 0;
  buildMenus();
  buildStatusLines();
  lines.clearSource();
  screen.setColourScheme(colour);
  menus.drawDesktop();
  menus.drawMenuBar(1);
  editor.statusLine = &editorStatus;
  editor.title = sourceFileName;
  editor.redrawEditorWindow();
  // Serial devices named on the command line; one that cannot be opened leaves its port
  // number with nothing connected.
  for (int n = 0; n < 4; ++n) {
    const std::string& device = options.comDevice[static_cast<std::size_t>(n)];
    if (device.empty()) continue;
    std::string problem = ports.attach(n, device, options.ignoreDsr);
    if (!problem.empty()) menus.errorBox(false, problem);
  }
  menus.selectedCommand = 0;
  if (!ldPar) initialize();
  return true;
}

void App::buildMenus() {
  auto item = [this](std::string_view name, std::string_view keyText, KeyCode k, Command c) {
    return menus.newMenuItem(name, keyText, k, c);
  };
  auto sub = [this](std::string_view name, std::vector<MenuItem> items) {
    return menus.newSubmenu(name, std::move(items));
  };
  menus.menuBar = {
      sub("~\xF0~", {item("", "", 0, 33)}),
      sub("~F~ile", {item("~L~oad-Mnem", "F3", key::kF3, 1), item("~S~ave-Mnem", "F2", key::kF2, 2),
                     item("Load-~I~ntel", "", 0, 3), item("Save-I~n~tel", "", 0, 4),
                     item("Save-L~a~bel", "", 0, 5), item("Sa~v~e-List", "", 0, 28),
                     item("~Q~uit", "Alt-X", key::kAltX, 22)}),
      sub("~R~un",
          {item("~P~rog Reset", "Ctrl-F2", key::kCtrlF2, 27), item("~S~tep", "F7", key::kF7, 7),
           item("~G~o slow", "F8", key::kF8, 8), item("Go ~F~ast", "Ctrl-F7", key::kCtrlF7, 9),
           item("Real ~t~ime", "Ctrl-F9", key::kCtrlF9, 10),
           item("~T~oggle Brk-Ptr", "Ctrl-F8", key::kCtrlF8, 26),
           item("~E~dit Brk-Ptr", "", 0, 25)}),
      sub("~C~ompile", {item("~C~ompile", "F9", key::kF9, 11), item("~D~ecompile Mem.", "", 0, 42),
                        item("~D~ecompile Disk", "", 0, 43), item("~T~rasf Ogg", "", 0, 39)}),
      sub("~O~ptions", {item("~R~un modes", "", 0, 13), item("~C~onfig.", "", 0, 29),
                        item("~S~ave Cfg.", "", 0, 30), item("~L~oad Cfg.", "", 0, 31),
                        item("~I~nitialize", "", 0, 34)}),
      sub("~W~atch",
          {item("Ed ~M~emory", "F4", key::kF4, 14), item("Ed ~P~ort", "F5", key::kF5, 15),
           item("Ed ~R~egisters", "F6", key::kF6, 16),
           item("Vis ~S~tack", "Ctrl-F6", key::kCtrlF6, 21),
           item("Vis ~M~emory", "Alt-F4", key::kAltF4, 35),
           item("Vis ~P~ort", "Alt-F5", key::kAltF5, 36)}),
      sub("Re~s~et", {item("", "", 0, 23)}),
      sub("Co~n~vers", {item("", "", 0, 32)}),
  };
}

void App::buildStatusLines() {
  auto k = [this](std::string_view text, KeyCode code, std::uint16_t command) {
    return menus.newStatusKey(text, code, command);
  };
  const char* enter = "~\x11\xC4\xD9~ Edit";
  editorStatus = {k("~F1~ Help", key::kF1, 17),    k("~F2~ Save", key::kF2, 2),
                  k("~F3~ Load", key::kF3, 1),     k("~F7~ Step", key::kF7, 7),
                  k("~F9~ Compile", key::kF9, 11), k("~Ctrl-F5~ Zoom", key::kCtrlF5, 40),
                  k("~F10~ Menu", key::kF10, 41)};
  registerStatus = {k("~F1~ Help", key::kF1, 17), k("~Alt-n~ Convers", key::kAltN, 19),
                    k("~Alt-F6~ Azzera", key::kAltF6, 24), k(enter, key::kEnter, 20)};
  memoryStatus = {k("~F1~ Help", key::kF1, 17), k("~Alt-F4~ Read", key::kAltF4, 18),
                  k("~Alt-N~ Convers", key::kAltN, 19), k(enter, key::kEnter, 20)};
  portStatus = {k("~F1~ Help", key::kF1, 17), k("~Alt-F5~ Read", key::kAltF5, 18),
                k("~Alt-N~ Convers", key::kAltN, 19), k(enter, key::kEnter, 20)};
  stackStatus = {k("~F1~ Help", key::kF1, 17), k("~\x18~ Scroll Up", key::kUp, 0),
                 k("~\x19~ Scroll Down", key::kDown, 0)};
  decompileStatus = {k("~F1~ Help", key::kF1, 17), k("~F9~ Execute", key::kF9, 12)};
  formStatus = {k("~F1~ Help", key::kF1, 17), k("~Esc~ Exit", key::kEsc, 0),
                k("~\x18~ Scroll Up", key::kUp, 0), k("~\x19~ Scroll Down", key::kDown, 0),
                k(enter, key::kEnter, 0)};
  breakpointStatus = formStatus;
  breakpointStatus.push_back(k("~Canc~ Cancel", key::kDel, 0));
  realTimeStatus = {k("~F1~ Help", key::kF1, 17), k("~Esc~ Exit", key::kEsc, cmd::kExit),
                    k("~\x11\xC4\xD9~ Capture", key::kEnter, 37)};
}

void App::editorStep() {
  // Until the source editor takes keys, a step waits for one and leaves it for the menus;
  // F1 shows the editor's help page as the editor does.
  keyboard.waitForKey();
  if (keyboard.lastKey == key::kF1) {
    help.showHelp("Edit");
    keyboard.lastKey = 0;
    menus.drawStatusLine(&editorStatus);
  }
}

void App::mainLoop() {
  const ScreenState outer = screen.saveState();
  menus.drawStatusLine(&editorStatus);
  editor.enterTextArea();
  editor.drawFrame(FrameSet::kDouble);
  console.textAttr = screen.colours.editorText;
  do {
    editorStep();
    if (menus.menuKey()) menus.drawStatusLine(&editorStatus);
    if (menus.selectedCommand != 0) {
      if (menus.selectedCommand == 7) {
        dispatch();
      } else {
        editor.drawFrame(FrameSet::kSingle);
        const ScreenState state = screen.saveState();
        dispatch();
        screen.restoreState(state);
        editor.drawFrame(FrameSet::kDouble);
        menus.drawStatusLine(&editorStatus);
      }
      editor.redrawLines();
    }
    if (menus.selectedCommand == cmd::kQuit && !quitPrompt()) menus.selectedCommand = 0;
  } while (menus.selectedCommand != cmd::kQuit);
  editor.drawFrame(FrameSet::kSingle);
  screen.restoreState(outer);
}

// Asks whether a modified source is to be saved; false when the user cancels with Esc.
bool App::quitPrompt() {
  if (!lines.modified()) {
    keyboard.lastKey = 0;
    return true;
  }
  const Colours& c = screen.colours;
  screen.openWindow(30, 10, 60, 12, " Warning ", c.alertFrame, c.alertText);
  console.textAttr = c.alertText;
  console.clearWindow();
  console.write("Save editor file? (Y/N)");
  keyboard.waitForKey();
  screen.closeWindow();
  const KeyCode answer = keyboard.lastKey;
  if (answer == key::kEsc) return false;
  // A save that failed keeps the program running, so the source is not lost.
  if ((key::charOf(answer) | 0x20) != 'n' && !saveSource(sourceFileName)) return false;
  lines.setModified(false);
  return true;
}

// Writes lines 1 to the line count in source format; false after a "Dos Error".
bool App::saveSource(const std::string& name) {
  if (!writeFileReplacing(name, sourceFileText(lines, 1, lines.lineCount()))) {
    menus.errorBox(false, kDosError);
    return false;
  }
  lines.setModified(false);
  editor.title = sourceFileName;
  return true;
}

void App::compile() {
  assembler.compile(*compileUi_,
                    {[] { /* no breakpoints are kept yet */ }, [this] { objectTransfer = true; }});
}

// Save-Label: the label file takes the source file's name up to its first "." with the
// extension "LBL".
void App::saveLabels() {
  if (!saveLabelFile(labels, outputName(sourceFileName, "LBL"))) menus.errorBox(false, kDosError);
}

void App::finish() {
  runLink.attention();
  console.setWindow(1, 1, 80, 25);
  console.textAttr = 0x07;
  console.clearWindow();
  keyboard.present();
}

bool App::helpKeyCheck() {
  if (menus.selectedCommand != cmd::kHelp) return false;
  help.showHelp(menus.helpContext);
  keyboard.lastKey = 0;
  return true;
}

void App::initialize() {
  runLink.setConfig(linkConfig);
  runLink.setUp();
  menus.enableAllCommands();
}

void App::aboutBox() {
  const Colours& c = screen.colours;
  screen.openWindow(20, 5, 60, 13, " About ", c.dialogBody, c.dialogBody);
  console.textAttr = c.dialogAccent;
  console.clearWindow();
  screen.writeText(16, 2, "K A V R I", c.dialogAccent);
  screen.writeText(15, 3, "version " KAVRI_VERSION, c.dialogAccent);
  screen.writeText(3, 5, "Z80 development and debugging", c.dialogAccent);
  screen.writeText(3, 6, "environment for target boards", c.dialogAccent);
  Command command;
  do {
    menus.drawStatusLine(&aboutStatus);
    keyboard.waitForKey();
    command = menus.statusKeyCommand(aboutStatus);
    if (command == cmd::kHelp) help.showHelp("\xF0");
  } while (command != cmd::kExit);
  screen.closeWindow();
  menus.selectedCommand = 0;
  keyboard.lastKey = 0;
}

void App::dispatch() {
  const Command c = menus.selectedCommand;
  if (!menus.commandEnabled(c)) {
    menus.selectedCommand = 0;
    return;
  }
  switch (c) {
    case 5:
      saveLabels();
      break;
    case 11:
      compile();
      break;
    case 22:
      return;  // the main loop sees it and ends the program
    case 32:
      menus.setHelpContext("Convers");
      conversionScratch = 0;
      converter.run(conversionScratch, 4);
      break;
    case 33:
      aboutBox();
      break;
    case 34:
      initialize();
      break;
    default:
      break;  // the command's unit is not part of the program yet
  }
  menus.selectedCommand = 0;
}

}  // namespace kavri
