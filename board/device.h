#pragma once
#include <cstdint>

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

}  // namespace kavri
