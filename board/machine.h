#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "board/device.h"
#include "link/monitor.h"

// The CPU library's context, by the name its header gives it.
struct _z80_cpu_context;  // NOLINT(bugprone-reserved-identifier)

namespace kavri {

struct BoardOptions {
  double clockMhz = 4.0;  // pace of the CPU; 0 runs as fast as the host allows
  std::uint16_t registerBlock = monitor::kDefaultRegisterBlock;
  std::uint16_t realTimeStart = monitor::kDefaultRealTimeStart;
  // Sees every port write (OUT and the mailbox service), on the board's thread. It must not call
  // back into the board.
  std::function<void(std::uint8_t port, std::uint8_t value)> onPortWrite;
  // Told of every frame abandoned after a pause (BoardMachine::kFramePauseMs), with its channel
  // (kRunControl or kMemoryAccess), on the board's thread. It must not call back into the board.
  std::function<void(int channel)> onFrameAbandoned;
  // Told of every mailbox request served: read (true) or write, first port, number of ports; on
  // the board's thread. It must not call back into the board.
  std::function<void(bool read, std::uint8_t first, std::uint8_t count)> onMailbox;
};

// The simulated board without a thread of its own: 64 KiB of RAM, the CPU, the port latches and the
// resident monitor with the frame state of its two channels, and whatever devices its owner
// attaches (board/device.h). It works only when told: input() hands it one byte from the host,
// run() runs the CPU for a number of T-states. Replies go to the sink as they are made. The same
// inputs at the same times and the same runs give the same board, so tests drive it step by step
// and T-state by T-state.
class BoardMachine {
 public:
  enum class State { kIdle, kGo, kRealTime };
  static constexpr int kRunControl = 0, kMemoryAccess = 1;
  static constexpr std::uint16_t kResetStackPointer = 0x9FEE;
  // A byte that comes more than this long after the previous byte of an unfinished frame starts
  // afresh: the frame is abandoned. The host sends a frame's bytes back to back; its longest gap
  // inside one, in the control-line frame, is about 7 ms.
  static constexpr std::uint64_t kFramePauseMs = 40;
  // A step runs at most this many DD/FD prefixes in a row; then it ends on the next prefix, which
  // overrides the ones before it, so the next step goes on exactly as an unbroken run would.
  static constexpr int kMaxPrefixesPerStep = 64;

  using ReplySink = std::function<void(int channel, std::span<const std::uint8_t> bytes)>;

  BoardMachine(BoardOptions options, ReplySink sink);
  ~BoardMachine();
  BoardMachine(const BoardMachine&) = delete;
  BoardMachine& operator=(const BoardMachine&) = delete;

  // One byte from the host on channel kRunControl or kMemoryAccess, arriving at atMs (any
  // millisecond count that does not go back).
  void input(int channel, std::uint8_t b, std::uint64_t atMs);
  // A byte arriving on the board's own serial channel (read through port 04h).
  void serialInput(std::uint8_t b) { serialIn_.push_back(b); }

  // While running(): whole instructions (and interrupts taken) until at least tStates T-states
  // have passed, a breakpoint or a device ends the run (the monitor then answers 06h) or the CPU
  // halts. Answers the T-states run.
  std::uint64_t run(std::uint64_t tStates);
  // A program runs and run() would move it: not halted, or halted with an interrupt to wake it.
  bool running() const;

