#pragma once
// What the board and debugger benchmarks are built from: the built-in board with both links on
// the real clock, and their peer, a bare CPU.
#include <sys/timerfd.h>
#include <unistd.h>
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/history.h"
#include "link/link_ui.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_ports.h"
#include "platform/clock.h"

namespace kavri::bench {

// The links' user: no boxes, and Esc once `escAfter` polls have passed, or at a time, when
// asked for. The keyboard of escAt is a timer's descriptor, which polls readable when Esc is
// "typed", so a wait watches it as it watches a terminal.
class QuietUi : public LinkUi {
 public:
  QuietUi() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
  ~QuietUi() override {
    if (timer_ >= 0) ::close(timer_);
  }
  QuietUi(const QuietUi&) = delete;
  QuietUi& operator=(const QuietUi&) = delete;
  void errorBox(bool, std::string_view) override {}
  bool errorBoxesEnabled() override { return on_; }
  void setErrorBoxesEnabled(bool on) override { on_ = on; }
  LinkCommand selectedCommand() override { return LinkCommand::kNone; }
  bool escPressed() override {
    if (timed_) {
      std::uint64_t expired = 0;
      return ::read(timer_, &expired, sizeof expired) == sizeof expired;
    }
    return escAfter_ >= 0 && ++polls_ > escAfter_;
  }
  int keyFd() const override { return timed_ ? timer_ : -1; }
  void escAfter(int n) {
    timed_ = false;
    escAfter_ = n;
    polls_ = 0;
  }
  // Esc `seconds` from now.
  void escAt(double seconds) {
    const auto ns = static_cast<long long>(seconds * 1e9);
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timed_ = timer_ >= 0 && ::timerfd_settime(timer_, 0, &at, nullptr) == 0;
  }

 private:
  int timer_;
  bool timed_ = false;
  bool on_ = true;
  int escAfter_ = -1, polls_ = 0;
};

// The built-in board at a pace (0: as fast as the host allows) with both links, reset.
struct BoardRig {
  // `history`: the steps a history the board journals to holds (0: no journal).
  explicit BoardRig(double mhz = 4.0, std::size_t steps = 0)
      : history(steps), board(options(mhz), [this, steps](BoardMachine& m) {
          if (steps > 0) m.setJournal(&history);
        }) {
    run.setUp();
    run.resetHandshake();
    ui.setErrorBoxesEnabled(true);
  }
  static BoardOptions options(double mhz) {
    BoardOptions o;
    o.clockMhz = mhz;
    return o;
  }
  BoardHistory history;
  Board board;
  SystemClock clock;
  QuietUi ui;
  SerialPorts ports{board.runControl(), board.memoryAccess()};
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};
};

// The peer: libz80ex on 64 KiB of RAM with no monitor, no ports and no pacing, the least any
// simulated board can cost.
class BareCpu {
 public:
  BareCpu()
      : cpu_(z80ex_create(rd, this, wr, this, portRead, this, portWrite, this, intRead, this)) {}
  ~BareCpu() { z80ex_destroy(cpu_); }
  BareCpu(const BareCpu&) = delete;
  BareCpu& operator=(const BareCpu&) = delete;

  void load(std::uint16_t at, std::span<const std::uint8_t> code) {
    std::copy(code.begin(), code.end(), mem_.begin() + at);
  }
  Z80EX_CONTEXT* cpu() { return cpu_; }

 private:
  static Z80EX_BYTE rd(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* u) {
    return static_cast<BareCpu*>(u)->mem_[a];
  }
  static void wr(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* u) {
    static_cast<BareCpu*>(u)->mem_[a] = v;
  }
  static Z80EX_BYTE portRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void portWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE intRead(Z80EX_CONTEXT*, void*) { return 0xFF; }

  std::array<std::uint8_t, 0x10000> mem_{};
  Z80EX_CONTEXT* cpu_;
};

// The long-running program of the board benchmarks, at 9000h:
// LD HL,A000 / LD BC,count / loop: LD A,(HL) / ADD A,B / LD (HL),A / INC L / DEC BC /
// LD A,B / OR C / JR NZ,loop / RST 08h (ends the run)
inline std::vector<std::uint8_t> workload(std::uint16_t count) {
  return {0x21,
          0x00,
          0xA0,
          0x01,
          static_cast<std::uint8_t>(count & 0xFF),
          static_cast<std::uint8_t>(count >> 8),
          0x7E,
          0x80,
          0x77,
          0x2C,
          0x0B,
          0x78,
          0xB1,
          0x20,
          0xF7,
          0xCF};
}
constexpr std::uint16_t kCount = 60000;
constexpr std::uint16_t kEnd = 0x9000 + 15;  // the RST 08h
constexpr int kRuns = 20;  // the workload repeated, for about 10 million instructions

}  // namespace kavri::bench
