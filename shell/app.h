#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "dialogs/file_dialogs.h"
#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/datafiles.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "shell/board_comparison.h"
#include "shell/breakpoint_commands.h"
#include "shell/compiler.h"
#include "shell/config_commands.h"
#include "shell/debugger_views.h"
#include "shell/decompile_commands.h"
#include "shell/desk_commands.h"
#include "shell/dispatcher.h"
#include "shell/file_commands.h"
#include "shell/object_commands.h"
#include "shell/program.h"
#include "shell/run_control.h"
#include "shell/settings.h"
#include "shell/symbol_commands.h"
#include "shell/target.h"
#include "shell/toolkit.h"
#include "shell/watchpoint_commands.h"

namespace kavri {

struct AppOptions {
  std::size_t heapBudget = Heap::kDefaultBudget;
  // Where the data files are looked for; the standard search when empty.
  std::optional<DataFiles> dataFiles;
  // Serial devices put behind port numbers 0..3 instead of the simulated board ("" = board).
  std::array<std::string, Target::kComPorts> comDevice;
  bool ignoreDsr = false;
  BoardOptions board;
  // Where typed file names start from; the process's working directory and home when unset.
  std::optional<FileContext> files;
  // The lines the links reach the built-in board's channels through (a test puts a line with
  // faults in front); the channels themselves when unset.
  BoardLines boardLines;
  // The descriptor the keys are read from (the terminal's input), which waits for a running
  // program watch together with the line; -1: none, Esc is polled for.
  int keyFd = -1;
};

// The program: the owners of every unit's state, created and wired together here, and the main
// loop. The commands live in their owners, which register them with the dispatcher. A test
// builds a fresh program on the headless platform with App app(platform).
class App {
 public:
  App(Clock& clock, KeySource& keys, Display& display, AppOptions options = {});
  ~App();
  explicit App(HeadlessPlatform& p, AppOptions options = {})
      : App(p.clock, p.keys, p.display, std::move(options)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up, main loop and the end of the program; returns the exit code. A signal that asks
  // the program to end (TerminationRequested) is passed on once the target is left safe.
  int run();

  // The steps of a run, for tests that stop in between.
  bool startUp();  // false: the program ends (instruction database missing)
  void mainLoop();
  void finish();
  // What run() does when a signal asks the program to end: a modified source written to its
  // recovery file, the target left safe (a program Go
  // Fast left running stopped, breakpoint bytes put back, or a note of them left for the next
  // start). Returns what the user is told once the terminal is put right (where the unsaved
  // source went, or why it could not be kept).
  std::string endOnSignal();

  // The owners.
  Toolkit& toolkit() { return tk_; }
  Program& program() { return program_; }
  EditorView& editor() { return editor_; }
  Settings& settings() { return settings_; }
  Target& target() { return target_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  Compiler& compiler() { return compiler_; }
  FileCommands& files() { return files_; }
  ObjectCommands& objects() { return objects_; }
  BreakpointCommands& breakpointCommands() { return breakpoints_; }
  WatchpointCommands& watchpointCommands() { return watchpoints_; }
  DebuggerViews& views() { return views_; }
  RunControl& runControl() { return run_; }
  DecompileCommands& decompile() { return decompile_; }
  ConfigCommands& config() { return config_; }
  DeskCommands& desk() { return desk_; }
  BoardComparison& comparison() { return compare_; }
  // The program's labels and the loaded symbols, read-only for the units that name addresses.
  SymbolCommands& symbols() { return symbols_; }

  // The parts most tests look at.
  Heap& heap() { return tk_.heap; }
  VideoMemory& video() { return tk_.video; }
  Screen& screen() { return tk_.screen; }
  Keyboard& keyboard() { return tk_.keyboard; }
  Menus& menus() { return tk_.menus; }
  Forms& forms() { return tk_.forms; }
  HelpViewer& help() { return tk_.help; }
  ConversionDialog& converter() { return tk_.converter; }
  FileDialogs& fileDialogs() { return tk_.fileDialogs; }
  LineTable& lines() { return program_.lines; }
  RegisterBlock& registers() { return target_.registers(); }
  MemoryAccessLink& memoryLink() { return target_.memoryLink(); }

  const StatusLine& editorStatus() const { return editorStatus_; }
  // Every status line the program builds, for checks over all of them.
  std::vector<const StatusLine*> statusLines() const;

 private:
  class EditorWiring;

  void buildMenus();

  AppOptions options_;
  Toolkit tk_;
  Program program_;
  EditorView editor_;
  Settings settings_;
  Target target_;
  Dispatcher dispatcher_;
  Compiler compiler_;
  FileCommands files_;
  SymbolCommands symbols_;
  ObjectCommands objects_;
  BreakpointCommands breakpoints_;
  WatchpointCommands watchpoints_;
  DebuggerViews views_;
  RunControl run_;
  DecompileCommands decompile_;
  ConfigCommands config_;
  DeskCommands desk_;
  BoardComparison compare_;
  std::unique_ptr<EditorWiring> editorWiring_;
  StatusLine editorStatus_;
};

}  // namespace kavri
