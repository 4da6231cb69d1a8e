#include "shell/app.h"

#include "shell/commands.h"

namespace kavri {

namespace {
constexpr const char* kHelpFile = "KAVRI.HLP";

// Windows the shell opens over the main screen (whole frames).
constexpr WindowRect kAboutBox{20, 5, 60, 13};
// The About box's lines: column and row inside the box.
struct BoxText {
  int column, row;
  const char* text;
};
constexpr BoxText kAboutLines[] = {{16, 2, "K A V R I"},
                                   {15, 3, "version " KAVRI_VERSION},
                                   {3, 5, "Z80 development and debugging"},
                                   {3, 6, "environment for target boards"}};
constexpr int kComPorts = 4;
constexpr std::string_view kNoBaudRate = "Baud.Rate 0 is no rate: the line keeps its last one";
}  // namespace

// The links' view of the screen: the toolkit's error box and its switch, and Esc from the
// keyboard. The box's answer (Retry or Exit) is the links' selected command, kept here, so a box
// never changes the command the menus chose.
class App::ScreenLinkUi final : public LinkUi {
 public:
  explicit ScreenLinkUi(App& app) : app_(app) {}
  void errorBox(bool retry, std::string_view message) override {
    if (!app_.menus_.errorBoxesEnabled()) return;
    switch (app_.menus_.errorBox(retry, message)) {
      case Command::kRetry:
        selected_ = LinkCommand::kRetry;
        break;
      case Command::kExit:
        selected_ = LinkCommand::kExit;
        break;
      default:
        selected_ = LinkCommand::kNone;
    }
  }
  bool errorBoxesEnabled() override { return app_.menus_.errorBoxesEnabled(); }
  void setErrorBoxesEnabled(bool on) override { app_.menus_.setErrorBoxesEnabled(on); }
  LinkCommand selectedCommand() override { return selected_; }
  // A waiting key is read; only Esc counts, any other key is swallowed.
  bool escPressed() override {
    return app_.keyboard_.pollKey() && app_.keyboard_.lastKey() == key::kEsc;
  }

 private:
  App& app_;
  LinkCommand selected_ = LinkCommand::kNone;
};

// The assembler's windows, progress texts, key polling and error box on the toolkit.
class App::ScreenCompileUi final : public CompileUi {
 public:
  explicit ScreenCompileUi(App& app) : app_(app) {}
  void openWindow(const AsmWindow& w) override {
    const Colours& c = app_.screen_.colours();
    std::uint8_t title = c.dialogTitle, frame = c.dialogBody, text = c.dialogBody;
    if (w.kind == AsmWindowKind::compiling) text = 0x70;
    if (w.kind == AsmWindowKind::decompiling) frame = c.dialogTitle;
    if (w.kind == AsmWindowKind::transfer) title = frame = c.transferFrame, text = c.transferText;
    app_.screen_.openWindow(w.left, w.top, w.right, w.bottom, w.title, title, frame);
    app_.console_.setTextAttr(text);
    app_.console_.clearWindow();
  }
  void clearWindow() override { app_.console_.clearWindow(); }
  void writeAt(int column, int row, std::string_view text) override {
    app_.screen_.writeText(column, row, text, app_.console_.textAttr());
  }
  void closeWindow() override { app_.screen_.closeWindow(); }
  void clearKey() override { app_.keyboard_.clearKey(); }
  bool pollKey() override { return app_.keyboard_.pollKey(); }
  void errorBox(std::string_view message) override { app_.menus_.errorBox(false, message); }

 private:
  App& app_;
};

// What the forms need of the program: the conversion dialog, the help-key check and the
// dispatch of a command chosen while a form runs.
class App::ScreenFormHost final : public FormHost {
 public:
  explicit ScreenFormHost(App& app) : app_(app) {}
  void convert(std::uint16_t& value, int digits) override { app_.converter_.run(value, digits); }
  bool helpKeyCheck() override { return app_.helpKeyCheck(); }
  void dispatch() override { app_.dispatch(); }

