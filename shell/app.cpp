/*
 * Builds the editor program from its parts, connects them, and runs one session from start-up to
 * the final screen clear. The constructor creates the parts and ties them together through hooks,
 * the command dispatcher and the editor's host; run() then goes through startUp(), mainLoop() and
 * finish() in that order. In the loop the menus' current selection carries the command: the
 * dispatcher acts on it, and the loop reads it again to decide whether to quit. A
 * TerminationRequested exception leaves through endOnSignal(), which saves the source before it
 * deals with the target.
 */
#include "shell/app.h"

#include "shell/commands.h"

namespace kavri {

namespace {
constexpr const char* kHelpFile = "KAVRI.HLP";
}  // namespace

// The editor's single-line assembly, help page, PC line, breakpoints and block files on the
// program's owners.
class App::EditorWiring final : public EditorHost {
 public:
  explicit EditorWiring(App& app) : app_(app) {}
  // Hands on the assembler's error flag, so true means failure.
  bool assembleLine(int n) override { return app_.program_.assembler.assembleLine(n).error; }
  void objectChanged() override { app_.objects_.setObjectTransfer(); }
  void showHelp(std::string_view topic) override { app_.tk_.help.showHelp(topic); }
  // While the execution line is valid, the lines of the register block's PC are the PC line.
  std::optional<std::uint16_t> programCounter() const override {
    if (!app_.run_.executionLine().known()) return std::nullopt;
    return app_.target_.registers().pc();
  }
  // A span owns nothing, so the caller must not keep it across a change to the breakpoint list.
  std::span<const std::uint16_t> breakpoints() const override {
    return app_.breakpoints_.list().addresses();
  }
  void writeBlock(int first, int last) override { app_.files_.blockWrite(first, last); }
  // Only lines actually read in make a block: a cancelled dialog, a missing file or one that
  // could not be read leave the editor's block as it was.
  std::optional<int> readBlock(int at) override {
    const int inserted = app_.files_.blockRead(at);
    return inserted > 0 ? std::optional<int>(inserted) : std::nullopt;
  }

