#pragma once
#include <vector>

#include "debug/execution_line.h"
#include "editor/editor.h"
#include "shell/breakpoint_commands.h"
#include "shell/compiler.h"
#include "shell/debugger_views.h"
#include "shell/dispatcher.h"
#include "shell/object_commands.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/target.h"
#include "shell/toolkit.h"

namespace kavri {

// Run control: Initialize, the target reset, Prog Reset, Step, Go slow, Go Fast and Real time,
// with the execution line (where the last run stopped) and the bookkeeping around every run.
class RunControl {
 public:
  struct Parts {
    Toolkit& tk;
    Program& program;
    EditorView& editor;
    Target& target;
    const Settings& settings;
    Compiler& compiler;
    DebuggerViews& views;
    ObjectCommands& objects;
    BreakpointCommands& breakpoints;
    Dispatcher& dispatcher;
  };
  explicit RunControl(const Parts& parts);

  void registerCommands(Dispatcher& d);
  void buildStatusLines();
  std::vector<const StatusLine*> statusLines() const { return {&realTimeStatus_}; }

  ExecutionLine& executionLine() { return executionLine_; }
  const ExecutionLine& executionLine() const { return executionLine_; }

  // Initialize: serial set-up from the configuration, the target reset, the debugger windows
  // opened and every command enabled.
  void initialize();
  // The target reset loop: handshakes until the target answers (true) or the user presses Esc
  // (false). The object transfer flag is set either way.
  bool targetReset();
  void progReset();  // Prog Reset: the next run starts from the editor's current line
  void step();       // Step, F7
  void goSlow();     // Go slow, F8: steps Speed ms apart
  void goFast();     // Go Fast, Ctrl-F7: runs to a breakpoint or Esc
  // Real time, Ctrl-F9: the program runs free from the current line until Esc; Enter captures
  // the registers, the menus and the memory and port commands work meanwhile.
  void realTime();

 private:
  // After a reset that reached the built-in board: an error box when PBufReg or Addr Rtg are not
  // where its monitor keeps them.
  void checkBuiltInMonitor();
  // The start line of Step, Go slow and Go Fast made current; after the run, the execution line.
  void beginRun();
  void endRun() { executionLine_.stopAt(program_.lines.currentLine()); }
  // One Step from the current line: the exchange, the PC's line made current, the views; false
  // when the step failed.
  bool stepOnce();
  void afterFailedRun();
  // The line of the new PC made current. A PC outside the source clears the execution-line flag,
  // unless Auto-Decompile writes its instruction into the last line (that line is then the PC's).
  void followPc();
  bool decompileAtPc();

  Toolkit& tk_;
  Program& program_;
  EditorView& editor_;
  Target& target_;
  const Settings& settings_;
  Compiler& compiler_;
  DebuggerViews& views_;
  ObjectCommands& objects_;
  BreakpointCommands& breakpoints_;
  Dispatcher& dispatcher_;
  ExecutionLine executionLine_;
  StatusLine realTimeStatus_;
};

}  // namespace kavri
