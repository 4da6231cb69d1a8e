// The simulated board against a bare libz80ex loop, as whole processes to count or time from
// outside (bench/board_vs_bare.sh):
//
//   board_count bare RUNS     the workload RUNS times on a bare CPU loop
//   board_count board RUNS    the same on the built-in board at pace 0, through the go exchange
//   board_count paced SECONDS an endless loop on the board at 4 MHz while the host waits in the
//                             go exchange, then the same T-states on a bare loop: the share of
//                             a core each takes, and the board's thread's wake-ups per second
//
// A third argument STEPS gives the board a Step Back history of that many steps, as the program
// has by default (BoardHistory::kDefaultCapacity); without it the board journals nothing.
//
// bare and board print the T-states run; valgrind's instruction counts of two RUNS give the
// instructions per T-state without the start-up.
#include <sys/resource.h>
#include <z80ex/z80ex.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "bench/rigs.h"
#include "board/pacer.h"

namespace {

using namespace kavri;

double cpuSeconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Whole instructions from PC until it reaches `end`, or until `tStates` have passed when end is
// unreachable. Answers the T-states.
std::uint64_t bareRun(bench::BareCpu& bare, std::uint16_t pc, std::uint16_t end,
                      std::uint64_t tStates) {
  Z80EX_CONTEXT* cpu = bare.cpu();
  z80ex_set_reg(cpu, regPC, pc);
  z80ex_set_reg(cpu, regSP, 0x9FF0);
  std::uint64_t t = 0;
  while (z80ex_get_reg(cpu, regPC) != end && t < tStates) {
    t += static_cast<std::uint64_t>(z80ex_step(cpu));
  }
  return t;
}

int bare(int runs) {
  bench::BareCpu cpu;
  cpu.load(0x9000, bench::workload(bench::kCount));
  std::uint64_t t = 0;
  for (int r = 0; r < runs; ++r) t += bareRun(cpu, 0x9000, bench::kEnd, UINT64_MAX);
  std::printf("T-states %llu\n", static_cast<unsigned long long>(t));
  return 0;
}

int board(int runs, std::size_t steps) {
  bench::BoardRig rig(0, steps);
  rig.mem.writeMemoryBlock(0x9000, bench::workload(bench::kCount));
  const std::uint64_t t0 = rig.board.tStates();
  for (int r = 0; r < runs; ++r) {
    RegisterBlock regs;
    regs.setPc(0x9000);
    regs.setSp(0x9FF0);
    if (rig.run.goExchange(regs, {}).outcome != GoOutcome::kBreakpoint) {
      std::fprintf(stderr, "board_count: the run did not end at its RST 08h\n");
      return 1;
    }
  }
  std::printf("T-states %llu\n", static_cast<unsigned long long>(rig.board.tStates() - t0));
  return 0;
}

int paced(double seconds, std::size_t steps) {
  const std::uint8_t loop[] = {0x18, 0xFE};  // JR $
  double boardCpu = 0, hostCpu = 0, wall = 0;
  std::uint64_t t = 0;
  long switches = 0;
  {
    bench::BoardRig rig(4, steps);
    rig.mem.writeMemoryBlock(0x9000, loop);
    RegisterBlock regs;
    regs.setPc(0x9000);
    regs.setSp(0x9FF0);
    rig.ui.escAt(seconds);
    const std::uint64_t t0 = rig.board.tStates();
    rusage u0{}, u1{};
    getrusage(RUSAGE_SELF, &u0);
    const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double h0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto w0 = std::chrono::steady_clock::now();
    rig.run.goExchange(regs, {});
    hostCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - h0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    boardCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    getrusage(RUSAGE_SELF, &u1);
    t = rig.board.tStates() - t0;
    switches = (u1.ru_nvcsw + u1.ru_nivcsw) - (u0.ru_nvcsw + u0.ru_nivcsw);
  }
  bench::BareCpu cpu;
  cpu.load(0x9000, loop);
  // The bare loop takes a fraction of the time: run it several times and keep the best.
  double bareCpu = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    bareRun(cpu, 0x9000, 0xFFFF, t);
    const double c = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    if (c < bareCpu) bareCpu = c;
  }
  // The bare loop again, woken as often as the board's thread is for its slices: what sleeping
  // and waking alone costs on this machine.
  const auto slice = static_cast<std::uint64_t>(4.0 * double(Pacer::kSliceNs) / 1000.0);
  const double s0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto w1 = std::chrono::steady_clock::now();
  for (std::uint64_t done = 0, n = 1; done < t; ++n) {
    done += bareRun(cpu, 0x9000, 0xFFFF, slice);
    std::this_thread::sleep_until(w1 + std::chrono::nanoseconds(n * Pacer::kSliceNs));
  }
  const double slicedCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - s0;
  // And the wake-ups alone, with nothing run in them: the floor of any paced run here.
  const double e0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto w2 = std::chrono::steady_clock::now();
  const auto slices = static_cast<std::uint64_t>(wall * 1e9 / double(Pacer::kSliceNs));
  for (std::uint64_t n = 1; n <= slices; ++n)
    std::this_thread::sleep_until(w2 + std::chrono::nanoseconds(n * Pacer::kSliceNs));
  const double emptyCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - e0;
  std::printf(
      "bare loop woken per slice: %.3f %% of a core; the wake-ups alone %.3f %% (%.1f us each)\n",
      100 * slicedCpu / wall, 100 * emptyCpu / wall,
      slices > 0 ? 1e6 * emptyCpu / double(slices) : 0.0);
  std::printf(
      "history of %zu steps; 4 MHz for %.2f s: %.3f MHz held; board %.3f %% of a core, the same "
      "T-states bare %.3f %% "
      "(ratio %.2f); the host's waiting thread %.3f %%; %.0f context switches/s\n",
      steps, wall, double(t) / wall / 1e6, 100 * boardCpu / wall, 100 * bareCpu / wall,
      bareCpu > 0 ? boardCpu / bareCpu : 0, 100 * hostCpu / wall, double(switches) / wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: board_count bare|board RUNS [STEPS] | paced SECONDS [STEPS]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::size_t steps = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
  if (mode == "bare") return bare(std::atoi(argv[2]));
  if (mode == "board") return board(std::atoi(argv[2]), steps);
  if (mode == "paced") return paced(std::atof(argv[2]), steps);
  std::fprintf(stderr, "board_count: unknown mode %s\n", mode.c_str());
  return 2;
}
