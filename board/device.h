#pragma once
#include <cstdint>

#include "link/register_block.h"

namespace kavri {

// One step of the board's CPU as a device's hook sees it: a whole instruction or the taking of
// an interrupt.
struct CpuStep {
  std::uint16_t pc;       // where the CPU goes on from
  std::uint64_t tStates;  // the machine's T-states so far, this step's included
  bool interrupt;         // an INT or NMI taken, not an instruction
};

// Hardware on the board besides its RAM and the monitor: it is wired in through a BoardMachine
// (attach, then claimPorts, watchMemory, watchPorts, hookSteps) and reached from inside the
// machine's CPU loop, on the machine's thread, only for what it asked for. From these calls a
// device may use the machine's device methods (interrupt and stop requests, watches, hooks);
// nothing else of the machine.
class BoardDevice {
 public:
  virtual ~BoardDevice() = default;

  // IN and OUT on a port the device claimed, by the port's low address byte as the board
  // decodes it; also the monitor's mailbox, when the host reads or writes ports.
  virtual std::uint8_t portIn(std::uint8_t /*port*/) { return 0xFF; }
  virtual void portOut(std::uint8_t /*port*/, std::uint8_t /*value*/) {}
  // A CPU access to watched memory, as it happens inside the instruction; requestStop() from
  // here ends the run right after it. The host's memory frames are not CPU accesses and are not
  // seen. Watches must not change from here.
  virtual void memoryRead(std::uint16_t /*addr*/, std::uint8_t /*value*/) {}
  virtual void memoryWrite(std::uint16_t /*addr*/, std::uint8_t /*value*/) {}
  // A CPU IN or OUT on a watched port (BoardMachine::watchPorts), after the access: the value
  // read or written. The monitor's mailbox is not the CPU's and is not seen. Watches must not
  // change from here.
  virtual void portRead(std::uint8_t /*port*/, std::uint8_t /*value*/) {}
  virtual void portWritten(std::uint8_t /*port*/, std::uint8_t /*value*/) {}
  // After each CPU step while the device is hooked. True ends a run right there, the program
  // stopped as at a breakpoint; every hooked device sees the step all the same.
  virtual bool afterStep(const CpuStep& /*step*/) { return false; }
};

// The CPU as a stop would leave it: the register block the monitor stores (SP the CPU's less the
// two bytes of the PC it pushes) and what the block does not hold.
struct CpuSnapshot {
  RegisterBlock block;
  std::uint8_t im = 0;
  bool iff1 = false, iff2 = false;
};

// What a recorder that takes steps back is told (BoardMachine::setJournal), on the machine's
// thread, each change before it is made. Only one journal is set at a time; without one, nothing
// of this is paid.
class BoardJournal {
 public:
  virtual ~BoardJournal() = default;
  // A CPU step may start from `cpu`: at the start of every pass (stepped false) and after every
  // step (stepped true: an instruction of `tStates`, or the taking of an interrupt). A
  // breakpoint's RST, being the monitor's, is no step.
  virtual void boundary(const CpuSnapshot& cpu, bool stepped, std::uint8_t tStates,
                        bool interrupt) = 0;
  // A byte of memory about to be written, by the CPU or by the monitor's register block and
  // stack (the host's memory frames are not told): the value it holds and the one written.
  virtual void memoryChanging(std::uint16_t addr, std::uint8_t old, std::uint8_t value) = 0;
  // The CPU's OUT about to write a port latch: the value it holds and the one written.
  virtual void latchChanging(std::uint8_t port, std::uint8_t old, std::uint8_t value) = 0;
  // The CPU's IN took this byte from the board's serial channel.
  virtual void serialTaken(std::uint8_t b) = 0;
  // The CPU's IN or OUT reached a device's port: what the device did is its own.
  virtual void deviceAccess(std::uint8_t port) = 0;
  // The step in progress took the interrupt request of `device`, `dataBus` on the bus (nullptr:
  // NMI). A taken request is gone, so taking the step back raises it again.
  virtual void interruptTaken(BoardDevice* device, std::uint8_t dataBus) = 0;
  // The monitor was reset: nothing before it can be taken back.
  virtual void reset() = 0;
};

}  // namespace kavri
