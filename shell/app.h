#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "board/board.h"
#include "debug/breakpoints.h"
#include "debug/execution_line.h"
#include "debug/memory_window.h"
#include "debug/port_window.h"
#include "debug/register_window.h"
#include "debug/stack_window.h"
#include "dialogs/convert.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/help.h"
#include "editor/editor.h"
#include "link/link_ui.h"
#include "link/mem_link.h"
#include "link/monitor_areas.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/datafiles.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "shell/decompile.h"
#include "shell/settings.h"
#include "source/line_table.h"
#include "ui/forms.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

struct AppOptions {
  std::size_t heapBudget = Heap::kDefaultBudget;
  // Where the data files are looked for; the standard search when empty.
  std::optional<DataFiles> dataFiles;
  // Serial devices put behind port numbers 0..3 instead of the simulated board ("" = board).
  std::array<std::string, 4> comDevice;
  bool ignoreDsr = false;
  BoardOptions board;
  // Where typed file names start from; the process's working directory and home when unset.
  std::optional<FileContext> files;
};

// The program: every unit as one owner object, wired together here. A test builds a fresh
// program on the headless platform with App app(platform).
class App {
 public:
  App(Clock& clock, KeySource& keys, Display& display, AppOptions options = {});
  ~App();
  explicit App(HeadlessPlatform& p, AppOptions options = {})
      : App(p.clock, p.keys, p.display, std::move(options)) {}

  // Start-up, main loop and the end of the program; returns the exit code.
  int run();

  // The steps of a run, for tests that stop in between.
  bool startUp();  // false: the program ends (instruction database missing)
  void mainLoop();
  void finish();

  // Runs the selected command when it is enabled and clears it (Quit stays for the main loop).
  void dispatch();
  // F1 from a status line: shows the page of the help context; true when it did.
  bool helpKeyCheck();
  // Initialize: serial set-up from the configuration, the target reset, every command enabled.
  void initialize();
  void aboutBox();

  // Run control (shell/run_commands.cpp).
  // The target reset loop: handshakes until the target answers (true) or the user presses Esc
  // (false). The object transfer flag is set either way.
  bool targetReset();
  // After a reset that reached the built-in board: an error box when PBufReg or Addr Rtg are not
  // where its monitor keeps them.
  void checkBuiltInMonitor();
  void progReset();  // Prog Reset: the next run starts from the editor's current line
  void step();       // Step, F7
  void goSlow();     // Go slow, F8: steps Speed ms apart
  void goFast();     // Go Fast, Ctrl-F7: runs to a breakpoint or Esc
  // Real time, Ctrl-F9: the program runs free from the current line until Esc; Enter captures
  // the registers, the menus and the memory and port commands work meanwhile.
  void realTime();
  // The register window (shell/register_commands.cpp).
  void editRegisters();   // Ed Registers, F6
  void clearRegisters();  // Azzera, Alt-F6 in the register window
  void visStack();        // Vis Stack, Ctrl-F6: the stack window scrolled byte by byte

  // The memory and I/O port windows (shell/memory_port_commands.cpp).
  void showMemory();  // Vis Memory, Alt-F4: the memory window read again
  void editMemory();  // Ed Memory, F4
  void showPorts();   // Vis Port, Alt-F5: the I/O port window read again
  void editPorts();   // Ed Port, F5

  // The breakpoint commands (shell/breakpoint_commands.cpp).
  void toggleBreakpoint();  // Toggle Brk-Ptr, Ctrl-F8: the address of the current line
  void editBreakpoints();   // Edit Brk-Ptr: the Break-Points window
  // After a Compile: an entry survives only as the address of a line before the first "END".
  void pruneBreakpoints();

  // The owner objects, for the units' own verbs.
  Heap& heap() { return heap_; }
  VideoMemory& video() { return video_; }
  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  Menus& menus() { return menus_; }
  Forms& forms() { return forms_; }
  HelpViewer& help() { return help_; }
  ConversionDialog& converter() { return converter_; }
  FileDialogs& fileDialogs() { return fileDialogs_; }
  LineTable& lines() { return lines_; }
  Settings& settings() { return settings_; }
  MemoryAccessLink& memoryLink() { return memLink_; }
  ExecutionLine& executionLine() { return executionLine_; }
  EditorView& editor() { return editor_; }
  RegisterBlock& registers() { return registers_; }
  RegisterWindow& registerWindow() { return registerWindow_; }
  MemoryWindow& memoryWindow() { return memoryWindow_; }
  PortWindow& portWindow() { return portWindow_; }
  StackWindow& stackWindow() { return stackWindow_; }
  BreakpointList& breakpoints() { return breakpoints_; }
  RunControlLink& runLink() { return runLink_; }

