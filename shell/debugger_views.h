#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "debug/console_window.h"
#include "debug/memory_window.h"
#include "debug/port_window.h"
#include "debug/register_window.h"
#include "debug/stack_window.h"
#include "debug/t_state_count.h"
#include "shell/dispatcher.h"
#include "shell/settings.h"
#include "shell/target.h"
#include "shell/toolkit.h"
#include "symbols/lookup.h"

namespace kavri {

// The debugger's windows on the target (registers, memory, I/O ports, stack), their status lines
// and their commands: Ed Registers, Azzera, Vis Stack, Vis Memory, Ed Memory, Vis Port, Ed Port,
// Zero T-states; the T-state count the register window shows.
class DebuggerViews {
 public:
  DebuggerViews(Toolkit& tk, Target& target, const Settings& settings, Dispatcher& dispatcher);

  void registerCommands(Dispatcher& d);
  void buildStatusLines();
  std::vector<const StatusLine*> statusLines() const;

  // Where Initialize opens the four windows.
  void open();
  // After a stop: the register window and the stack window from SP - 4; the memory and port
  // windows when Refr.Memory and Refr.Port are on. The values the run changed show in the
  // changed colour; a window not read again shows none as changed.
  void bringUpToDate();
  // After a run: its T-states are the last run's and join the total, in the count row.
  void countRun(RunTStates run);
  // A step taken back: its T-states come off the total, the row shows them with a minus.
  void takeBack(RunTStates step);
  // While Real time runs: its T-states so far, at a Capture.
  void showRunSoFar(RunTStates run);
  // A reset: nothing counted, the count row empty.
  void resetCount();
  void zeroTStates();  // Zero T-states, Ctrl-F3: the total from 0
  const TStateCount& tStates() const { return tStates_; }
  // After a run whose registers did not arrive: every window says on its frame that its values
  // are from before the failure, until it is read again (the registers: until the next good
  // stop, Azzera or Ed Registers).
  void markNotCurrent();
  bool registersCurrent() const { return current_[kRegisters]; }

  void editRegisters();   // Ed Registers, F6
  void clearRegisters();  // Azzera, Alt-F6 in the register window
  void visStack();        // Vis Stack, Ctrl-F6: the stack window scrolled byte by byte
  void showMemory();      // Vis Memory, Alt-F4: the memory window read again
  void editMemory();      // Ed Memory, F4
  void showPorts();       // Vis Port, Alt-F5: the I/O port window read again
  void editPorts();       // Ed Port, F5
  // Console: what the program wrote to the built-in board's console; the keys typed there go to
  // the program (Esc closes it). While the program runs (Real time) the window follows its
  // output as it comes.
  void showConsole();
  void setProgramRunning(bool running) { programRunning_ = running; }
  ConsoleWindow& consoleWindow() { return consoleWindow_; }
  // The note on the register window's frame after a step that took an interrupt (" INT IM 2
  // 9100 "); empty: none. A stop that is not such a step clears it.
  void showInterrupt(std::string_view note);

  // The names of addresses: the memory window's rows take them, and the register window's
  // bottom edge shows the routine the PC is in (the name at or below it and the distance)
  // while the registers are current.
  void setSymbols(const SymbolLookup* symbols);
  // The PC's routine drawn again, after the names changed (a load, a Compile).
  void showPcName();
  // What the bottom edge shows: " _main+0003 ", "" when no name lies at or below the PC.
  std::string pcName() const;
  static constexpr std::size_t kPcNameMax = 18;

  RegisterWindow& registerWindow() { return registerWindow_; }
  // The note a window's frame shows while its values are not current.
  static constexpr std::string_view kNotCurrentNote = " not current ";
  static constexpr std::string_view kNotCurrentShort = " old ";
  MemoryWindow& memoryWindow() { return memoryWindow_; }
  PortWindow& portWindow() { return portWindow_; }
  StackWindow& stackWindow() { return stackWindow_; }

 private:
  enum View { kRegisters, kMemory, kPorts, kStack, kViews };
  void setCurrent(View v, bool current);
  void refreshMemory();
  void refreshPorts();
  void showStack();

  Toolkit& tk_;
  const RegisterBlock& registers_;
  const SymbolLookup* symbols_ = nullptr;
  const Settings& settings_;
  Dispatcher& dispatcher_;
  StatusLine registerStatus_, memoryStatus_, portStatus_, stackStatus_, consoleStatus_;
  RegisterWindow registerWindow_;
  MemoryWindow memoryWindow_;
  PortWindow portWindow_;
  StackWindow stackWindow_;
  SerialPort& console_;
  ConsoleWindow consoleWindow_;
  bool programRunning_ = false;
  bool interruptNote_ = false;
  bool open_ = false;
  std::array<bool, kViews> current_{true, true, true, true};
  TStateCount tStates_;
};

}  // namespace kavri
