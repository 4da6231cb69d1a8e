// Board speed against a bare CPU loop, host exchanges, and CPU use while idle or waiting.
#include <benchmark/benchmark.h>
#include <z80ex/z80ex.h>

#include <array>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/rigs.h"
#include "board/board.h"
#include "link/mem_link.h"
#include "link/run_link.h"

namespace kavri {
namespace {

using bench::kCount;
using bench::kEnd;
using bench::kRuns;
using bench::workload;

// The baseline for BM_BoardPace0: the same workload, start address, stack and number of runs per
// iteration, without a board around the CPU.
void BM_BareZ80ex(benchmark::State& state) {
  bench::BareCpu bare;
  auto code = workload(kCount);
  bare.load(0x9000, code);
  Z80EX_CONTEXT* cpu = bare.cpu();
  std::uint64_t instr = 0, t = 0;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      z80ex_set_reg(cpu, regPC, 0x9000);
      z80ex_set_reg(cpu, regSP, 0x9FF0);
      while (z80ex_get_reg(cpu, regPC) != kEnd) {
        t += static_cast<std::uint64_t>(z80ex_step(cpu));
        // A prefix byte takes a step of its own, with a nonzero type. Its T-states count, but the
        // instruction is counted only once, at the step that completes it.
        if (z80ex_last_op_type(cpu) == 0) ++instr;
      }
    }
  }
  state.counters["instr/s"] = benchmark::Counter(double(instr), benchmark::Counter::kIsRate);
  state.counters["T/s"] = benchmark::Counter(double(t), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareZ80ex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the steps of the history the board journals to, 0 for none.
void BM_BoardPace0(benchmark::State& state) {
  bench::BoardRig rig(0, static_cast<std::size_t>(state.range(0)));
  rig.mem.writeMemoryBlock(0x9000, workload(kCount));
  // Read after the workload is written, so that what the board ran before the loop stays out of
  // the rates.
  const std::uint64_t i0 = rig.board.instructions(), t0 = rig.board.tStates();
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      RegisterBlock regs;
      regs.setPc(0x9000);
      regs.setSp(0x9FF0);
      // A run that stops for another reason has not done the whole workload, and its rate could
      // not be compared with the bare CPU's.
      if (rig.run.goExchange(regs, {}).outcome != GoOutcome::kBreakpoint)
        state.SkipWithError("no stop");
    }
  }
  state.counters["instr/s"] =
      benchmark::Counter(double(rig.board.instructions() - i0), benchmark::Counter::kIsRate);
  state.counters["T/s"] =
      benchmark::Counter(double(rig.board.tStates() - t0), benchmark::Counter::kIsRate);
}
// Measured without a history and with one of 10000 steps; the difference is the cost of
// journaling. Real time is used because the board runs on its own thread, which the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_BoardPace0)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepRoundTrip(benchmark::State& state) {
  bench::BoardRig rig(0);
  // The displacement 0xFE is -2, counted from 0x9002, so the jump lands on itself at 0x9000 and
  // each step finds the same instruction.
  const std::uint8_t loop[] = {0x18, 0xFE};  // JR $
  rig.mem.writeMemoryBlock(0x9000, loop);
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  for (auto _ : state) rig.run.stepExchange(regs);
}
BENCHMARK(BM_StepRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadBlock8000(benchmark::State& state) {
  bench::BoardRig rig(0);
  const auto buf = rig.mem.dataBuffer();
  for (auto _ : state) {
    rig.mem.readMemoryBlock(0x8000, buf);
    benchmark::DoNotOptimize(buf.data());
  }
  // Uses the size of the buffer actually read, so the rate stays right if that size changes.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buf.size()));
}
BENCHMARK(BM_ReadBlock8000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Reads a CPU clock as seconds: 2 s and 500000000 ns give 2.5. The callers use only differences
// between two readings.
double cpuSeconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Process CPU time over wall time while the board sits idle.
void BM_IdleBoardCpu(benchmark::State& state) {
  bench::BoardRig rig(4);
  for (auto _ : state) {
    const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto w0 = std::chrono::steady_clock::now();
    // This thread sleeps as well and uses next to no CPU, so the figure is mostly the board's own.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    // As a share of one core: 5 ms of CPU time in 500 ms is 1 %.
    state.counters["cpu%"] = 100.0 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0) / wall;
  }
}
// One iteration is enough, since the body does its own measuring over a fixed wait.
BENCHMARK(BM_IdleBoardCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program in an endless loop at the default 4 MHz pace while the host waits in the go
// exchange until Esc: the host thread's and the whole process's CPU share.
void BM_GoWaitCpu(benchmark::State& state) {
  bench::BoardRig rig(4);
  const std::uint8_t loop[] = {0x18, 0xFE};
  rig.mem.writeMemoryBlock(0x9000, loop);
  for (auto _ : state) {
    RegisterBlock regs;
    regs.setPc(0x9000);
    regs.setSp(0x9FF0);
    // Set before the exchange, which blocks this thread: the loop never ends by itself, and only
    // the Esc brings goExchange back.
    rig.ui.escAt(1.0);
    const double h0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto w0 = std::chrono::steady_clock::now();
    rig.run.goExchange(regs, {});
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    // The thread clock covers the calling thread alone, here the waiting host. The process clock
    // below includes that thread and the board's, so the second figure contains the first.
    state.counters["host cpu%"] = 100.0 * (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - h0) / wall;
    state.counters["process cpu%"] = 100.0 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0) / wall;
  }
}
BENCHMARK(BM_GoWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kavri

BENCHMARK_MAIN();
