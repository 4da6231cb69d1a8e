#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "link/link_config.h"
#include "link/link_ui.h"
#include "link/patch_ledger.h"
#include "link/register_block.h"
#include "link/serial_ports.h"
#include "platform/clock.h"

namespace kavri {

// How a Go exchange ended.
enum class GoOutcome {
  kBreakpoint,  // the monitor answered 06h: the program stopped at a breakpoint
  kStopped,     // Esc stopped the program
  kAbandoned,   // a failure before the program started; it never ran
  kLineLost,    // the line failed while the program ran: its stop was not confirmed
};

// What a Go exchange did. The register block holds the target's registers only when they were
// fetched; otherwise it keeps the last good values.
struct GoResult {
  GoOutcome outcome = GoOutcome::kAbandoned;
  bool registersFetched = false;
  // False when the program may still be running on the target (the stop byte got no answer).
  bool stopConfirmed = true;
};

// The run-control link: reset, step, go, real time and capture, the register block and the
// breakpoint patches, over the port that Com-Port names.
class RunControlLink {
 public:
  RunControlLink(SerialPorts& ports, LinkUi& ui, Clock& clock);

  // The configuration values; PBufReg and Addr Rtg take effect at once, Com-Port, Baud.Rate and
  // TimeOut at the next setUp().
  void setConfig(const LinkConfig& config) { config_ = config; }
  const LinkConfig& config() const { return config_; }

  // Takes Com-Port and TimeOut from the configuration and programs the port with Baud.Rate. A
  // divisor of 0 is refused by the port, which keeps its last valid rate.
  void setUp();
  // The port number setUp() took from the configuration.
  int portNumber() const { return portNumber_; }

  // Byte layer.
  void checkLine();
  void sendByte(std::uint8_t b);
  bool byteWaiting();
  std::uint8_t receiveByte();
  // Fast receive of up to dest.size() bytes; bytes stored before a time-out stay.
  void receiveBlock(std::span<std::uint8_t> dest);

  bool failed() const { return failed_; }
  std::uint16_t timeOutCount() const { return timeOut_; }
  void setTimeOutCount(std::uint16_t polls) { timeOut_ = polls; }

  // Frames.
  void attention();
  void stop();
  std::uint8_t readTargetByte(std::uint16_t addr);
  void writeTargetByte(std::uint16_t addr, std::uint8_t b);
  void writeTargetBlock(std::uint16_t addr, std::span<const std::uint8_t> data);
  void readTargetBlock(std::uint16_t addr, std::span<std::uint8_t> dest);
  // Register block at PBufReg, 26 bytes, as it is (no SP adjustment).
  void sendRegisters(const RegisterBlock& regs);
  // The block is taken only when all 26 bytes arrived and nothing unasked followed them (a line
  // that floods the host); otherwise it keeps its values and the link has failed.
  void fetchRegisters(RegisterBlock& regs);
  // The same with the SP the user sees (the target's copy is two less); a block that did not
  // arrive whole leaves `regs` alone.
  void sendUserRegisters(const RegisterBlock& regs);
  bool fetchUserRegisters(RegisterBlock& regs);

  // The breakpoint bytes this host has patched and not seen restored.
  PatchLedger& patches() { return patches_; }
  // True from the Go byte until the program's stop was seen: a Go Fast left by an exception (the
  // program asked to end) leaves it set.
  bool programMayRun() const { return goRunning_; }
  // Writes back every listed original and reads it again; true when none is left listed. Each
  // exchange runs it before anything else.
  bool restorePatches();

  // Exchanges. The register block passed in holds the SP the user sees; the target's copy is
  // two less. A failure ends an exchange at once with one box, and a register block that was
  // not fetched whole keeps its last good values.
  // One reset attempt; leaves error boxes switched off (the reset loop switches them on).
  bool resetHandshake();
  // True when the step was acknowledged and the registers fetched.
  bool stepExchange(RegisterBlock& regs);
  // Breakpoint addresses in list order; an address listed twice is patched once. The wait ends
  // on the breakpoint's reply, on Esc, or as soon as the line is seen gone.
  GoResult goExchange(RegisterBlock& regs, std::span<const std::uint16_t> breakpoints);
  // Attention, 100 ms, then the monitor identification byte at 0000h; false when the monitor does
  // not answer (the caller then runs the full target reset).
  bool realTimeCheck();
  // Writes the start address at Addr Rtg and sends the real-time byte.
  void realTimeStart(std::uint16_t start);
  // True when the registers were fetched.
  bool capture(RegisterBlock& regs);
  // During Real time: true when the monitor says within `ms` that the program stopped by itself
  // (the built-in board's watches stop it as a breakpoint does); its answer is taken, and the
  // program is not running any more, so no stop byte may follow. On a line and a keyboard with
  // descriptors it waits instead until the answer or a key comes (up to 250 ms).
  bool stoppedByItself(std::uint32_t ms);
  void realTimeEnd();

 private:
  SerialPort& port();
  bool receiveWithin(std::uint32_t ms, std::uint8_t& b);
  // What a wait for a running program's stop takes instead of receiveWithin(pollMs): it returns
  // when a byte is there (true) or when Esc should be looked for (false).
  bool receiveOrKey(std::uint32_t pollMs, std::uint8_t& b);
  void timeOutFailure();
  void failure(std::string_view message);
  // Throws away what waits before a frame; false (and failed, said) on a line that floods.
  bool settle();
  // The step byte and its acknowledgement; false (and failed) on no answer or another answer.
  bool stepAcknowledged();
  void sendHeader(std::uint8_t sub, std::uint16_t addr);

  SerialPorts& ports_;
  LinkUi& ui_;
  Clock& clock_;
  LinkConfig config_;
  std::uint8_t portNumber_ = 1;
  std::uint16_t timeOut_ = kStartTimeOut;
  bool failed_ = false;
  bool goRunning_ = false;
  int pollsLeft_ = 0;  // passes receiveOrKey still polls since the keyboard woke it
  PatchLedger patches_;
};

}  // namespace kavri