  const StatusLine& editorStatus() const { return editorStatus_; }
  const StatusLine& formStatus() const { return formStatus_; }
  // Every status line the program builds, for checks over all of them.
  std::vector<const StatusLine*> statusLines() const;
  const std::string& sourceFileName() const { return sourceFileName_; }
  void setSourceFileName(std::string name);
  const std::string& blockFileName() const { return blockFileName_; }

  // The file commands (shell/file_commands.cpp).
  void saveSource();   // Save-Mnem, F2
  void loadSource();   // Load-Mnem, F3
  void saveListing();  // Save-List
  void saveLabels();   // Save-Label
  // Asks "Save editor file? (Y/N)" when the source is modified; true when the caller's action
  // (Quit, Load) may go on: the source was saved, or the user said N. False after Esc, and
  // after a yes whose save was cancelled in the dialog or failed; the modified flag then stays.
  bool savePrompt(const std::string& name);
  // Ctrl-K W: lines first..last into a file named in the save dialog (the block file name).
  bool blockWrite(int first, int last);
  // Ctrl-K R: the lines of a file named in the load dialog inserted before line `at`; the number
  // of lines inserted (0 when nothing was).
  int blockRead(int at);
  // The run options and the configuration (shell/config_commands.cpp).
  void runModes();               // Run modes: the Option-Run form
  void configure();              // Config.: the Configuration form; a changed Color re-initialises
  void saveConfiguration();      // Save Cfg.
  void loadConfigurationFile();  // Load Cfg.
  // Loads the configuration file from `path`; a file that cannot be read or is refused shows
  // "Dos Error" and changes nothing.
  bool loadConfiguration(const std::filesystem::path& path);
  const std::string& configFileName() const { return configFileName_; }
  // The Decompile commands (shell/decompile_commands.cpp).
  void decompileMemory();  // Decompile Mem.
  void decompileDisk();    // Decompile Disk
  // F9 in the Decompile form: the range of decompileSettings() from target memory, or from the
  // binary file, disassembled into the source from the current line; true when the form is to
  // close (false after a "Dos Error" on the file). The note on what it left out, if anything,
  // follows once the form is closed and the editor redrawn.
  bool decompileFromTarget();
  bool decompileFromFile();
  // Start and Length: the Decompile form's fields, kept between uses.
  DecompileSettings decompileSettings() const;
  void setDecompileSettings(const DecompileSettings& range);
  const Form& decompileForm() const { return decompileForm_; }
  const std::string& binaryFileName() const { return binaryFileName_; }
  void setBinaryFileName(std::string name) { binaryFileName_ = std::move(name); }
  // Set by Compile and by every target reset: the object is to be sent to the target.
  bool objectTransfer() const { return objectTransfer_; }
  // Object output (shell/object_commands.cpp). Make object current: compiles when needed, then,
  // when the object transfer flag is set, writes every block and EXTOGG object into the target;
  // the flag is cleared only when every write arrived. False when the program is not assembled
  // or line 1 has no instruction.
  bool makeObjectCurrent();
  void transferObject();  // Trasf Ogg: the flag set, then make object current
  void saveIntel();       // Save-Intel: the object file through the save dialog
  // Load-Intel: an object file chosen in the load dialog written into the target, and "JP", its
  // start address and "H" put into the last line.
  void loadIntel();
  struct ObjectLoad {
    std::string start = "0000";  // the address of the first record written
    bool written = true;         // false after "Dos Error", a bad record or a line fault
    std::optional<MonitorArea> overMonitor;  // the first monitor area a record touched
  };
  // The file of the object file name written into the target record by record; bad records are
  // left out and named in an error box.
  ObjectLoad loadObjectIntoTarget();
  const std::string& objectFileName() const { return objectFileName_; }
  void setObjectFileName(std::string name) { objectFileName_ = std::move(name); }

 private:
  class ScreenLinkUi;
  class ScreenCompileUi;
  class ScreenFormHost;
  class ScreenEditorHost;
  class ScreenObjectTarget;