 private:
  App& app_;
};

// The editor's single-line assembly, help page and block files on the program's units.
class App::ScreenEditorHost final : public EditorHost {
 public:
  explicit ScreenEditorHost(App& app) : app_(app) {}
  bool assembleLine(int n) override { return app_.assembler_.assembleLine(n).error; }
  void objectChanged() override { app_.objectTransfer_ = true; }
  void showHelp(std::string_view topic) override { app_.help_.showHelp(topic); }
  // While the execution line is valid, the lines of the register block's PC are the PC line.
  std::optional<std::uint16_t> programCounter() const override {
    if (!app_.executionLine_.known()) return std::nullopt;
    return app_.registers_.pc();
  }
  std::span<const std::uint16_t> breakpoints() const override {
    return app_.breakpoints_.addresses();
  }
  void writeBlock(int first, int last) override { app_.blockWrite(first, last); }
  // Only lines actually read in make a block: a cancelled dialog, a missing file or one that
  // could not be read leave the editor's block as it was.
  std::optional<int> readBlock(int at) override {
    const int inserted = app_.blockRead(at);
    return inserted > 0 ? std::optional<int>(inserted) : std::nullopt;
  }

 private:
  App& app_;
};

App::App(Clock& clk, KeySource& keys, Display& disp, AppOptions opts)
    : clock_(clk),
      display_(disp),
      options_(std::move(opts)),
      heap_(options_.heapBudget),
      console_(video_, clock_, heap_),
      screen_(console_),
      keyboard_(keys, display_, screen_),
      menus_(screen_, keyboard_, heap_),
      forms_(screen_, keyboard_, menus_),
      dataFiles_(options_.dataFiles ? *options_.dataFiles : DataFiles::standard()),
      help_(screen_, keyboard_, menus_, heap_,
            [this](std::string_view name) { return dataFiles_.find(name); }),
      converter_(screen_, keyboard_, menus_, help_),
      fileDialogs_(screen_, keyboard_, menus_, heap_,
                   options_.files ? *options_.files : FileContext::current()),
      lines_(heap_, [this](std::string_view m) { menus_.errorBox(false, m); }),
      editor_(screen_, keyboard_, menus_, lines_),
      labels_(heap_),
      assembler_(database_, lines_, labels_),
      disassembler_(database_, lines_),
      board_(options_.board),
      ports_(board_.runControl(), board_.memoryAccess()),
      linkUi_(std::make_unique<ScreenLinkUi>(*this)),
      compileUi_(std::make_unique<ScreenCompileUi>(*this)),
      formHost_(std::make_unique<ScreenFormHost>(*this)),
      editorHost_(std::make_unique<ScreenEditorHost>(*this)),
      registerWindow_(screen_, forms_, registers_, &registerStatus_),
      runLink_(ports_, *linkUi_, clock_),
      memLink_(ports_, *linkUi_, clock_),
      memoryWindow_(screen_, keyboard_, menus_, *formHost_, memLink_, &memoryStatus_),
      portWindow_(screen_, keyboard_, menus_, *formHost_, memLink_, heap_, &portStatus_,
                  [this] {
                    return ExcludedPorts{settings_.loPort(), settings_.hiPort()};
                  }),
      stackWindow_(screen_, memLink_, registers_) {
  menus_.setHelp(&help_);
  forms_.setHost(formHost_.get());
  editor_.setHost(editorHost_.get());
  lines_.addClearListener([this] { breakpoints_.clear(); });  // a new program has none
  decompileForm_ = kavri::decompileForm(&decompileStatus_);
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
  menus_.clearSelection();
  help_.clearIndex();
  menus_.enableAllCommands();
  // The links' buffers: register-block transfers and the shared target data buffer.
  heap_.take(kTransferBuffer);
  heap_.take(kTargetDataBuffer);
  // Line table, labels and the instruction database.
  labels_.clear();
  if (!InstructionDatabase::usable(
          database_.loadFile(dataFiles_.find(InstructionDatabase::kFileName)))) {
    menus_.errorBox(false, InstructionDatabase::kNotFoundMessage);
    return false;
  }
  aboutStatus_ = {menus_.newStatusKey("~F1~ Help", key::kF1, Command::kHelp),
                  menus_.newStatusKey("~Esc~ Exit", key::kEsc, Command::kExit)};

  for (const CommandInfo& row : commandTable()) {
    if (row.needsTarget) menus_.disableCommand(row.command);
  }
  help_.fileName = kHelpFile;
  help_.buildIndex();
  keyboard_.clearKey();
  buildMenus();
  buildStatusLines();
  settings_.setStatusLine(&formStatus_);
  loadStartConfiguration();
  lines_.clearSource();
  registerWindow_.clear(settings_.stackPointer());
  screen_.setColourScheme(settings_.colour());
  menus_.drawDesktop();
  menus_.drawMenuBar(1);
  editor_.setStatusLine(&editorStatus_);
  editor_.setTitle(sourceFileName_);
  editor_.redrawEditorWindow();
  // Serial devices named on the command line; one that cannot be opened leaves its port
  // number with nothing connected.
  for (int n = 0; n < kComPorts; ++n) {
    const std::string& device = options_.comDevice[static_cast<std::size_t>(n)];
    if (device.empty()) continue;
    const auto attached = ports_.attach(n, device, options_.ignoreDsr);
    if (!attached) menus_.errorBox(false, attached.reason());
  }
  menus_.clearSelection();
  if (!settings_.ldPar()) initialize();
  return true;
}

// The menu bar from the command table: each title's items in table order.
void App::buildMenus() {
  std::vector<Submenu> bar;
  for (int t = 0; t < kMenuTitles; ++t) {
    std::vector<MenuItem> items;
    for (const CommandInfo& row : commandTable()) {
      if (static_cast<int>(row.title) != t) continue;
      items.push_back(
          menus_.newMenuItem(row.itemText, row.keyText, row.key, row.command, row.helpTopic));
    }
    bar.push_back(menus_.newSubmenu(menuTitleText(static_cast<MenuTitle>(t)), std::move(items)));
  }
  menus_.setMenuBar(std::move(bar));
}

void App::buildStatusLines() {
  using C = Command;
  auto k = [this](std::string_view text, KeyCode code, Command command) {
    return menus_.newStatusKey(text, code, command);
  };
  const char* enter = "~\x11\xC4\xD9~ Edit";
  editorStatus_ = {
      k("~F1~ Help", key::kF1, C::kHelp),       k("~F2~ Save", key::kF2, C::kSaveMnem),
      k("~F3~ Load", key::kF3, C::kLoadMnem),   k("~F7~ Step", key::kF7, C::kStep),
      k("~F9~ Compile", key::kF9, C::kCompile), k("~Ctrl-F5~ Zoom", key::kCtrlF5, C::kZoom),
      k("~F10~ Menu", key::kF10, C::kMenu)};
  registerStatus_ = {
      k("~F1~ Help", key::kF1, C::kHelp), k("~Alt-n~ Convers", key::kAltN, C::kWindowConvers),
      k("~Alt-F6~ Azzera", key::kAltF6, C::kClearRegisters), k(enter, key::kEnter, C::kWindowEdit)};
  memoryStatus_ = {
      k("~F1~ Help", key::kF1, C::kHelp), k("~Alt-F4~ Read", key::kAltF4, C::kWindowRead),
      k("~Alt-N~ Convers", key::kAltN, C::kWindowConvers), k(enter, key::kEnter, C::kWindowEdit)};
  portStatus_ = {
      k("~F1~ Help", key::kF1, C::kHelp), k("~Alt-F5~ Read", key::kAltF5, C::kWindowRead),
      k("~Alt-N~ Convers", key::kAltN, C::kWindowConvers), k(enter, key::kEnter, C::kWindowEdit)};
  stackStatus_ = {k("~F1~ Help", key::kF1, C::kHelp), k("~\x18~ Scroll Up", key::kUp, C::kNone),
                  k("~\x19~ Scroll Down", key::kDown, C::kNone)};
  decompileStatus_ = {k("~F1~ Help", key::kF1, C::kHelp),
                      k("~F9~ Execute", key::kF9, C::kDecompileExecute)};
  formStatus_ = {k("~F1~ Help", key::kF1, C::kHelp), k("~Esc~ Exit", key::kEsc, C::kNone),
                 k("~\x18~ Scroll Up", key::kUp, C::kNone),
                 k("~\x19~ Scroll Down", key::kDown, C::kNone), k(enter, key::kEnter, C::kNone)};
  breakpointStatus_ = formStatus_;
  breakpointStatus_.push_back(k("~Canc~ Cancel", key::kDel, C::kNone));
  realTimeStatus_ = {k("~F1~ Help", key::kF1, C::kHelp), k("~Esc~ Exit", key::kEsc, C::kExit),
                     k("~\x11\xC4\xD9~ Capture", key::kEnter, C::kCapture)};
}

std::vector<const StatusLine*> App::statusLines() const {
  return {&editorStatus_,    &registerStatus_, &memoryStatus_,     &portStatus_,     &stackStatus_,
          &decompileStatus_, &formStatus_,     &breakpointStatus_, &realTimeStatus_, &aboutStatus_};
}

void App::mainLoop() {
  const ScreenState outer = screen_.saveState();
  // The editor's status line is the one an error box puts back.
  const StatusLine* outerStatus = menus_.enterStatusLine(&editorStatus_);
  editor_.enterTextArea();
  editor_.drawFrame(FrameSet::kDouble);
  console_.setTextAttr(screen_.colours().editorText);
  do {
    editor_.step();
    if (menus_.menuKey()) menus_.drawStatusLine(&editorStatus_);
    if (menus_.selected() != Command::kNone) {
      if (editor_.zoomed()) editor_.zoom();
      // Step keeps the editor's frame double: the editor follows the run.
      if (menus_.selected() == Command::kStep) {
        dispatch();
      } else {
        editor_.drawFrame(FrameSet::kSingle);
        const ScreenState state = screen_.saveState();
        dispatch();
        screen_.restoreState(state);
        editor_.drawFrame(FrameSet::kDouble);
        menus_.drawStatusLine(&editorStatus_);
      }
      editor_.redrawLines();
    }
    if (menus_.selected() == Command::kQuit && !savePrompt(sourceFileName_))
      menus_.clearSelection();
  } while (menus_.selected() != Command::kQuit);
  editor_.drawFrame(FrameSet::kSingle);
  menus_.leaveStatusLine(outerStatus);
  screen_.restoreState(outer);
}

void App::compile() {
  assembler_.compile(*compileUi_,
                     {[this] { pruneBreakpoints(); }, [this] { objectTransfer_ = true; }});
}

bool App::compiledWithCode(std::string_view emptyFirstLine) {
  if (lines_.needsCompile()) compile();
  if (lines_.needsCompile()) return false;
  if (!lines_.line(1).instruction().empty()) return true;
  if (!emptyFirstLine.empty()) menus_.errorBox(false, emptyFirstLine);
  return false;
}

ProgressUi& App::progressUi() {
  return *compileUi_;
}

CompileUi& App::compileUi() {
  return *compileUi_;
}

void App::finish() {
  runLink_.attention();
  console_.setWindow(1, 1, VideoMemory::kCols, VideoMemory::kRows);
  console_.setTextAttr(0x07);
  console_.clearWindow();
  keyboard_.present();
}

bool App::helpKeyCheck() {
  if (menus_.selected() != Command::kHelp) return false;
  help_.showHelp(menus_.helpContext());
  keyboard_.clearKey();
  return true;
}

void App::initialize() {
  // The port refuses a divisor of 0 and keeps the rate it had; the user is told so.
  if (settings_.link().baudDivisor == 0) menus_.errorBox(false, kNoBaudRate);
  targetReset();
  openDebuggerWindows();
  menus_.enableAllCommands();
}

void App::aboutBox() {
  const Colours& c = screen_.colours();
  const WindowRect& w = kAboutBox;
  screen_.openWindow(w.left, w.top, w.right, w.bottom, " About ", c.dialogBody, c.dialogBody);
  console_.setTextAttr(c.dialogAccent);
  console_.clearWindow();
  for (const BoxText& line : kAboutLines)
    screen_.writeText(line.column, line.row, line.text, c.dialogAccent);
  Command command;
  do {
    menus_.drawStatusLine(&aboutStatus_);
    keyboard_.waitForKey();
    command = menus_.statusKeyCommand(aboutStatus_);
    if (command == Command::kHelp) help_.showHelp(commandInfo(Command::kAbout).helpTopic);
  } while (command != Command::kExit);
  screen_.closeWindow();
  menus_.clearSelection();
  keyboard_.clearKey();
}

void App::dispatch() {
  const Command c = menus_.selected();
  if (!menus_.commandEnabled(c)) {
    menus_.clearSelection();
    return;
  }
  switch (c) {
    case Command::kSaveLabel:
      saveLabels();
      break;
    case Command::kSaveMnem:
      saveSource();
      break;
    case Command::kLoadMnem:
      loadSource();
      break;
    case Command::kSaveList:
      saveListing();
      break;
    case Command::kCompile:
      compile();
      break;
    case Command::kTransferObject:
      transferObject();
      break;
    case Command::kSaveIntel:
      saveIntel();
      break;
    case Command::kLoadIntel:
      loadIntel();
      break;
    case Command::kQuit:
      return;  // the main loop sees it and ends the program
    case Command::kConvers: {
      // Nothing takes the value: the dialog converts for the user's eyes only.
      menus_.setHelpContext(commandInfo(Command::kConvers).helpTopic);
      std::uint16_t value = 0;
      converter_.run(value, 4);
      break;
    }
    case Command::kAbout:
      aboutBox();
      break;
    case Command::kDecompileMemory:
      decompileMemory();
      break;
    case Command::kDecompileDisk:
      decompileDisk();
      break;
    case Command::kDecompileExecute:
      decompileExecute();
      break;
    case Command::kInitialize:
      initialize();
      break;
    case Command::kReset:
      targetReset();
      break;
    case Command::kProgReset:
      progReset();
      break;
    case Command::kStep:
      step();
      break;
    case Command::kGoSlow:
      goSlow();
      break;
    case Command::kGoFast:
      goFast();
      break;
    case Command::kEdRegisters:
      editRegisters();
      break;
    case Command::kClearRegisters:
      clearRegisters();
      break;
    case Command::kToggleBreakpoint:
      toggleBreakpoint();
      break;
    case Command::kEditBreakpoints:
      editBreakpoints();
      break;
    case Command::kRunModes:
      runModes();
      break;
    case Command::kConfig:
      configure();
      break;
    case Command::kSaveConfig:
      saveConfiguration();
      break;
    case Command::kLoadConfig:
      loadConfigurationFile();
      break;
    case Command::kRealTime:
      realTime();
      break;
    case Command::kVisStack:
      visStack();
      break;
    case Command::kEdMemory:
      editMemory();
      break;
    case Command::kEdPort:
      editPorts();
      break;
    case Command::kVisMemory:
      showMemory();
      break;
    case Command::kVisPort:
      showPorts();
      break;
    default:
      break;  // carried out by the editor, the windows or the menus themselves
  }
  menus_.clearSelection();
}

}  // namespace kavri
