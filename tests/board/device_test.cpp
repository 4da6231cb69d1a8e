// Devices on the board machine: claimed ports, memory watches, the interrupt lines and the hook
// after each CPU step, through the one CPU loop of runs and steps.
#include "board/device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "board/stuck_bit.h"
#include "link/monitor.h"
#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

using Devices = testing::MachineFixture;
using Bytes = Devices::Bytes;
using Access = std::pair<std::uint16_t, std::uint8_t>;  // address or port, value
[[maybe_unused]] constexpr int kRun = Devices::kRun, kMem = Devices::kMem;

// Records everything that reaches it, and stops the run when told to: after watched memory was
// touched (at once through requestStop, or from its hook), or after an interrupt.
struct Probe : BoardDevice {
  enum class StopOn { kNothing, kAccess, kAccessInHook, kInterrupt };
  explicit Probe(BoardMachine& m, StopOn on = StopOn::kNothing) : machine(m), stopOn(on) {}

  BoardMachine& machine;
  StopOn stopOn;
  std::vector<Access> outs, reads, writes;
  std::vector<std::uint8_t> ins;
  std::vector<CpuStep> steps;
  bool touched = false;

  std::uint8_t portIn(std::uint8_t port) override {
    ins.push_back(port);
    return static_cast<std::uint8_t>(port ^ 0xC3);
  }
  void portOut(std::uint8_t port, std::uint8_t value) override { outs.emplace_back(port, value); }
  void memoryRead(std::uint16_t addr, std::uint8_t value) override {
    reads.emplace_back(addr, value);
    touch();
  }
  void memoryWrite(std::uint16_t addr, std::uint8_t value) override {
    writes.emplace_back(addr, value);
    touch();
  }
  bool afterStep(const CpuStep& step) override {
    steps.push_back(step);
    return std::exchange(touched, false) || (stopOn == StopOn::kInterrupt && step.interrupt);
  }

  void touch() {
    if (stopOn == StopOn::kAccess) machine.requestStop();
    if (stopOn == StopOn::kAccessInHook) touched = true;
  }
  std::vector<std::uint16_t> pcs() const {
    std::vector<std::uint16_t> v;
    for (const CpuStep& s : steps) v.push_back(s.pc);
    return v;
  }
};

TEST_F(Devices, ClaimedPortsReachTheDeviceFromOutInAndTheMailbox) {
  Probe probe(m);
  m.attach(probe);
  m.claimPorts(probe, 0xFF, 2);  // FFh and, wrapping, 00h
  // 9000: LD A,5Ah / OUT (FFh),A / OUT (01h),A / IN A,(00h) / LD (A000h),A / RST 08h
  load(0x9000, {0x3E, 0x5A, 0xD3, 0xFF, 0xD3, 0x01, 0xDB, 0x00, 0x32, 0x00, 0xA0, 0xCF});
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  ASSERT_EQ(replies[kRun], Bytes{monitor::kAck});
  EXPECT_EQ(probe.outs, (std::vector<Access>{{0xFF, 0x5A}}));
  EXPECT_EQ(probe.ins, Bytes{0x00});
  EXPECT_EQ(m.memory()[0xA000], 0xC3);
  EXPECT_EQ(portWrites,
            (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0xFF, 0x5A}, {0x01, 0x5A}}))
      << "the observer sees every write, the device's too";

  // The host's port reads and writes go through the mailbox to the same ports.
  const auto mailbox = [&](std::uint8_t command, std::uint8_t first, std::uint8_t count) {
    load(monitor::kMailboxCommand, {command, first, count});
    send(kMem, {monitor::kControlLines, 0x00, monitor::kControlLines, 0x01});
  };
  mailbox(monitor::kMailboxReadPorts, 0xFF, 3);
  EXPECT_EQ(Bytes(m.memory().begin() + monitor::kMailboxData,
                  m.memory().begin() + monitor::kMailboxData + 3),
            (Bytes{0xFF ^ 0xC3, 0x00 ^ 0xC3, 0x5A}))
      << "FFh and 00h from the device, 01h from its latch";
  EXPECT_EQ(probe.ins, (Bytes{0x00, 0xFF, 0x00}));
  load(monitor::kMailboxData, {0x77, 0x66});
  mailbox(monitor::kMailboxWritePorts, 0x00, 2);
  EXPECT_EQ(probe.outs, (std::vector<Access>{{0xFF, 0x5A}, {0x00, 0x77}}));
  mailbox(monitor::kMailboxReadPorts, 0x01, 1);
  EXPECT_EQ(m.memory()[monitor::kMailboxData], 0x66) << "port 01h is still a latch";

  m.detach(probe);
  mailbox(monitor::kMailboxReadPorts, 0x00, 1);
  EXPECT_EQ(m.memory()[monitor::kMailboxData], 0xFF) << "a latch again after the detach";
  EXPECT_EQ(probe.ins.size(), 3u);
}