  // Devices. The owner attaches each one and keeps it alive while attached; the machine only
  // refers to it. The order of attachment is the interrupt priority, first attached first taken.
  // The calls below ignore a device that is not attached. attach() and detach() are the owner's
  // and not for a device's own calls; the rest a device may also use from them.
  enum class Watch : std::uint8_t { kReads = 1, kWrites = 2, kReadsAndWrites = 3 };
  void attach(BoardDevice& device);
  // Its ports, watches, hook and interrupt request go with it.
  void detach(BoardDevice& device);
  // Ports first .. first + count - 1 (wrapping at FFh) reach the device instead of the latches.
  void claimPorts(BoardDevice& device, std::uint8_t first, unsigned count = 1);
  // The CPU's reads or writes of first .. last reach the device's memoryRead or memoryWrite.
  void watchMemory(BoardDevice& device, std::uint16_t first, std::uint16_t last, Watch what);
  void unwatchMemory(BoardDevice& device);
  // The CPU's IN (kReads) or OUT (kWrites) on ports first .. last, by the port's low address
  // byte, reach the device's portRead or portWritten, after the access; a claimed port too.
  void watchPorts(BoardDevice& device, std::uint8_t first, std::uint8_t last, Watch what);
  void unwatchPorts(BoardDevice& device);
  // From inside a watch call: the address of the instruction making the access, or that the
  // taking of an interrupt makes it (the PC pushed), and for a memory write the byte it replaced.
  struct AccessContext {
    std::uint16_t pc;
    bool interrupt;
    std::uint8_t replaced;
  };
  AccessContext accessContext() const { return {instructionPc_, takingInterrupt_, replaced_}; }
  // The device's afterStep after every CPU step, or no longer.
  void hookSteps(BoardDevice& device, bool on = true);
  // A device that counts time (a timer) needs the CPU to go on through HALT as the chip does,
  // running its NOP cycles, so that its hook sees T-states pass and its interrupt can wake the
  // program; without one a halted CPU ends the pass and the board sleeps.
  void keepTime(BoardDevice& device, bool on = true);
  // INT: the request holds until the CPU takes it (IFF1 set, not right after EI) or the device
  // withdraws it. Taken, it puts dataBus on the data bus: an opcode in IM 0, the vector's low
  // byte in IM 2; IM 1 goes to 0038h. An interrupt wakes a halted CPU.
  void requestInterrupt(BoardDevice& device, std::uint8_t dataBus);
  void withdrawInterrupt(BoardDevice& device);
  // An edge on NMI: the CPU takes it after the current instruction, whatever IFF1, to 0066h.
  void requestNmi();
  // Ends the run right after the instruction in progress (or the interrupt being taken), the
  // program stopped as at a breakpoint: what a watch that has seen its access asks, without a
  // hook. A request made while no program runs is dropped when one starts.
  void requestStop();
  // A device's own write into RAM (a faulty cell, memory it maps): the journal is told.
  void storeByDevice(std::uint16_t addr, std::uint8_t value) { poke(addr, value); }

  // The recorder of changes (board/device.h), or none. The owner's, like attach(); the journal
  // must outlive its setting.
  void setJournal(BoardJournal* journal);
  // Between runs only, for the journal's owner: the CPU as a stop leaves it, and a stop's CPU put
  // back (the register block and the PC at its SP, written as a stop writes them, and IM and the
  // interrupt flip-flops); a port latch and the serial channel's input put back, the journal
  // not told.
  CpuSnapshot snapshot() const;
  void restore(const CpuSnapshot& cpu);
  std::uint8_t latch(std::uint8_t port) const { return latch_[port]; }
  void restoreLatch(std::uint8_t port, std::uint8_t value) { latch_[port] = value; }
  void unreadSerial(std::uint8_t b) { serialIn_.push_front(b); }

  State state() const { return state_.load(); }
  std::uint64_t instructions() const { return instructions_.load(std::memory_order_relaxed); }
  // The T-states the program has run since power-on, a breakpoint's RST 08h left out. The count
  // grows before the monitor answers a step or a breakpoint, so a host that has the answer reads
  // the count of the whole run.
  std::uint64_t tStates() const { return tStates_.load(std::memory_order_relaxed); }
  // The interrupts the CPU has taken since power-on, and the last one: NMI, or INT with the
  // interrupt mode it was taken in, and the address its handler starts at.
  struct Interrupt {
    enum class Kind : std::uint8_t { kNone, kNmi, kIm0, kIm1, kIm2 } kind = Kind::kNone;
    std::uint16_t handler = 0;
  };
  std::uint64_t interrupts() const { return interrupts_.load(std::memory_order_relaxed); }
  Interrupt lastInterrupt() const;
  std::span<std::uint8_t, 0x10000> memory() { return mem_; }

