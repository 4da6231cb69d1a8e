#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/console.h"
#include "board/history.h"
#include "board/timer.h"
#include "board/watch_device.h"
#include "link/link_config.h"
#include "link/mem_link.h"
#include "link/register_block.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "shell/screen_adapters.h"
#include "shell/toolkit.h"

namespace kavri {

// What the links reach each of the built-in board's channels through.
enum class BoardChannel { kRunControl, kMemoryAccess };
using BoardLines = std::function<SerialPort&(BoardChannel which, SerialPort& channel)>;

// The target as the host sees it: the built-in board, which line each port number reaches, both
// links, and the register block the host keeps for the target's registers between runs.
class Target {
 public:
  static constexpr int kComPorts = 4;
  // The help page of the boxes about a device that cannot be opened.
  static constexpr std::string_view kDeviceHelpTopic = "Serial devices";

  Target(Toolkit& tk, const BoardOptions& board, const BoardLines& lines = {}, int keyFd = -1);
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // The links' buffers charged to the heap: register-block transfers and the target data buffer.
  void takeBuffers(Heap& heap) const;
  // Names each device given for a port number (--comN) as the line behind it, to be opened by
  // reopenDevices(); until then the number has nothing connected.
  void nameDevices(const std::array<std::string, kComPorts>& devices, bool ignoreDsr);
  // Opens every named device by its path that is not open or no longer of use through it (not
  // opened yet, missing at start, or gone and come back when the board was power-cycled); a line
  // in order is kept. Each that cannot be opened leaves its number with nothing connected and is
  // shown ("COM2: cannot open ..."). Start-up and the target reset run it.
  void reopenDevices();
  // The program ends on a signal: a program Go Fast left running is stopped and the breakpoint
  // bytes put back as far as the line allows, without boxes (nobody is there to answer them).
  // Bytes that could not be put back are written to the note `note` for the next start; true
  // when nothing was left to write or the note was written.
  bool endOnSignal(const std::filesystem::path& note);
  // At start-up: the patches a program ended by a signal left, taken from `note` into the
  // ledger (the next exchange that gets through puts them back) and the note removed. The
  // message for the user when there was a note; nothing otherwise.
  std::optional<std::string> takeNote(const std::filesystem::path& note);
  static constexpr const char* kNoteFile = "KAVRI.PAT";
  static constexpr std::string_view kNoteMessage =
      "A run ended by a signal left breakpoints in the target: Reset puts them back";

  // The message for a reset that reached the built-in board under a configuration whose PBufReg
  // or Addr Rtg are not where its monitor keeps them; nothing otherwise.
  std::optional<std::string> builtInMonitorMismatch(const LinkConfig& config) const;

  // The T-states the built-in board's program has run, when the run-control line reaches the
  // built-in board; nothing when a device is behind it. The monitor's frames carry no count, so
  // the host asks the board it holds; a board on a device is timed by the instruction table.
  std::optional<std::uint64_t> builtInTStates() const;

  // Whether the run-control line reaches the built-in board (no device named behind it).
  bool builtIn() const;
  // The built-in board's timer and console set up anew (at a target reset); the console's new
  // ports are taken only when they are two different ports other than the board's serial
  // channel (04h, 05h); otherwise it keeps its ports and the message says why.
  std::optional<std::string> setUpDevices(TimerSettings timer, ConsolePorts console);
  // The interrupts the built-in board's CPU has taken and the last one; nothing when a device
  // is behind the run-control line.
  struct Interrupts {
    std::uint64_t count;
    BoardMachine::Interrupt last;
  };
  std::optional<Interrupts> builtInInterrupts() const;
  // An edge on the built-in board's NMI line, taken as soon as the CPU runs (false: a device is
  // behind the run-control line, whose board this cannot reach).
  bool raiseNmi();
  // The host end of the built-in board's console: what the program wrote is received there,
  // what is sent is typed to it.
  SerialPort& console() { return console_.line(); }
  ConsolePorts consolePorts() const { return consolePorts_; }
  // The built-in board's history: how many steps it holds at most (0: none), forgetting it.
  void setHistoryLength(std::size_t steps);
  struct StepBack {
    std::optional<BoardHistory::Undone> undone;  // nothing: no step held
    RegisterBlock registers;                     // the board's after the step back
    std::size_t left = 0;                        // steps still held
    bool cleared = false;                        // a reset or an overflow cleared the history
    bool running = false;                        // a program runs: nothing was taken back
  };
  // Takes the built-in board's last step back (between runs).
  StepBack stepBackBuiltIn();
  // The built-in board's last step's start; nothing when its history is empty.
  std::optional<std::uint16_t> builtInLastStep();

  // Compare Board: every byte sent to a device's board goes to the built-in board too, which
  // then runs unpaced, so that it reaches each stop before the board's stop has been answered.
  void mirrorToBuiltIn(bool on) {
    ports_.mirrorToBoard(on);
    board_.runUnpaced(on);
  }
  bool mirroring() const { return ports_.mirroring(); }
  // The built-in board as a stop leaves it, read on its thread once the bytes sent to it so far
  // have reached it: its registers (SP the program's), `memoryCount` bytes from `memoryStart`,
  // `portCount` bytes of its port mailbox (what its last mailbox read of ports found), the last
  // step of its history and the four bytes there. A program still running is stopped first.
  struct BuiltInStop {
    bool wasRunning = false;
    RegisterBlock registers;
    std::vector<std::uint8_t> memory, ports, atLastStep;
    std::optional<std::uint16_t> lastStep;
  };
  BuiltInStop builtInStop(std::uint16_t memoryStart, std::size_t memoryCount,
                          std::size_t portCount);
  // Waits up to `ms` of real time for the built-in board to be between runs: it runs on a thread
  // of its own, which the program's clock does not move.
  bool waitBuiltInIdle(std::uint32_t ms) { return board_.waitIdle(ms); }
  // The built-in board's watches become `list`; the hits so far are dropped.
  void setWatchpoints(std::span<const Watchpoint> list);
  // The accesses to watched ranges since the last call, which stopped the program.
  WatchDevice::Hits takeWatchHits() { return watches_.take(); }

  // A new action of the user: the links' first failure in it is shown (see ScreenLinkUi).
  void newAction() { linkUi_.newAction(); }

  RunControlLink& runLink() { return runLink_; }
  MemoryAccessLink& memoryLink() { return memLink_; }
  RegisterBlock& registers() { return registers_; }
  const RegisterBlock& registers() const { return registers_; }

 private:
  static constexpr std::size_t kTransferBuffer = 16000;

  Toolkit& tk_;
  BoardOptions boardOptions_;
  // The built-in board's devices, which the board refers to: they outlive it.
  Timer timer_;
  ConsoleDevice console_;
  ConsolePorts consolePorts_;
  BoardHistory history_;  // the board's journal: it outlives the board
  WatchDevice watches_;   // attached to the board before its thread starts; outlives it
  Board board_;
  SerialPorts ports_;
  ScreenLinkUi linkUi_;
  RunControlLink runLink_;
  MemoryAccessLink memLink_;
  RegisterBlock registers_;
};

}  // namespace kavri
