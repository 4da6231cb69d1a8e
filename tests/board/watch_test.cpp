// The debugger's watchpoints on the board machine: each kind of access stops the run right after
// the instruction that made it, with the address, the bytes and the instruction's address kept.
#include "board/watch_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/monitor.h"
#include "tests/board/machine_fixture.h"

namespace kavri {
namespace {

struct Watches : testing::MachineFixture {
  WatchDevice device;
  Watches() {
    device.attachTo(m);
    setStart(0x8000);
  }

  void watch(std::vector<Watchpoint> list) { device.set(m, list); }
  // Go from `pc` until the program stops; the PC it stopped at (the next instruction) and the
  // hits.
  WatchDevice::Hits go(std::uint16_t pc) {
    replies = {};
    RegisterBlock r = block();
    r.setPc(pc);
    setBlock(r);
    send(kRun, {monitor::kGoFree});
    m.run(1000000);
    EXPECT_EQ(replies[kRun], Bytes{monitor::kAck}) << "stopped, as at a breakpoint";
    return device.take();
  }
};

TEST_F(Watches, EachKindStopsRightAfterItsInstruction) {
  struct Case {
    const char* name;
    Bytes code;  // at 8000h; a HALT loop at 8040h ends a run that nothing stops
    Watchpoint watch;
    std::uint16_t stopPc;
    std::vector<WatchHit> hits;
  };
  const Case cases[] = {
      // LD HL,9000h / LD A,5 / LD (HL),A / NOP
      {"LD (HL),A on a write watch",
       {0x21, 0x00, 0x90, 0x3E, 0x05, 0x77, 0x00},
       {0x9000, 0x9000, kWatchWrite},
       0x8006,
       {{0, kWatchWrite, 0x9000, 0x11, 0x05, 0x8005, false}}},
      // LD SP,9100h / LD BC,1234h / PUSH BC / NOP: both bytes, high first as the CPU writes them
      {"PUSH on the stack's range",
       {0x31, 0x00, 0x91, 0x01, 0x34, 0x12, 0xC5, 0x00},
       {0x90F0, 0x90FF, kWatchWrite},
       0x8007,
       {{0, kWatchWrite, 0x90FF, 0x11, 0x12, 0x8006, false},
        {0, kWatchWrite, 0x90FE, 0x11, 0x34, 0x8006, false}}},
      // LD A,(9000h) / NOP
      {"LD A,(nn) on a read watch",
       {0x3A, 0x00, 0x90, 0x00},
       {0x8FFF, 0x9000, kWatchRead | kWatchOut},
       0x8003,
       {{0, kWatchRead, 0x9000, 0x11, 0x11, 0x8000, false}}},
      // LD C,80h / LD A,42h / OUT (C),A / NOP
      {"OUT (C),A on an OUT watch",
       {0x0E, 0x80, 0x3E, 0x42, 0xED, 0x79, 0x00},
       {0x0080, 0x0080, kWatchOut},
       0x8006,
       {{0, kWatchOut, 0x0080, 0x42, 0x42, 0x8004, false}}},
      // IN A,(81h) / NOP: the port's latch, FFh since power-on
      {"IN A,(n) on an IN watch",
       {0xDB, 0x81, 0x00},
       {0x0080, 0x0081, kWatchIn},
       0x8002,
       {{0, kWatchIn, 0x0081, 0xFF, 0xFF, 0x8000, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(0x9000, Bytes(0x100, 0x11));
    load(0x8000, Bytes(0x40, 0x00));
    load(0x8000, c.code);
    load(0x8040, {0x76, 0x18, 0xFD});  // HALT / JR 8040h
    // Another kind on the same range, and another range, see nothing of it.
    const std::uint8_t others = (kWatchRead | kWatchWrite | kWatchIn | kWatchOut) & ~c.watch.kinds;
    watch({{c.watch.first, c.watch.last, others}, c.watch});
    const WatchDevice::Hits seen = go(0x8000);
    std::vector<WatchHit> expected = c.hits;
    for (WatchHit& h : expected) h.watchpoint = 1;
    EXPECT_EQ(seen.hits, expected);
    EXPECT_EQ(seen.more, 0u);
    EXPECT_EQ(block().pc(), c.stopPc) << "the instruction after the one that touched it";
  }
}

// LDIR copies 16 bytes over 9000h-900Fh with 9004h-9007h watched: each byte inside the range
// stops the copy right after it, the PC still on the LDIR while it repeats, and nothing outside
// stops it.
TEST_F(Watches, LdirAcrossARangesEdgeStopsAtEachByteInside) {
  // LD HL,8200h / LD DE,9000h / LD BC,16 / LDIR / HALT
  load(0x8000, {0x21, 0x00, 0x82, 0x11, 0x00, 0x90, 0x01, 0x10, 0x00, 0xED, 0xB0, 0x76});
  for (int i = 0; i < 16; ++i) m.memory()[0x8200 + i] = static_cast<std::uint8_t>(0xA0 + i);
  watch({{0x9004, 0x9007, kWatchWrite}});
  std::vector<std::uint16_t> addresses;
  std::uint16_t pc = 0x8000;
  for (int run = 0; run < 4; ++run) {
    const WatchDevice::Hits seen = go(pc);
    ASSERT_EQ(seen.hits.size(), 1u);
    addresses.push_back(seen.hits[0].address);
    EXPECT_EQ(seen.hits[0].value, 0xA4 + run);
    EXPECT_EQ(seen.hits[0].pc, 0x8009);
    EXPECT_EQ(block().pc(), 0x8009) << "LDIR goes on from itself";
    EXPECT_EQ(block().bc(), 11 - run);
    pc = block().pc();
  }
  EXPECT_EQ(addresses, (std::vector<std::uint16_t>{0x9004, 0x9005, 0x9006, 0x9007}));
  // The rest of the copy runs to the HALT with nothing seen.
  replies = {};
  send(kRun, {monitor::kGoFree});
  m.run(1000000);
  EXPECT_TRUE(replies[kRun].empty()) << "halted, not stopped";
  EXPECT_TRUE(device.take().hits.empty());
  EXPECT_EQ(m.memory()[0x900F], 0xAF);
}

// What is not the program's is not seen: the monitor's breakpoint push onto a watched stack,
// the host's memory frames and its port reads through the mailbox. With the list emptied nothing
// stops.
TEST_F(Watches, OnlyTheProgramsAccessesAreSeen) {
  // LD SP,9100h / NOP / RST 08h (the monitor's breakpoint)
  load(0x8000, {0x31, 0x00, 0x91, 0x00, monitor::kBreakpointOpcode});
  watch({{0x90F0, 0x90FF, kWatchWrite}, {0x0000, 0x00FF, kWatchIn | kWatchOut}});
  RegisterBlock r = block();
  r.setPc(0x8000);
  setBlock(r);
  replies = {};
  send(kRun, {monitor::kGoBreakpoints});
  m.run(100000);
  EXPECT_EQ(replies[kRun], Bytes{monitor::kAck});
  EXPECT_EQ(block().pc(), 0x8005) << "the breakpoint's answer: the address after its RST";
  EXPECT_TRUE(device.take().hits.empty());

  send(kMem, {monitor::kWriteByte, 0xF8, 0x90, 0x55});
  load(monitor::kMailboxCommand, {monitor::kMailboxReadPorts, 0x10, 4});
  send(kMem, {monitor::kControlLines, 0x00, monitor::kControlLines, 0x01});
  EXPECT_TRUE(device.take().hits.empty());

  watch({});
  // LD HL,90F8h / LD (HL),1 / HALT
  load(0x8000, {0x21, 0xF8, 0x90, 0x36, 0x01, 0x76});
  replies = {};
  r = block();
  r.setPc(0x8000);
  setBlock(r);
  send(kRun, {monitor::kGoFree});
  m.run(100000);
  EXPECT_TRUE(replies[kRun].empty());
  EXPECT_EQ(m.memory()[0x90F8], 0x01);
  EXPECT_TRUE(device.take().hits.empty());
}

TEST(WatchpointText, ReadsWhatTheUserTypesAndRefusesTheRestWithTheColumn) {
  struct Case {
    const char* text;
    std::optional<Watchpoint> watchpoint;
    std::size_t column;  // of the error, 0 when read
    const char* shown;   // watchpointText of what was read
  };
  const Case cases[] = {
      {"9000 W", Watchpoint{0x9000, 0x9000, kWatchWrite}, 0, "9000 W"},
      {" 9000 - 900f  wr ", Watchpoint{0x9000, 0x900F, kWatchRead | kWatchWrite}, 0,
       "9000-900F RW"},
      {"80-81 OI", Watchpoint{0x80, 0x81, kWatchIn | kWatchOut}, 0, "80-81 IO"},
      {"80 IW", Watchpoint{0x80, 0x80, kWatchIn | kWatchWrite}, 0, "0080 WI"},
      {"", std::nullopt, 1, ""},
      {"G000 W", std::nullopt, 1, ""},
      {"12345 W", std::nullopt, 1, ""},
      {"9000-8000 W", std::nullopt, 6, ""},
      {"9000-", std::nullopt, 6, ""},
      {"9000", std::nullopt, 5, ""},
      {"9000 WX", std::nullopt, 7, ""},
      {"9000 W 1", std::nullopt, 8, ""},
      {"100 I", std::nullopt, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedWatchpoint read = parseWatchpoint(c.text);
    EXPECT_EQ(read.watchpoint, c.watchpoint);
    if (c.watchpoint) {
      EXPECT_FALSE(read.error);
      EXPECT_EQ(watchpointText(*read.watchpoint), c.shown);
      EXPECT_EQ(parseWatchpoint(watchpointText(*read.watchpoint)).watchpoint, c.watchpoint);
    } else {
      ASSERT_TRUE(read.error);
      EXPECT_EQ(read.error->column, c.column) << read.error->reason;
      EXPECT_FALSE(read.error->reason.empty());
    }
  }
}

// With names: a word that is not 1 to 4 hex digits is a name, matched as typed; hex digits come
// first, and a word that begins with one may still be an address with its kinds.
TEST(WatchpointText, TakesNamesWhereAnAddressGoes) {
  const WatchNameResolver names = [](std::string_view n) -> std::optional<std::uint16_t> {
    if (n == "_result") return 0x9000;
    if (n == "_end") return 0x9001;
    if (n == "COUNT") return 0x8100;
    if (n == "ADD") return 0x1234;
    return std::nullopt;
  };
  struct Case {
    const char* text;
    std::optional<Watchpoint> watchpoint;
    std::size_t column;  // of the error, 0 when read
  };
  const Case cases[] = {
      {"_result w", Watchpoint{0x9000, 0x9000, kWatchWrite}, 0},
      {"_result - _end RW", Watchpoint{0x9000, 0x9001, kWatchRead | kWatchWrite}, 0},
      {"8FFF-_result R", Watchpoint{0x8FFF, 0x9000, kWatchRead}, 0},
      {"COUNT W", Watchpoint{0x8100, 0x8100, kWatchWrite}, 0},
      {"ADD W", Watchpoint{0x0ADD, 0x0ADD, kWatchWrite}, 0},
      {"9000W", Watchpoint{0x9000, 0x9000, kWatchWrite}, 0},
      {"_RESULT W", std::nullopt, 1},
      {"9000-_nothing W", std::nullopt, 6},
      {"_end-_result W", std::nullopt, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedWatchpoint read = parseWatchpoint(c.text, names);
    EXPECT_EQ(read.watchpoint, c.watchpoint);
    if (!c.watchpoint) {
      ASSERT_TRUE(read.error);
      EXPECT_EQ(read.error->column, c.column) << read.error->reason;
    }
  }
}

}  // namespace
}  // namespace kavri