TEST_F(Devices, AWatchStopsTheRunRightAfterTheInstructionThatTouchedIt) {
  // 9000: LD HL,A000h / LD B,(HL) / LD A,42h / LD (HL),A / NOP / RST 08h
  load(0x9000, {0x21, 0x00, 0xA0, 0x46, 0x3E, 0x42, 0x77, 0x00, 0xCF});
  using W = BoardMachine::Watch;
  using S = Probe::StopOn;
  struct Case {
    std::uint16_t first, last;
    W what;
    S stopOn;
    std::uint16_t stopPc;
    std::vector<Access> reads, writes;
  };
  // The write watch stops through requestStop, the read watch from the device's hook.
  const Case cases[] = {
      {0xA000, 0xA000, W::kWrites, S::kAccess, 0x9007, {}, {{0xA000, 0x42}}},
      {0x9FFF, 0xA000, W::kReads, S::kAccessInHook, 0x9004, {{0xA000, 0x00}}, {}},
      // Next to A000h: nothing the program touches, so the run ends at the breakpoint (the
      // monitor reports the address after its RST).
      {0xA001, 0xA0FF, W::kReadsAndWrites, S::kAccess, 0x9009, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.first << "-" << c.last);
    m.memory()[0xA000] = 0;
    replies = {};
    Probe probe(m, c.stopOn);
    m.attach(probe);
    m.watchMemory(probe, c.first, c.last, c.what);
    if (c.stopOn == Probe::StopOn::kAccessInHook) m.hookSteps(probe);
    setStart(0x9000);
    send(kRun, {monitor::kGoBreakpoints});
    m.run(100000);
    EXPECT_EQ(replies[kRun], Bytes{monitor::kAck});
    EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
    EXPECT_EQ(block().pc(), c.stopPc);
    EXPECT_EQ(probe.reads, c.reads);
    EXPECT_EQ(probe.writes, c.writes);
    m.detach(probe);
  }

  // A step goes through the same loop: LD (HL),A alone, seen and hooked.
  Probe probe(m);
  m.attach(probe);
  m.watchMemory(probe, 0xA000, 0xA000, BoardMachine::Watch::kWrites);
  m.hookSteps(probe);
  RegisterBlock r = block();
  r.setPc(0x9006);
  setBlock(r);
  const std::uint64_t t0 = m.tStates();
  send(kRun, {monitor::kStep});
  EXPECT_EQ(block().pc(), 0x9007);
  EXPECT_EQ(probe.writes, (std::vector<Access>{{0xA000, 0x42}}));
  ASSERT_EQ(probe.steps.size(), 1u);
  EXPECT_EQ(probe.steps[0].pc, 0x9007);
  EXPECT_EQ(probe.steps[0].tStates, t0 + 7);
  EXPECT_FALSE(probe.steps[0].interrupt);

  // Unwatched, the run goes on to the breakpoint; a stop asked for while no program ran is
  // dropped when it starts.
  m.unwatchMemory(probe);
  m.hookSteps(probe, false);
  m.requestStop();
  replies = {};
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  EXPECT_EQ(block().pc(), 0x9009);
  EXPECT_EQ(probe.writes.size(), 1u);
  EXPECT_EQ(probe.steps.size(), 1u);
}

// The request waits while IFF1 is clear and through the instruction after EI; then the mode
// decides where the CPU goes and what it makes of the device's data-bus byte.
TEST_F(Devices, AnInterruptIsTakenAfterTheInstructionFollowingEi) {
  struct Case {
    const char* name;
    Bytes code;  // at 9000h, ending in EI / NOP / NOP
    std::uint8_t dataBus;
    std::vector<std::uint16_t> pcs;  // after each step, the last the interrupt's
  };
  const Case cases[] = {
      {"IM 1", {0xED, 0x56, 0xFB, 0x00, 0x00}, 0xFF, {0x9002, 0x9003, 0x9004, 0x0038}},
      {"IM 0, RST 28h on the bus",
       {0xED, 0x46, 0xFB, 0x00, 0x00},
       0xEF,
       {0x9002, 0x9003, 0x9004, 0x0028}},
      // LD A,90h / LD I,A / IM 2 / EI: the vector at 9010h holds 9100h.
      {"IM 2, vector 10h",
       {0x3E, 0x90, 0xED, 0x47, 0xED, 0x5E, 0xFB, 0x00, 0x00},
       0x10,
       {0x9002, 0x9004, 0x9006, 0x9007, 0x9008, 0x9100}},
  };
  load(0x9010, {0x00, 0x91});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe(m, Probe::StopOn::kInterrupt);
    m.attach(probe);
    m.hookSteps(probe);
    load(0x9000, c.code);
    setStart(0x9000);
    m.requestInterrupt(probe, c.dataBus);
    send(kRun, {monitor::kGoBreakpoints});
    m.run(100000);
    EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
    EXPECT_EQ(probe.pcs(), c.pcs);
    ASSERT_FALSE(probe.steps.empty());
    EXPECT_TRUE(probe.steps.back().interrupt);
    EXPECT_EQ(block().pc(), c.pcs.back());
    // The return address, above the monitor's copy of the PC at the block's SP.
    EXPECT_EQ(memWord(static_cast<std::uint16_t>(block().sp() + 2)), c.pcs[c.pcs.size() - 2]);

    // Taken once: with interrupts enabled again a program runs on to its breakpoint.
    load(0x9200, {0xFB, 0x00, 0xF3, 0xCF});  // EI / NOP / DI / RST 08h
    setStart(0x9200);
    send(kRun, {monitor::kGoBreakpoints});
    m.run(100000);
    EXPECT_EQ(block().pc(), 0x9204);
    m.detach(probe);
  }
}

