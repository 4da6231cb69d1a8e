// Line faults: DSR missing, replies dropped, late, wrong or cut short, on virtual time.
#include <gtest/gtest.h>

#include "link/mem_link.h"
#include "link/run_link.h"
#include "tests/link/fakes.h"

namespace kavri {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Faults : test::LinksOnScriptedLines {
  void SetUp() override { run.setUp(); }
};

TEST_F(Faults, MissingDsrOnRunControlRetriesOnEnterAndGivesUpOnEsc) {
  // Enter after the cable is back: the check passes and the byte goes out.
  runPort.dsrScript = {false, true};
  ui.answers = {LinkCommand::kRetry};
  run.sendByte(0x55);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].retry);
  EXPECT_EQ(ui.boxes[0].message, "Failure in RS232 interface");
  EXPECT_FALSE(run.failed());
  EXPECT_EQ(runPort.sent, Bytes{0x55});
  EXPECT_TRUE(runPort.dtr);

  // Esc: abandoned with the flag set, Exit left behind, nothing sent.
  runPort.sent.clear();
  runPort.dsrUp = false;
  ui.answers = {LinkCommand::kRetry, LinkCommand::kExit};
  run.sendByte(0x55);
  EXPECT_EQ(ui.boxes.size(), 3u);
  EXPECT_TRUE(run.failed());
  EXPECT_EQ(ui.selectedCommand(), LinkCommand::kExit);
  EXPECT_TRUE(runPort.sent.empty());

  // With error boxes off nobody can answer: one check, no box, no endless repetition.
  ui.enabled = false;
  ui.selected = LinkCommand::kNone;
  const int before = runPort.dsrChecks;
  run.sendByte(0x55);
  EXPECT_TRUE(run.failed());
  EXPECT_EQ(runPort.dsrChecks - before, 1);
}

TEST_F(Faults, MissingDsrOnMemoryAccessHasNoRetry) {
  memPort.dsrUp = false;
  ui.answers = {LinkCommand::kRetry};  // never offered: the box has no retry
  mem.writeMemoryByte(0x1000, 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_FALSE(ui.boxes[0].retry);
  EXPECT_EQ(ui.boxes[0].message, "Failure in RS232 interface");
  EXPECT_TRUE(mem.failed());
  EXPECT_TRUE(memPort.sent.empty());
}

TEST_F(Faults, ReplyTimeOutsOnVirtualTime) {
  struct Case {
    const char* name;
    std::uint16_t timeOut;
    int replyAfterMs;  // -1: dropped
    bool fails;
    std::uint64_t waitedMs;
  };
  const Case cases[] = {
      {"dropped", 1000, -1, true, 250},
      {"late but within", 1000, 200, false, 200},
      {"too late", 1000, 300, true, 250},
      {"count of 1 times out at once", 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    LinkConfig cfg;
    cfg.timeOut = c.timeOut;
    run.setConfig(cfg);
    run.setUp();
    ui.boxes.clear();
    runPort.responder = [&](std::uint8_t b) {
      if (b == 0x12 && c.replyAfterMs >= 0) runPort.reply(0x77, c.replyAfterMs);
    };
    const auto t0 = clock.nowMs();
    const std::uint8_t v = run.readTargetByte(0x1234);
    EXPECT_EQ(run.failed(), c.fails) << c.name;
    EXPECT_EQ(clock.nowMs() - t0, c.waitedMs) << c.name;
    if (c.fails) {
      ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
      EXPECT_EQ(ui.boxes[0].message, "TimeOut");
      EXPECT_EQ(ui.selectedCommand(), LinkCommand::kExit);
    } else {
      EXPECT_EQ(v, 0x77) << c.name;
      EXPECT_TRUE(ui.boxes.empty()) << c.name;
    }
    while (runPort.byteWaiting()) runPort.receive();
    clock.delayMs(1000);
  }
}

TEST_F(Faults, BlockReadCutShortKeepsWhatArrived) {
  std::array<std::uint8_t, 26> dest;
  dest.fill(0xEE);
  runPort.responder = [&](std::uint8_t) {
    if (runPort.sent.size() == 6) {
      for (std::uint8_t i = 0; i < 10; ++i) runPort.reply(i, i);  // then the sender stops
    }
  };
  run.readTargetBlock(0x8105, dest);
  EXPECT_TRUE(run.failed());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].message, "TimeOut");
  for (std::uint8_t i = 0; i < 10; ++i) EXPECT_EQ(dest[i], i);
  for (std::size_t i = 10; i < dest.size(); ++i) EXPECT_EQ(dest[i], 0xEE);

  // The same on the memory-access link.
  std::array<std::uint8_t, 8> small;
  small.fill(0xEE);
  memPort.responder = [&](std::uint8_t) {
    if (memPort.sent.size() == 5) memPort.reply({1, 2, 3});
  };
  EXPECT_EQ(mem.readMemoryBlock(0x9000, small), 3u) << "the bytes that arrived";
  EXPECT_TRUE(mem.failed());
  EXPECT_EQ(Bytes(small.begin(), small.begin() + 4), (Bytes{1, 2, 3, 0xEE}));
  memPort.dsrUp = false;
  EXPECT_EQ(mem.readMemoryBlock(0x9000, small), 0u) << "no frame on a line without DSR";
  EXPECT_TRUE(mem.failed());
}