  static constexpr std::size_t kTransferBuffer = 16000;
  static constexpr std::size_t kTargetDataBuffer = kTargetDataBufferSize;

  void compile();
  // Object bytes written into the target at `address`; `overMonitor` takes the first monitor area
  // they touch unless it holds one already. True when the write arrived.
  bool writeObjectBytes(std::uint16_t address, std::span<const std::uint8_t> bytes,
                        std::optional<MonitorArea>& overMonitor);
  // Compiles when needed; true when the program is assembled and line 1 has an instruction.
  // An empty line 1 shows `emptyFirstLine` in an error box when one is given (a failed Compile
  // has shown the error it stopped at).
  bool compiledWithCode(std::string_view emptyFirstLine = {});
  // Runs the save dialog on `name`, then writes lines first..last (as a listing when `listing`);
  // true when the file was written. A failure shows "Dos Error" and leaves the old file whole.
  bool writeLines(bool listing, std::string& name, std::string_view extension, int first, int last);
  // The configuration at start-up: the file in the working directory, else the one delivered
  // with the program.
  void loadStartConfiguration();
  // The assembler's and the disassembler's windows on the screen.
  ProgressUi& progressUi();
  CompileUi& compileUi();  // the same with key polling and the error box
  // The form of both Decompile commands; F9 (command 12) runs `from`'s read.
  void runDecompileForm(DecompileResult::From from);
  void decompileExecute();
  // The lines written from line `from` kept in view, the modified flag, the note kept for later.
  void finishDecompile(int from, const DecompileResult& result);
  void buildMenus();
  void buildStatusLines();
  // Where Initialize opens the debugger windows (registers, memory, I/O ports, stack).
  void openDebuggerWindows();
  // The start line of Step, Go slow and Go Fast made current; after the run, the execution line.
  void beginRun();
  void endRun() { executionLine_.stopAt(lines_.currentLine()); }
  // The address field of the editor's current line, where every run and breakpoint starts.
  std::uint16_t currentLineAddress() const;
  // One Step from the current line: the exchange, the PC's line made current, the views.
  void stepOnce();
  // The line of the new PC made current. A PC outside the source clears the execution-line flag,
  // unless Auto-Decompile writes its instruction into the last line (that line is then the PC's).
  void followPc();
  bool decompileAtPc();
  // The debugger windows redrawn after a stop.
  void bringViewsUpToDate();

  Clock& clock_;
  Display& display_;
  AppOptions options_;
  Heap heap_;
  VideoMemory video_;
  Console console_;
  Screen screen_;
  Keyboard keyboard_;
  Menus menus_;
  Forms forms_;
  DataFiles dataFiles_;
  HelpViewer help_;
  ConversionDialog converter_;
  FileDialogs fileDialogs_;
  LineTable lines_;
  EditorView editor_;

  InstructionDatabase database_;
  LabelTable labels_;
  Assembler assembler_;
  Disassembler disassembler_;

  Settings settings_;
  ExecutionLine executionLine_;
  RegisterBlock registers_;
  BreakpointList breakpoints_;
  Board board_;
  SerialPorts ports_;
  std::unique_ptr<ScreenLinkUi> linkUi_;
  std::unique_ptr<ScreenCompileUi> compileUi_;
  std::unique_ptr<ScreenFormHost> formHost_;
  std::unique_ptr<ScreenEditorHost> editorHost_;
  RegisterWindow registerWindow_;
  RunControlLink runLink_;
  MemoryAccessLink memLink_;
  MemoryWindow memoryWindow_;
  PortWindow portWindow_;
  StackWindow stackWindow_;

  // Status lines of the program's windows and loops.
  StatusLine editorStatus_, registerStatus_, memoryStatus_, portStatus_, stackStatus_;
  StatusLine decompileStatus_, formStatus_, breakpointStatus_, realTimeStatus_, aboutStatus_;

  bool objectTransfer_ = false;
  std::string sourceFileName_ = "NONAME.MSA";
  std::string blockFileName_ = "NONAME";
  std::string configFileName_ = Settings::kFileName;
  std::string binaryFileName_ = "NONAME";
  std::string objectFileName_ = "NONAME";
  Form decompileForm_;
  std::optional<DecompileResult::From> decompiling_;  // while the Decompile form runs
  std::string decompileNote_;
};

}  // namespace kavri