 private:
  // Frame reassembly of one channel.
  struct Parser {
    enum class Step { kCommand, kAfterReset, kSub, kArgs, kData } step = Step::kCommand;
    std::uint8_t command = 0;
    std::array<std::uint8_t, 4> args{};
    int have = 0, need = 0;
    std::uint16_t addr = 0;
    std::uint32_t remaining = 0;
    std::uint64_t lastAt = 0;  // arrival of the frame's latest byte
  };
  enum class MemOp { kReadByte, kWriteByte, kWriteBlock, kReadBlock };

  // A pass of the CPU loop: whole steps until its T-states have passed or something ends it.
  struct Slice {
    std::uint64_t tStates;
    // Index prefixes in a row after which the pass may end between two of them, once its
    // T-states have passed; the next prefix overrides the ones before it, so nothing is lost.
    int prefixesBeforeCut;
    bool breakpoints;  // RST 08h at an instruction boundary is the monitor's breakpoint
  };
  enum class Stop { kTimeUp, kHalted, kBreakpoint, kDevice };
  struct Outcome {
    Stop stop;
    std::uint64_t tStates;
  };
  struct Attached {
    BoardDevice* device;
    bool hooked = false;
    bool timed = false;
    bool interruptRequest = false;
    std::uint8_t dataBus = 0xFF;
  };
  struct WatchRange {
    BoardDevice* device;
    std::uint16_t first, last;
    Watch what;
  };
  struct PortWatch {
    BoardDevice* device;
    std::uint8_t first, last;
    Watch what;
  };
  // attention_ bits: what the CPU loop must look at beside the instructions.
  static constexpr std::uint8_t kHooked = 1, kInterruptRequest = 2, kNmiRequest = 4,
                                kStopRequest = 8, kTimed = 16, kJournal = 32;
  static constexpr std::uint8_t kRequests = kInterruptRequest | kNmiRequest;

  void feedRunControl(std::uint8_t b);
  void feedMemoryAccess(std::uint8_t b);
  // True when `b` completes the frame's arguments.
  bool collectArgument(Parser& p, std::uint8_t b);
  void storeData(Parser& p, std::uint8_t b);
  void serveMemory(Parser& p, int channel, MemOp op);
  static std::optional<MemOp> memOpOf(int channel, std::uint8_t command);
  void reply(int channel, std::uint8_t b);
  void powerOn();
  void monitorReset();
  void loadCpu(std::uint16_t pc);
  void storeCpu(bool writeStack);
  Outcome cpuLoop(Slice slice);
  void stepInstruction();
  // `journal`: the step is still to be told to the journal.
  Outcome afterInstruction(bool trap, std::uint64_t spent, std::uint64_t budget,
                           bool journal = true);
  Outcome interruptStep(std::uint64_t spent);
  bool wakePending() const;
  bool afterStep(std::uint64_t spent, bool interrupt);
  bool deviceStop(std::uint64_t spent, bool interrupt);
  void memoryWatched(std::uint16_t addr, std::uint8_t value, Watch what);
  void portWatched(std::uint8_t port, std::uint8_t value, Watch what);
  void updatePortWatches();
  Attached* attached(const BoardDevice& device);
  void updateAttention();
  // Sets attention_; anything asked for but the journal ends the CPU loop's fast path after the
  // current step.
  void setAttention(std::uint8_t bits) {
    attention_ = bits;
    if ((bits & ~kJournal) != 0) fastEnd_ = 0;
  }
  void updateWatches();
  // Tells the journal a step ended `spent` T-states into the pass: an instruction whose first
  // byte was `firstOp`, or the taking of an interrupt.
  void journalStep(std::uint64_t spent, bool interrupt, std::uint8_t firstOp = 0xED);
  // The CPU at the journal's last boundary, brought up to date after a step.
  const CpuSnapshot& journalCpu(bool interrupt, std::uint8_t firstOp);
  // A write of the monitor's own, told to the journal.
  void poke(std::uint16_t addr, std::uint8_t v);
  void startProgram(State s, std::uint16_t pc);
  void stopProgram();
  void mailboxService();
  std::uint8_t portIn(std::uint8_t port);
  void portOut(std::uint8_t port, std::uint8_t value);
  std::uint16_t memWord(std::uint16_t addr) const;
  void setMemWord(std::uint16_t addr, std::uint16_t v);

