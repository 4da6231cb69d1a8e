// The debugger from the key to the screen: a whole program on the built-in board with the real
// clock and the board's own thread, one F7 and one Go Fast to a breakpoint per iteration, beside
// the same work done by the links alone and by a bare CPU.
#include <benchmark/benchmark.h>
#include <z80ex/z80ex.h>

#include <array>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rigs.h"
#include "board/board.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "shell/app.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri {
namespace {

// Keys handed over one by one; when they run out the program is waiting for the next key, with
// the screen presented, and the wait ends the iteration.
class BenchKeys final : public KeySource {
 public:
  void press(KeyCode k) { keys_.push_back(k); }
  bool keyWaiting() override { return !keys_.empty(); }
  KeyCode readKey() override {
    if (keys_.empty()) throw ScriptEnded();
    const KeyCode k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<KeyCode> keys_;
};

// The program on the real clock, Initialize done, Refr.Memory and Refr.Port on, `text` in the
// editor and the cursor on line 2 (the first instruction after ORG). The board runs at its
// default 4 MHz pace unless told otherwise (0: as fast as the host allows).
struct Session {
  explicit Session(const std::vector<std::string>& text, double boardMhz = 4.0) {
    AppOptions o;
    o.dataFiles = DataFiles({KAVRI_DATA_DIR});
    o.board.clockMhz = boardMhz;
    app = std::make_unique<App>(clock, keys, display, o);
    if (!app->startUp()) throw std::runtime_error("no instruction database");
    app->settings().setLdPar(true);
    app->runControl().initialize();
    Form& run = app->settings().runOptions();
    run.field(Settings::kRefreshMemory).set = true;
    run.field(Settings::kRefreshPort).set = true;
    LineTable& lines = app->lines();
    lines.clearSource();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      if (n > 1 && !lines.allocateLine(n)) throw std::runtime_error("no room for the program");
      lines.setLineCount(n);
      parseSourceLine(lines, n, text[i]);
    }
    lines.setCurrentLine(2);
  }

  // One key through the main loop until the program waits for the next one.
  void key(KeyCode k) {
    keys.press(k);
    try {
      app->mainLoop();
    } catch (const ScriptEnded&) {
    }
  }

  SystemClock clock;
  BenchKeys keys;
  MemoryDisplay display;
  std::unique_ptr<App> app;
};

// A counter stored in memory in an endless loop: every F7 moves one line.
const std::vector<std::string> kStepProgram = {" ORG 9000H", "LOOP INC A", " LD (0A000H),A",
                                               " JP LOOP", " END"};

void BM_F7KeyToScreen(benchmark::State& state) {
  Session s(kStepProgram);
  s.key(key::kF7);  // compiles and makes the object current
  std::int64_t steps = 1;
  for (auto _ : state) {
    s.key(key::kF7);
    ++steps;
  }
  // Every third step is the INC A, from A = 0.
  if (s.app->registers().a() != static_cast<std::uint8_t>((steps + 2) / 3)) {
    state.SkipWithError("the steps did not run the program");
  }
}
BENCHMARK(BM_F7KeyToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loop of 1000 DJNZ passes, a breakpoint on the NOP after it, back to the start.
constexpr int kGoLoop = 1000;
const std::vector<std::string> kGoProgram = {
    " ORG 9000H",  "START LD BC,1000", "LOOP DEC BC", " LD A,B", " OR C",
    " JR NZ,LOOP", "STOP NOP",         " JP START",   " END"};
constexpr int kStopLine = 7;
// Instructions from STOP back to STOP: NOP, JP, LD BC, then four per pass.
constexpr int kGoInstructions = 3 + 4 * kGoLoop;

// Argument: the board's pace in MHz (0: unpaced, which leaves the host's own share).
void BM_GoFastToBreakpoint(benchmark::State& state) {
  Session s(kGoProgram, static_cast<double>(state.range(0)));
  s.key(key::kF7);  // compiles and makes the object current
  s.app->lines().setCurrentLine(kStopLine);
  s.app->breakpointCommands().toggleBreakpoint();
  s.key(key::kCtrlF7);  // the first run: from the second line to STOP
  for (auto _ : state) s.key(key::kCtrlF7);
  if (s.app->lines().currentLine() != kStopLine || s.app->registers().pc() != 0x9008) {
    state.SkipWithError("Go Fast did not stop at the breakpoint");
  }
  state.counters["instr/run"] = kGoInstructions;
}
BENCHMARK(BM_GoFastToBreakpoint)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peers: the links alone on the board (no program around them), and a bare CPU.

// The exchanges of one F7 without the program: the step, 128 bytes of memory (the memory
// window), 32 bytes of stack, and one run of 16 ports.
void BM_LinksStepAndViews(benchmark::State& state) {
  bench::BoardRig l;
  const std::uint8_t loop[] = {0x3C, 0x32, 0x00, 0xA0, 0xC3, 0x00, 0x90};
  l.mem.writeMemoryBlock(0x9000, loop);
  RegisterBlock regs;
  regs.setPc(0x9000);
  regs.setSp(0x9FF0);
  const auto buf = l.mem.dataBuffer();
  for (auto _ : state) {
    l.run.stepExchange(regs);
    l.mem.readMemoryBlock(0xA000, buf.first(128));
    l.mem.readMemoryBlock(static_cast<std::uint16_t>(regs.sp() - 4), buf.first(32));
    l.mem.readPorts(0x00, buf.first(16));
  }
}
BENCHMARK(BM_LinksStepAndViews)->Unit(benchmark::kMillisecond)->UseRealTime();

// One mailbox read of 16 ports: the port window's refresh.
void BM_LinksReadPorts(benchmark::State& state) {
  bench::BoardRig l;
  const auto buf = l.mem.dataBuffer();
  for (auto _ : state) l.mem.readPorts(0x00, buf.first(16));
}
BENCHMARK(BM_LinksReadPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Go Fast program's instructions from STOP to STOP on a bare CPU.
void BM_BareGoLoop(benchmark::State& state) {
  bench::BareCpu bare;
  // 9000: LD BC,1000 / DEC BC / LD A,B / OR C / JR NZ,9003 / NOP / JP 9000
  const std::uint8_t code[] = {0x01, 0xE8, 0x03, 0x0B, 0x78, 0xB1,
                               0x20, 0xFB, 0x00, 0xC3, 0x00, 0x90};
  bare.load(0x9000, code);
  Z80EX_CONTEXT* cpu = bare.cpu();
  constexpr std::uint16_t kStop = 0x9008;
  z80ex_set_reg(cpu, regSP, 0x9FF0);
  z80ex_set_reg(cpu, regPC, kStop);
  std::uint64_t instr = 0;
  for (auto _ : state) {
    do {
      z80ex_step(cpu);
      if (z80ex_last_op_type(cpu) == 0) ++instr;
    } while (z80ex_get_reg(cpu, regPC) != kStop);
  }
  state.counters["instr/run"] = double(instr) / double(state.iterations());
}
BENCHMARK(BM_BareGoLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kavri

BENCHMARK_MAIN();
