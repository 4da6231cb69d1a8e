// Terminal figures: time to the first complete frame, bytes sent for typical updates, and the
// processor time used while waiting for a key. The Terminal runs real curses on a
// pseudo-terminal; a reader thread empties the other side and counts the bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/terminal.h"
#include "pty_pair.h"

namespace {

using kavri::Cell;
using kavri::HardwareCursor;
using kavri::Terminal;
using kavri::VideoMemory;
using kavri::testing::PtyPair;

// Reads everything the terminal side sends, counting bytes, until stopped.
class ByteCounter {
 public:
  explicit ByteCounter(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~ByteCounter() {
    stop_ = true;
    thread_.join();
  }
  std::uint64_t bytes() const { return bytes_.load(); }
  // Waits until nothing has arrived for a little while.
  void settle() const {
    std::uint64_t before = 0;
    do {
      before = bytes();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (bytes() != before);
  }

 private:
  void run() {
    char buf[16384];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) bytes_ += static_cast<std::uint64_t>(n);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

Terminal::Options on(PtyPair& pty) {
  Terminal::Options o;
  o.in = pty.in();
  o.out = pty.out();
  o.termType = "xterm-256color";
  o.handleSignals = false;
  return o;
}

// A screen like the program's: a blue desktop with a framed window, a menu bar and a pull-down.
VideoMemory typicalScreen() {
  VideoMemory v;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int col = 0; col < VideoMemory::kCols; ++col) {
      v.at(col, row) = Cell{static_cast<std::uint8_t>(' ' + (col * 7 + row) % 90), 0x1E};
    }
  }
  for (int col = 0; col < VideoMemory::kCols; ++col) {
    v.at(col, 0) = Cell{' ', 0x70};
    v.at(col, 1) = Cell{0xCD, 0x1F};
    v.at(col, 24) = Cell{' ', 0x30};
  }
  for (int row = 2; row < 12; ++row) {
    for (int col = 10; col < 27; ++col) v.at(col, row) = Cell{'m', 0x70};
    v.at(9, row) = Cell{0xB3, 0x70};
    v.at(27, row) = Cell{0xB3, 0x70};
  }
  return v;
}

void setHighlight(VideoMemory& v, int row, std::uint8_t attr) {
  for (int col = 11; col < 26; ++col) v.at(col, row).attr = attr;
}

void BM_TerminalFirstFrame(benchmark::State& state) {
  const VideoMemory screen = typicalScreen();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      PtyPair pty;
      ByteCounter counter(pty.masterFd());
      Terminal term(on(pty));
      state.ResumeTiming();
      term.start();
      term.present(screen, HardwareCursor{0, VideoMemory::kRows});
      state.PauseTiming();
      counter.settle();
      bytes = counter.bytes();
      term.stop();
    }
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// Moves a 15-cell highlight in a pull-down between two items: two runs of 15 cells change.
void BM_TerminalHighlightMove(benchmark::State& state) {
  PtyPair pty;
  ByteCounter counter(pty.masterFd());
  Terminal term(on(pty));
  term.start();
  VideoMemory v = typicalScreen();
  const HardwareCursor hidden{0, VideoMemory::kRows};
  setHighlight(v, 4, 0x0F);
  term.present(v, hidden);
  counter.settle();
  const std::uint64_t before = counter.bytes();
  int row = 4;
  for (auto _ : state) {
    setHighlight(v, row, 0x70);
    row = row == 4 ? 5 : 4;
    setHighlight(v, row, 0x0F);
    term.present(v, hidden);
  }
  counter.settle();
  state.counters["bytes_per_move"] =
      static_cast<double>(counter.bytes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalHighlightMove)->Unit(benchmark::kMicrosecond);

// Every one of the 80 x 25 cells changes (a new screen of text in other colours).
void BM_TerminalFullRepaint(benchmark::State& state) {
  PtyPair pty;
  ByteCounter counter(pty.masterFd());
  Terminal term(on(pty));
  term.start();
  VideoMemory a = typicalScreen(), b;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int col = 0; col < VideoMemory::kCols; ++col) {
      b.at(col, row) = Cell{static_cast<std::uint8_t>(0xB0 + (col + row) % 48),
                            static_cast<std::uint8_t>(0x07 + (row % 2) * 0x20)};
    }
  }
  const HardwareCursor hidden{0, VideoMemory::kRows};
  term.present(a, hidden);
  counter.settle();
  const std::uint64_t before = counter.bytes();
  bool flip = false;
  for (auto _ : state) {
    term.present(flip ? a : b, hidden);
    flip = !flip;
  }
  counter.settle();
  state.counters["bytes_per_repaint"] =
      static_cast<double>(counter.bytes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalFullRepaint)->Unit(benchmark::kMicrosecond);

// One keyWaiting() call with no key there (what a polling loop pays per turn).
void BM_TerminalKeyWaitingPoll(benchmark::State& state) {
  PtyPair pty;
  ByteCounter counter(pty.masterFd());
  Terminal term(on(pty));
  term.start();
  for (auto _ : state) benchmark::DoNotOptimize(term.keyWaiting());
}
BENCHMARK(BM_TerminalKeyWaitingPoll)->Unit(benchmark::kMicrosecond);

double threadCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// readKey() with no key for 10 seconds, then one key: processor time of the waiting thread.
void BM_TerminalWaitForKey10s(benchmark::State& state) {
  PtyPair pty;
  ByteCounter counter(pty.masterFd());
  Terminal term(on(pty));
  term.start();
  term.present(typicalScreen(), HardwareCursor{10, 10});
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    std::thread typist([&pty] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      pty.type("x");
    });
    const double cpu0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(term.readKey());
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = threadCpuSeconds() - cpu0;
    typist.join();
  }
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_TerminalWaitForKey10s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