TEST_F(Faults, LateTailOfATimedOutBlockReadIsThrownAwayBeforeTheNextFrame) {
  // A 5-byte read: two bytes come at once, the other three only after the time-out.
  memPort.responder = [&](std::uint8_t) {
    const std::size_t n = memPort.sent.size();
    if (n == 5) {
      memPort.reply({0x11, 0x12});
      for (std::uint8_t b : Bytes{0x13, 0x14, 0x15}) memPort.reply(b, 400);
    }
    if (n == 8) memPort.reply(0x99);  // the reply to the next read
  };
  std::array<std::uint8_t, 5> dest{};
  mem.readMemoryBlock(0x9000, dest);
  EXPECT_TRUE(mem.failed());
  clock.delayMs(500);  // the tail is now waiting

  EXPECT_EQ(mem.readMemoryByte(0x9100), 0x99);
  EXPECT_FALSE(mem.failed());
  EXPECT_FALSE(memPort.byteWaiting());
}

// A step the monitor answers with another byte, or not at all, is a failure said once: the
// registers are not fetched and keep their last good values, SP included.
TEST_F(Faults, StepWithWrongOrMissingReplyKeepsTheLastGoodRegisters) {
  for (int wrong : {0x15, -1}) {
    runPort.sent.clear();
    ui.boxes.clear();
    RegisterBlock regs;
    regs.setPc(0x9000);
    regs.setSp(0x9FF0);
    const RegisterBlock before = regs;
    RegisterBlock back;
    back.setPc(0x4321);
    back.setSp(0x9FEE);
    runPort.responder = [&](std::uint8_t b) {
      const auto n = runPort.sent.size();
      if (n == 33 && b == 0x03 && wrong >= 0) runPort.reply(static_cast<std::uint8_t>(wrong));
      if (n == 39) {
        for (auto v : back.bytes) runPort.reply(v);
      }
    };
    EXPECT_FALSE(run.stepExchange(regs)) << wrong;
    EXPECT_TRUE(run.failed()) << wrong;
    EXPECT_EQ(regs.bytes, before.bytes) << wrong;
    EXPECT_EQ(runPort.sent.size(), 33u) << wrong << ": nothing after the step byte";
    ASSERT_EQ(ui.boxes.size(), 1u) << wrong;
    EXPECT_EQ(ui.boxes[0].message, wrong >= 0 ? "Monitor reply not understood" : "TimeOut");
  }
}

// A register block cut short, or followed by bytes nobody asked for, is not taken.
TEST_F(Faults, ARegisterBlockCutShortOrFloodedIsNotTaken) {
  for (const bool flood : {false, true}) {
    ui.boxes.clear();
    RegisterBlock regs;
    regs.setPc(0x9000);
    regs.setSp(0x9FF0);
    const RegisterBlock before = regs;
    runPort.responder = [&](std::uint8_t b) {
      if (b == 0x03 && runPort.sent.size() == 33) runPort.reply(0x06);
      if (runPort.sent.size() == 39) {
        for (int i = 0; i < (flood ? 40 : 20); ++i) runPort.reply(0xAA);
      }
    };
    runPort.sent.clear();
    EXPECT_FALSE(run.stepExchange(regs)) << flood;
    EXPECT_EQ(regs.bytes, before.bytes) << flood;
    ASSERT_EQ(ui.boxes.size(), 1u) << flood;
    EXPECT_EQ(ui.boxes[0].message, flood ? "Monitor reply not understood" : "TimeOut");
  }
}

