#pragma once
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "asm/timing.h"
#include "debug/execution_line.h"
#include "debug/stop_history.h"
#include "editor/editor.h"
#include "shell/breakpoint_commands.h"
#include "shell/compiler.h"
#include "shell/debugger_views.h"
#include "shell/dispatcher.h"
#include "shell/object_commands.h"
#include "shell/program.h"
#include "shell/run_meter.h"
#include "shell/settings.h"
#include "shell/target.h"
#include "shell/toolkit.h"
#include "shell/watchpoint_commands.h"

namespace kavri {

// Run control: Initialize, the target reset, Prog Reset, Step, Go slow, Go Fast, Real time, Step
// Over, Step Out and Run to Cursor, with the execution line (where the last run stopped) and the
// bookkeeping around every run, its T-states included.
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
    WatchpointCommands& watchpoints;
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
  // Step Over, Alt-F7: a CALL (taken), an RST other than the monitor's RST 08h, a DJNZ that loops
  // or a block instruction that repeats runs at full speed until the instruction after it is
  // reached with the stack as deep as before or less; anything else is a Step. A breakpoint
  // reached first stops there.
  void stepOver();
  // Step Out, Alt-F8: steps until a return takes the stack above where it was, with calls, RSTs
  // and repeating block instructions run over at full speed.
  void stepOut();
  // Run to Cursor, Ctrl-F4: Go Fast with a breakpoint at the editor's cursor line too.
  void runToCursor();
  // Step Back: the last step taken back. On the built-in board exactly, from its history (the
  // registers, memory, ports and serial input as before the step, the T-states taken off the
  // count); on a board behind a device only the registers of the stop before, which it says.
  // Every window follows.
  void stepBack();
  // Told after every stop whose registers arrived (Compare Board), and whether it was Esc that
  // stopped a free run, which stops the program wherever it finds it.
  void setAfterStop(std::function<void(bool byEsc)> f) { afterStop_ = std::move(f); }
  // History in Run modes: the built-in board's history holds that many steps (forgetting it),
  // and so many stops are kept of a board behind a device.
  void applyHistoryLength();

  static constexpr std::string_view kNoCursorAddress =
      "Run to Cursor: the cursor line has no address";
  static constexpr std::string_view kNmiNeedsBuiltIn =
      "NMI reaches only the built-in board: a board on a serial device has its own button";
  // NMI: an edge on the built-in board's NMI line; a stopped program takes it with a Step.
  void raiseNmi();
  // The register window's frame note of an interrupt a step took: " INT IM 2 9100 ".
  static std::string interruptNote(const BoardMachine::Interrupt& taken);
  static constexpr std::string_view kStoppedAtHalt =
      "Step Out stopped at a HALT: the program waits for an interrupt";
  static constexpr std::string_view kNoHistory = "Step Back: no step in the history";
  static constexpr std::string_view kHistoryOff = "Step Back: History is 0 in Run modes";
  static constexpr std::string_view kHistoryCleared =
      "Step Back: the history starts at the last reset";
  static constexpr std::string_view kHistoryRunning =
      "Step Back: the program is running; stop it first";
  static constexpr std::string_view kRegistersOnly =
      "Step Back on a board behind a device: the registers of the stop before; its memory and "
      "ports stay as they are";

 private:
  // An instruction in the target's memory and what its branch depends on.
  struct Decoded {
    TimedInstruction instruction;
    TimingState state;
  };
  // After a reset that reached the built-in board: an error box when PBufReg or Addr Rtg are not
  // where its monitor keeps them.
  void checkBuiltInMonitor();
  // The start line of Step, Go slow and Go Fast made current; after the run, the execution line.
  void beginRun() { beginRun(program_.lines.currentLine()); }
  // The same, with the line a first run starts from.
  void beginRun(int firstRunLine);
  // The first line of the program that holds code.
  int programStart() const;
  // The execution line stored, then the note of what stopped the run, if anything did.
  void endRun() {
    executionLine_.stopAt(program_.lines.currentLine());
    showStopNote();
  }
  // One Step from the current line: the exchange, the PC's line made current, the views; false
  // when the step failed.
  bool stepOnce(RunMeter& meter);
  // The step exchange of the instruction `at` (its timing for a board that does not count);
  // false, with the windows marked, when it failed.
  bool stepExchange(RunMeter& meter, const std::optional<Decoded>& at);
  // The instruction at the PC read from the target; nothing when its bytes did not arrive (the
  // link has said why).
  std::optional<Decoded> instructionAtPc();
  // Whether Step Over runs `d` at full speed rather than stepping it.
  static bool runsOver(const Decoded& d, bool loops);
  // Go Fast with a temporary breakpoint at `after` besides the user's, again while it stops
  // there with the stack deeper than `sp` (a recursive call reached it first).
  GoResult goUntil(RunMeter& meter, std::uint16_t after, std::uint16_t sp);
  // Go Fast from the register block's PC with the user's breakpoints and `extra`.
  GoResult goWith(RunMeter& meter, std::span<const std::uint16_t> extra);
  // After a Go: the PC followed, or the windows marked after a failure, a stop not confirmed
  // said.
  void afterGo(const GoResult& result);
  bool atUserBreakpoint() const;
  // After a step that is part of a run: the watches' hits, which end it with their note; true
  // when there were any.
  bool watchesStopped();
  // Whether the program, stopped at a user's breakpoint after a step, stays there: its condition
  // decides (a condition that cannot be worked out stops it, with its note).
  bool userBreakpointStops();
  // The note of what stopped the run command (a watch, a condition that could not be worked
  // out), shown once the views are up to date.
  void showStopNote();
  // A byte of the target's memory for a condition; nothing when the link failed.
  std::optional<std::uint8_t> targetByte(std::uint16_t address);
  // After Real time that a watch ended: the stop followed as after a breakpoint.
  void stopAfterRealTime();
  // Before a run: with watchpoints set and an external board, the run is not watched; said.
  void sayIfNotWatched();
  // The box a run at full speed shows while the program runs; Esc stops it.
  void openRunBox(std::string_view title);
  void afterFailedRun();
  // The line of the new PC made current. A PC outside the source clears the execution-line flag,
  // unless Auto-Decompile writes its instruction into the last line (that line is then the PC's).
  void followPc(bool stopped = true, bool byEsc = false);
  bool decompileAtPc();
  // The windows and the editor after a step back: the execution line at the new PC.
  void showSteppedBack();

  StopHistory stops_{BoardHistory::kDefaultCapacity};
  std::function<void(bool byEsc)> afterStop_;
  bool registersOnlySaid_ = false;  // since the last run

  Toolkit& tk_;
  Program& program_;
  EditorView& editor_;
  Target& target_;
  const Settings& settings_;
  Compiler& compiler_;
  DebuggerViews& views_;
  ObjectCommands& objects_;
  BreakpointCommands& breakpoints_;
  WatchpointCommands& watchpoints_;
  Dispatcher& dispatcher_;
  ExecutionLine executionLine_;
  StatusLine realTimeStatus_;
  bool realTimeRunning_ = false;
  // What stopped the current run command besides a breakpoint, Esc or its end.
  bool watchStopped_ = false;
  std::string stopNote_;
  std::string stopNoteTopic_;
};

}  // namespace kavri