  static std::uint8_t cbMemRead(_z80_cpu_context*, std::uint16_t addr, int, void* self);
  static void cbMemWrite(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v, void* self);
  static std::uint8_t cbMemReadWatched(_z80_cpu_context*, std::uint16_t addr, int, void* self);
  static void cbMemWriteWatched(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v, void* self);
  static void cbMemWriteJournaled(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v,
                                  void* self);
  static std::uint8_t cbPortRead(_z80_cpu_context*, std::uint16_t port, void* self);
  static void cbPortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t v, void* self);
  static std::uint8_t cbIntRead(_z80_cpu_context*, void* self);

  const BoardOptions options_;
  const ReplySink sink_;
  _z80_cpu_context* cpu_ = nullptr;
  std::array<std::uint8_t, 0x10000> mem_{};
  std::array<std::uint8_t, 256> latch_{};
  std::array<Parser, 2> parsers_{};
  std::deque<std::uint8_t> serialIn_;
  std::uint8_t controlBits_ = 0;
  // Where the last pass left the CPU: the type of its last opcode (0 a whole instruction, else
  // a prefix) and how many index prefixes in a row it ended on.
  std::uint8_t lastOpType_ = 0;
  int prefixRun_ = 0;

  std::vector<Attached> devices_;
  std::array<BoardDevice*, 256> portDevice_{};
  std::vector<WatchRange> watches_;
  std::vector<std::uint8_t> watchMap_;  // per address the Watch bits of all ranges; empty if none
  std::vector<PortWatch> portWatches_;
  std::array<std::uint8_t, 256> portWatchMap_{};  // per port the Watch bits of all port watches
  // What accessContext() tells: the instruction's address, the interrupt being taken, the byte a
  // watched write replaced; and a breakpoint's RST running, whose accesses are the monitor's.
  std::uint16_t instructionPc_ = 0;
  bool takingInterrupt_ = false;
  std::uint8_t replaced_ = 0;
  bool trapping_ = false;
  std::uint8_t attention_ = 0;
  BoardJournal* journal_ = nullptr;
  std::uint64_t journalMark_ = 0;  // the pass's T-states at the journal's last boundary
  CpuSnapshot journalCpu_;         // the CPU the journal was last told of
  std::uint8_t firstOp_ = 0;       // the first byte of the instruction in progress
  std::uint64_t fastEnd_ = 0;  // T-states at which the fast path ends; 0 once attention is asked
  bool watched_ = false;       // memory or port watches set: each instruction's PC is kept
  bool nmiRequest_ = false;
  bool stopRequest_ = false;
  std::uint8_t dataBus_ = 0xFF;  // what an interrupt being taken reads from the bus
  // Read by other threads when a thread drives the machine.
  std::atomic<State> state_{State::kIdle};
  std::atomic<std::uint64_t> instructions_{0}, tStates_{0}, interrupts_{0};
  std::atomic<std::uint32_t> lastInterrupt_{0};  // Interrupt::Kind << 16 | handler
};

}  // namespace kavri