TEST_F(Faults, GoAbandonedWhilePatchingGivesBackTheBytes) {
  // The first breakpoint's byte is read and patched; the read of the second gets no reply.
  std::vector<Bytes> frames;
  Bytes cur;
  runPort.responder = [&](std::uint8_t b) {
    cur.push_back(b);
    const bool readByte = cur.size() == 4 && cur[0] == 0x01 && cur[1] == 0x01;
    if (readByte && cur[2] == 0x00 && cur[3] == 0x91) runPort.reply(0x3E);
    std::size_t len = 1;
    if (cur[0] == 0x01) {
      len = cur.size() < 2   ? 2
            : cur[1] == 0x01 ? 4
            : cur[1] == 0x02 ? 5
            : cur[1] == 0x00 ? 6 + 26
                             : 6;
    }
    if (cur.size() == len) {
      frames.push_back(cur);
      cur.clear();
    }
  };
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  const std::uint16_t bps[] = {0x9100, 0x9200};
  EXPECT_EQ(run.goExchange(regs, bps).outcome, GoOutcome::kAbandoned);
  EXPECT_TRUE(run.failed());
  ASSERT_GE(frames.size(), 4u);
  const std::vector<Bytes> tail(frames.end() - 4, frames.end());
  EXPECT_EQ(tail[0], (Bytes{0x01, 0x02, 0x00, 0x91, 0xCF}));
  EXPECT_EQ(tail[1], (Bytes{0x01, 0x01, 0x00, 0x92}));
  EXPECT_EQ(tail[2], (Bytes{0x01, 0x02, 0x00, 0x91, 0x3E}));  // written back
  EXPECT_EQ(tail[3], (Bytes{0x01, 0x01, 0x00, 0x91}));        // and read again
  EXPECT_TRUE(run.patches().empty()) << "the byte read back as written";
  EXPECT_EQ(ui.boxes.size(), 1u) << "one failure, one box";
  for (const Bytes& f : frames) EXPECT_NE(f, Bytes{0x07}) << "the program must not be started";
}

TEST_F(Faults, MailboxWaitEnds) {
  // A monitor that answers but never clears the command byte: bounded passes, then TimeOut.
  memPort.responder = [&](std::uint8_t b) {
    if (memPort.sent.size() >= 3 && b == 0x7F && memPort.sent[memPort.sent.size() - 3] == 0x08) {
      memPort.reply(0xFC);
    }
  };
  std::uint8_t dest[1];
  EXPECT_FALSE(mem.readPorts(0x10, dest));
  EXPECT_FALSE(mem.failed());  // ports leave the flag clear
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().message, "TimeOut");

  // Esc on the keyboard ends it after the first pass.
  ui.escAfter = 0;
  const std::size_t before = memPort.sent.size();
  const std::uint8_t value[] = {0x55};
  EXPECT_FALSE(mem.writePorts(0x10, value));
  const Bytes after(memPort.sent.begin() + static_cast<std::ptrdiff_t>(before), memPort.sent.end());
  int polls = 0;
  for (std::size_t i = 0; i + 2 < after.size(); ++i) {
    if (after[i] == 0x08 && after[i + 1] == 0x90 && after[i + 2] == 0x7F) ++polls;
  }
  EXPECT_EQ(polls, 1);

  // A line that fails during the wait: Esc in its box ends it.
  ui.escAfter = -1;
  ui.boxes.clear();
  memPort.dsrUp = false;
  mem.readPorts(0x10, dest);
  EXPECT_EQ(ui.boxes.size(), 1u);  // the first set-up write fails; nothing more is sent
}

}  // namespace
}  // namespace kavri
