// Byte-exact frames of both links against a scripted line.
#include <gtest/gtest.h>

#include <functional>

#include "link/mem_link.h"
#include "link/run_link.h"
#include "tests/link/fakes.h"

namespace kavri {
namespace {

using Bytes = std::vector<std::uint8_t>;

using Lines = test::LinksOnScriptedLines;

// Each case makes one link call and compares everything it sent with a literal frame. Nothing
// answers here, so the values the reads return are not checked.
TEST_F(Lines, RunControlFramesByteForByte) {
  struct Case {
    const char* name;
    std::function<void(RunControlLink&)> op;
    Bytes expected;
  };
  const std::uint8_t two[] = {0xAA, 0xBB};
  // Its size alone matters: it becomes the count 02 00 in the read block frame.
  std::uint8_t dest[2];
  // Addresses and counts go out low byte first, so 0x8105 is sent as 05 81. The real time start is
  // two byte writes, 00 to 8120h and 90 to 8121h, which together hold 9000h, followed by the
  // single byte 04.
  const Case cases[] = {
      {"attention", [](RunControlLink& l) { l.attention(); }, {0x55}},
      {"read byte", [](RunControlLink& l) { l.readTargetByte(0x1234); }, {0x01, 0x01, 0x34, 0x12}},
      {"write byte",
       [](RunControlLink& l) { l.writeTargetByte(0x1234, 0xAB); },
       {0x01, 0x02, 0x34, 0x12, 0xAB}},
      {"write block",
       [&](RunControlLink& l) { l.writeTargetBlock(0x8105, two); },
       {0x01, 0x00, 0x05, 0x81, 0x02, 0x00, 0xAA, 0xBB}},
      {"read block",
       [&](RunControlLink& l) { l.readTargetBlock(0x8105, dest); },
       {0x01, 0x03, 0x05, 0x81, 0x02, 0x00}},
      {"stop", [](RunControlLink& l) { l.stop(); }, {0x03}},
      {"real time start",
       [](RunControlLink& l) { l.realTimeStart(0x9000); },
       {0x01, 0x02, 0x20, 0x81, 0x00, 0x01, 0x02, 0x21, 0x81, 0x90, 0x04}},
  };
  for (const Case& c : cases) {
    // All cases share one line, so bytes left from the previous case would precede this frame and
    // fail the comparison.
    runPort.sent.clear();
    c.op(run);
    EXPECT_EQ(runPort.sent, c.expected) << c.name;
  }
}

TEST_F(Lines, MemoryAccessFramesByteForByte) {
  struct Case {
    const char* name;
    std::function<void(MemoryAccessLink&)> op;
    Bytes expected;
  };
  const std::uint8_t three[] = {1, 2, 3};
  std::uint8_t dest[3];
  // The count is sent even for an empty block: its frame is the five-byte header ending in 00 00,
  // with no data after it.
  const Case cases[] = {
      {"write byte",
       [](MemoryAccessLink& l) { l.writeMemoryByte(0xBEEF, 0x42); },
       {0x07, 0xEF, 0xBE, 0x42}},
      {"read byte", [](MemoryAccessLink& l) { l.readMemoryByte(0xBEEF); }, {0x08, 0xEF, 0xBE}},
      {"write block",
       [&](MemoryAccessLink& l) { l.writeMemoryBlock(0x9000, three); },
       {0x0B, 0x00, 0x90, 0x03, 0x00, 1, 2, 3}},
      {"write block of none",
       [](MemoryAccessLink& l) { l.writeMemoryBlock(0x9000, {}); },
       {0x0B, 0x00, 0x90, 0x00, 0x00}},
      {"read block",
       [&](MemoryAccessLink& l) { l.readMemoryBlock(0x9000, dest); },
       {0x0C, 0x00, 0x90, 0x03, 0x00}},
      {"control lines", [](MemoryAccessLink& l) { l.controlLines(); }, {0x06, 0x08}},
  };
  for (const Case& c : cases) {
    memPort.sent.clear();
    c.op(mem);
    EXPECT_EQ(memPort.sent, c.expected) << c.name;
  }
}

TEST_F(Lines, MemoryAccessDelaysAndStaleByte) {
  // A frame with its trailing byte delay: 2 ms; the control-line frame: 5 + 2 + 5 + 2 ms.
  auto t0 = clock.nowMs();
  mem.writeMemoryByte(0x1000, 1);
  EXPECT_EQ(clock.nowMs() - t0, 2u);
  t0 = clock.nowMs();
  mem.controlLines();
  EXPECT_EQ(clock.nowMs() - t0, 14u);

  // A stale byte before a frame goes, the reply after it stays.
  memPort.sent.clear();
  memPort.reply(0x99);
  // The byte is already in `sent` when the responder runs, so size 3 with 0x12 means that the
  // whole frame 08 34 12 has gone out. This relies on `sent` having been cleared above.
  memPort.responder = [&](std::uint8_t b) {
    if (memPort.sent.size() == 3 && b == 0x12) memPort.reply(0x5A, 1);
  };
  // If the stale byte were kept, the read would answer 0x99.
  EXPECT_EQ(mem.readMemoryByte(0x1234), 0x5A);
  EXPECT_FALSE(mem.failed());
}

TEST_F(Lines, ReadPortsGoesThroughTheMailbox) {
  // The monitor clears the command byte on the second poll and leaves 3 port values.
  int polls = 0;
  std::vector<std::uint8_t> frame;
  // Collects bytes until a frame is complete for its first byte: three for 08, five for 0C, four
  // for 07, two for 06. Each complete frame is cleared so that the next one starts at index 0.
  memPort.responder = [&](std::uint8_t b) {
    frame.push_back(b);
    if (frame.size() == 3 && frame[0] == 0x08) {
      // The first poll still finds the command FC, the second finds 00, which is why `pass` is
      // expected twice below.
      memPort.reply(++polls >= 2 ? 0x00 : 0xFC);
      frame.clear();
    } else if (frame.size() == 5 && frame[0] == 0x0C) {
      memPort.reply({0x11, 0x22, 0x33});
      frame.clear();
    } else if ((frame[0] == 0x07 && frame.size() == 4) || (frame[0] == 0x06 && frame.size() == 2)) {
      frame.clear();
    }
  };
  std::uint8_t dest[3] = {};
  EXPECT_TRUE(mem.readPorts(0x20, dest));
  EXPECT_EQ(Bytes(dest, dest + 3), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_FALSE(mem.failed());
  const Bytes pass = {0x06, 0x08, 0x06, 0x09, 0x08, 0x90, 0x7F};
  // The port goes to 7F91h and the count to 7F92h before the command FC goes to 7F90h, the byte
  // that is then polled.
  Bytes expected = {0x07, 0x91, 0x7F, 0x20, 0x07, 0x92, 0x7F, 0x03, 0x07, 0x90, 0x7F, 0xFC};
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), {0x0C, 0x00, 0x7D, 0x03, 0x00});
  EXPECT_EQ(memPort.sent, expected);
}

TEST_F(Lines, StepExchangeSendsBlockStepsAndFetches) {
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  RegisterBlock back = regs;
  back.setPc(0x9001);
  back.setSp(0x9FEE);
  int stage = 0;
  // The stages follow the exchange: 32 bytes (header and block), then 03, then the six-byte fetch
  // request, 39 in all. Waiting for the block to end keeps a 03 inside it from being answered as
  // the step.
  runPort.responder = [&](std::uint8_t b) {
    if (stage == 0 && runPort.sent.size() == 6 + 26) stage = 1;
    if (stage == 1 && b == 0x03) {
      runPort.reply(0x06);
      stage = 2;
    } else if (stage == 2 && runPort.sent.size() == 6 + 26 + 1 + 6) {
      for (auto v : back.bytes) runPort.reply(v);
    }
  };
  run.stepExchange(regs);
  // Stops the test here if the exchange was cut short, since the indexes and iterators below need
  // these bytes.
  ASSERT_GE(runPort.sent.size(), 6u + 26 + 1 + 6);
  const Bytes header(runPort.sent.begin(), runPort.sent.begin() + 6);
  EXPECT_EQ(header, (Bytes{0x01, 0x00, 0x05, 0x81, 26, 0}));
  // Offset 2 of the block is the low byte of SP: 9FF0h - 2 = 9FEEh.
  EXPECT_EQ(runPort.sent[6 + 2], 0xEE);  // the block goes out with SP - 2
  EXPECT_EQ(runPort.sent[6 + 26], 0x03);
  const Bytes fetch(runPort.sent.begin() + 33, runPort.sent.end());
  EXPECT_EQ(fetch, (Bytes{0x01, 0x03, 0x05, 0x81, 26, 0}));
  EXPECT_EQ(regs.pc(), 0x9001);
  // The target returned 9FEEh, so the link has added the 2 back.
  EXPECT_EQ(regs.sp(), 0x9FF0);
  EXPECT_EQ(run.timeOutCount(), run.config().timeOut);  // raised for the reply only
}

}  // namespace
}  // namespace kavri