// A request made inside an instruction, by a device that hooks nothing, is taken right after
// that instruction, not some instructions later.
TEST_F(Devices, AnInterruptRequestedByAnOutIsTakenRightAfterIt) {
  struct Requester : BoardDevice {
    explicit Requester(BoardMachine& m) : machine(m) {}
    BoardMachine& machine;
    void portOut(std::uint8_t, std::uint8_t) override { machine.requestInterrupt(*this, 0xFF); }
  } requester(m);
  m.attach(requester);
  m.claimPorts(requester, 0x20);
  // 0038h: POP HL / PUSH HL / LD (A000h),HL / RET: the handler keeps its return address.
  load(0x0038, {0xE1, 0xE5, 0x22, 0x00, 0xA0, 0xC9});
  // 9000: IM 1 / EI / NOP / OUT (20h),A / NOP / NOP / NOP / RST 08h
  load(0x9000, {0xED, 0x56, 0xFB, 0x00, 0xD3, 0x20, 0x00, 0x00, 0x00, 0xCF});
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  EXPECT_EQ(replies[kRun], Bytes{monitor::kAck});
  EXPECT_EQ(memWord(0xA000), 0x9006) << "the interrupt was not taken right after the OUT";
  EXPECT_EQ(block().pc(), 0x900A);
}

TEST_F(Devices, NmiWakesAHaltedCpuThatInterruptsCannot) {
  Probe probe(m, Probe::StopOn::kInterrupt);
  m.attach(probe);
  m.hookSteps(probe);
  load(0x9000, {0xF3, 0x76, 0x00});  // DI / HALT / NOP
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  EXPECT_EQ(m.run(100000), 8u);
  EXPECT_FALSE(m.running());
  m.requestInterrupt(probe, 0xFF);
  EXPECT_FALSE(m.running()) << "INT is masked";
  EXPECT_EQ(m.run(100000), 0u);

  m.requestNmi();
  EXPECT_TRUE(m.running());
  EXPECT_EQ(m.run(100000), 11u);
  EXPECT_EQ(m.state(), BoardMachine::State::kIdle);
  EXPECT_EQ(replies[kRun], Bytes{monitor::kAck});
  EXPECT_EQ(block().pc(), 0x0066);
  EXPECT_EQ(memWord(static_cast<std::uint16_t>(block().sp() + 2)), 0x9002) << "after the HALT";
}

// The planted fault of `kavri board --stuck-bit`: its text, and a bit that keeps its value
// through the program's writes while the rest of the byte and the host's frames go through.
TEST_F(Devices, AStuckBitKeepsItsValueThroughTheProgramsWrites) {
  struct Parse {
    const char* text;
    std::optional<StuckBit::Fault> fault;
  };
  const Parse cases[] = {
      {"9000:3:1", StuckBit::Fault{0x9000, 3, true}},
      {"ffff:7:0", StuckBit::Fault{0xFFFF, 7, false}},
      {"9000:8:1", std::nullopt},
      {"9000:3:2", std::nullopt},
      {"9000:3", std::nullopt},
      {"10000:0:1", std::nullopt},
      {":3:1", std::nullopt},
      {"9000:3:1x", std::nullopt},
  };
  for (const Parse& c : cases) {
    const auto got = StuckBit::parse(c.text);
    ASSERT_EQ(got.has_value(), c.fault.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->address, c.fault->address) << c.text;
      EXPECT_EQ(got->bit, c.fault->bit) << c.text;
      EXPECT_EQ(got->value, c.fault->value) << c.text;
    }
  }
  StuckBit stuck({.address = 0xA000, .bit = 0, .value = true});
  stuck.attachTo(m);
  // LD A,40h / LD (A000h),A / LD (A001h),A / RST 08h
  load(0x9000, {0x3E, 0x40, 0x32, 0x00, 0xA0, 0x32, 0x01, 0xA0, 0xCF});
  setStart(0x9000);
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  EXPECT_EQ(m.memory()[0xA000], 0x41);
  EXPECT_EQ(m.memory()[0xA001], 0x40) << "the byte beside it is sound";
  send(kMem, {monitor::kWriteByte, 0x00, 0xA0, 0x40});
  EXPECT_EQ(m.memory()[0xA000], 0x40) << "the host's frames are no program write";
}

}  // namespace
}  // namespace kavri