 private:
  App& app_;
};

// Later initialisers read options_, because opts has been moved from by then. Members are
// initialised in the order the class declares them, not the order written here, so options_ must
// be declared before tk_, and a part before any other that uses it while being constructed. Absent
// dataFiles or files fall back to the standard data files and the current file context.
App::App(Clock& clock, KeySource& keys, Display& display, AppOptions opts)
    : options_(std::move(opts)),
      tk_(clock, keys, display, options_.heapBudget,
          options_.dataFiles ? *options_.dataFiles : DataFiles::standard(),
          options_.files ? *options_.files : FileContext::current()),
      program_(tk_.heap, [this](std::string_view m) { tk_.menus.errorBox(false, m); }),
      editor_(tk_.screen, tk_.keyboard, tk_.menus, program_.lines),
      target_(tk_, options_.board, options_.boardLines, options_.keyFd),
      dispatcher_(tk_.menus, tk_.help, tk_.converter, tk_.keyboard),
      compiler_(tk_, program_),
      files_(tk_, program_, editor_, compiler_),
      symbols_(tk_, program_, files_),
      objects_(tk_, program_, target_, settings_, files_, compiler_),
      breakpoints_(tk_, program_, editor_),
      watchpoints_(tk_, target_),
      views_(tk_, target_, settings_, dispatcher_),
      run_({tk_, program_, editor_, target_, settings_, compiler_, views_, objects_, breakpoints_,
            watchpoints_, dispatcher_}),
      decompile_(tk_, program_, editor_, target_, compiler_),
      config_(tk_, settings_, editor_, run_),
      desk_(tk_),
      compare_({tk_, program_, target_, views_, objects_, settings_}),
      editorWiring_(std::make_unique<EditorWiring>(*this)) {
  tk_.forms.setHost(&dispatcher_);
  dispatcher_.setBeforeCommand([this] { target_.newAction(); });
  editor_.setHost(editorWiring_.get());
  program_.lines.addClearListener([this] { breakpoints_.list().clear(); });  // a new program
  // The second hook makes the same call as EditorWiring::objectChanged(), so the compiler and the
  // editor's line assembly both report new object code in one way.
  compiler_.setHooks({[this] {
                        breakpoints_.pruneBreakpoints();
                        views_.showPcName();  // the program's labels are new
                      },
                      [this] { objects_.setObjectTransfer(); }});
  compiler_.registerCommands(dispatcher_);
  files_.registerCommands(dispatcher_);
  symbols_.registerCommands(dispatcher_);
  program_.disassembler.setSymbols(&symbols_);
  breakpoints_.setSymbols(&symbols_);
  watchpoints_.setSymbols(&symbols_);
  views_.setSymbols(&symbols_);
  symbols_.setNamesChanged([this] { views_.showPcName(); });
  objects_.registerCommands(dispatcher_);
  breakpoints_.registerCommands(dispatcher_);
  watchpoints_.registerCommands(dispatcher_);
  views_.registerCommands(dispatcher_);
  run_.registerCommands(dispatcher_);
  decompile_.registerCommands(dispatcher_);
  config_.registerCommands(dispatcher_);
  desk_.registerCommands(dispatcher_);
  compare_.registerCommands(dispatcher_);
  run_.setAfterStop([this](bool byEsc) { compare_.atStop(byEsc); });
}

// Defaulted here because EditorWiring is complete only in this source file; in the header the
// owning pointer would have to delete an incomplete type.
App::~App() = default;

// Returns 0 also when startUp() gives up: the user has already seen the error box, and neither the
// loop nor finish() runs.
int App::run() {
  try {
    if (startUp()) {
      mainLoop();
      finish();
    }
  } catch (TerminationRequested& ending) {
    // The caller then ends the program as the signal would have.
    ending.note = endOnSignal();
    // The exception was caught by reference, so this passes on the same object with its note
    // filled in.
    throw;
  }
  return 0;
}

std::string App::endOnSignal() {
  // The unsaved source first: it is what the user cannot make again.
  std::string note = files_.writeRecovery();
  // startUp() gives this same path to takeNote() and shows any note it gets back in an error box.
  target_.endOnSignal(tk_.fileDialogs.path(Target::kNoteFile));
  return note;
}

bool App::startUp() {
  Menus& menus = tk_.menus;
  // Toolkit: the standard status lines are built with the menus; no help hints yet; every
  // command enabled.
  menus.clearSelection();
  tk_.help.clearIndex();
  menus.enableAllCommands();
  target_.takeBuffers(tk_.heap);
  // Line table, labels and the instruction database.
  program_.labels.clear();
  InstructionDatabase& database = program_.database;
  if (!InstructionDatabase::usable(
          database.loadFile(tk_.dataFiles.find(InstructionDatabase::kFileName)))) {
    menus.errorBox(false, InstructionDatabase::kNotFoundMessage);
    return false;
  }
  desk_.buildStatusLines();
  for (const CommandInfo& row : commandTable()) {
    // Has to follow enableAllCommands() above, which would otherwise switch these commands on
    // again.
    if (row.needsTarget) menus.disableCommand(row.command);
  }
  tk_.help.fileName = kHelpFile;
  tk_.help.buildIndex();
  tk_.keyboard.clearKey();
  buildMenus();
  editorStatus_ = {statusKey(menus, "~F1~ Help", Command::kHelp),
                   statusKey(menus, "~F2~ Save", Command::kSaveMnem),
                   statusKey(menus, "~F3~ Load", Command::kLoadMnem),
                   statusKey(menus, "~F7~ Step", Command::kStep),
                   statusKey(menus, "~F9~ Compile", Command::kCompile),
                   statusKey(menus, "~Ctrl-F5~ Zoom", Command::kZoom),
                   statusKey(menus, "~F10~ Menu", Command::kMenu)};
  views_.buildStatusLines();
  decompile_.buildStatusLines();
  config_.buildStatusLines();
  // The breakpoint and watchpoint lines are built from config_'s form status line, so
  // config_.buildStatusLines() comes first.
  breakpoints_.buildStatusLines(config_.formStatus());
  watchpoints_.buildStatusLines(config_.formStatus());
  run_.buildStatusLines();
  // Loaded before the stack pointer, colour and ldPar settings are read below, so that those steps
  // see the configured values.
  config_.loadStartConfiguration();
  program_.lines.clearSource();
  views_.registerWindow().clear(settings_.stackPointer());
  tk_.setColourScheme(settings_.colour());
  menus.drawDesktop();
  menus.drawMenuBar(1);
  editor_.setStatusLine(&editorStatus_);
  editor_.setTitle(files_.sourceFileName());
  editor_.redrawEditorWindow();
  // The window has already been drawn, so its lines are drawn again only if the recovery offer
  // reports true.
  if (files_.offerRecovery(files_.sourceFileName())) editor_.redrawLines();
  target_.nameDevices(options_.comDevice, options_.ignoreDsr);
  if (const auto note = target_.takeNote(tk_.fileDialogs.path(Target::kNoteFile)))
    menus.errorBox(false, *note);
  if (const std::string notice = tk_.keyboard.keyNotice(); !notice.empty())
    menus.errorBox(false, notice);
  // mainLoop() acts on the selection after its first editor step, so nothing left over from
  // start-up may remain in it.
  menus.clearSelection();
  // Initialize's reset opens the named devices; without it they are opened here.
  if (settings_.ldPar())
    target_.reopenDevices();
  else
    run_.initialize();
  return true;
}

// The menu bar from the command table: each title's items in table order.
void App::buildMenus() {
  Menus& menus = tk_.menus;
  std::vector<Submenu> bar;
  for (int t = 0; t < kMenuTitles; ++t) {
    std::vector<MenuItem> items;
    for (const CommandInfo& row : commandTable()) {
      // The whole table is scanned once per title, so rows of one title need not be adjacent: with
      // titles 0, 1, 0 the first menu gets rows one and three.
      if (static_cast<int>(row.title) != t) continue;
      items.push_back(
          menus.newMenuItem(row.itemText, row.keyText, row.key, row.command, row.helpTopic));
    }
    bar.push_back(menus.newSubmenu(menuTitleText(static_cast<MenuTitle>(t)), std::move(items)));
  }
  menus.setMenuBar(std::move(bar));
}

std::vector<const StatusLine*> App::statusLines() const {
  std::vector<const StatusLine*> all = {&editorStatus_};
  // A braced range needs one type for all its entries, which is why the two single status lines
  // are wrapped in vectors. The pointers refer to objects inside the App's parts and must not
  // outlive it.
  for (const auto& lines :
       {views_.statusLines(), decompile_.statusLines(), config_.statusLines(),
        std::vector<const StatusLine*>{&breakpoints_.statusLine(), &watchpoints_.statusLine()},
        run_.statusLines(), desk_.statusLines()})
    all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

void App::mainLoop() {
  Screen& screen = tk_.screen;
  Menus& menus = tk_.menus;
  const ScreenState outer = screen.saveState();
  // The editor's status line is the one an error box puts back.
  const StatusLine* outerStatus = menus.enterStatusLine(&editorStatus_);
  editor_.enterTextArea();
  editor_.drawFrame(FrameSet::kDouble);
  tk_.console.setTextAttr(screen.colours().editorText);
  do {
    editor_.step();
    if (menus.menuKey()) menus.drawStatusLine(&editorStatus_);
    if (menus.selected() != Command::kNone) {
      // A zoomed editor goes back to normal size before the command runs, and is not zoomed again
      // afterwards.
      if (editor_.zoomed()) editor_.zoom();
      if (commandInfo(menus.selected()).editorFollows) {
        dispatcher_.dispatch();
      } else {
        // Commands without editorFollows run with the editor's frame single, and the screen state
        // they change is put back afterwards. The others skip this, so the state they leave stays
        // in force.
        editor_.drawFrame(FrameSet::kSingle);
        const ScreenState state = screen.saveState();
        dispatcher_.dispatch();
        screen.restoreState(state);
        editor_.drawFrame(FrameSet::kDouble);
        menus.drawStatusLine(&editorStatus_);
      }
      editor_.redrawLines();
    }
    // The prompt is reached only for Quit. If it returns false the selection is cleared, so the
    // loop condition fails to see Quit and editing goes on.
    if (menus.selected() == Command::kQuit && !files_.savePrompt(files_.sourceFileName()))
      menus.clearSelection();
  } while (menus.selected() != Command::kQuit);
  editor_.drawFrame(FrameSet::kSingle);
  menus.leaveStatusLine(outerStatus);
  screen.restoreState(outer);
}

void App::finish() {
  target_.runLink().attention();
  // The window is widened to the full 80 by 25 first, since clearWindow() works on the current
  // window. Attribute 0x07 has background 0 and foreground 7, the default of a Cell.
  tk_.console.setWindow(1, 1, VideoMemory::kCols, VideoMemory::kRows);
  tk_.console.setTextAttr(0x07);
  tk_.console.clearWindow();
  // The clearing above changes video memory; this sends the result to the display.
  tk_.keyboard.present();
}

}  // namespace kavri
