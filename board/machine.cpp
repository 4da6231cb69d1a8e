#include "board/machine.h"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "link/register_block.h"

namespace kavri {
namespace {

constexpr std::uint8_t kHalt = 0x76;

// The monitor's first 40h bytes: DI (the identification byte), then a HALT loop that a program
// jumping to 0000h ends in, and a RET at every restart vector.
constexpr std::array<std::uint8_t, monitor::kCodeSize> makeMonitorImage() {
  std::array<std::uint8_t, monitor::kCodeSize> img{};
  img[0] = monitor::kIdByte;  // DI
  img[1] = kHalt;
  img[2] = 0x18;  // JR 0001h
  img[3] = 0xFD;
  for (std::size_t v = 0x08; v < img.size(); v += 8) img[v] = 0xC9;  // RET
  return img;
}
constexpr auto kMonitorImage = makeMonitorImage();

constexpr std::uint8_t kSerialData = 0x04;
constexpr std::uint8_t kSerialStatus = 0x05;

bool isIndexPrefix(std::uint8_t b) {
  return b == 0xDD || b == 0xFD;
}

// Opcodes the CPU loop's fast path leaves to its general path: the prefixes (the instruction
// does not end with them), HALT (the CPU may stop) and the breakpoint's RST.
constexpr std::array<bool, 256> makeSpecialOpcodes() {
  std::array<bool, 256> t{};
  for (const std::uint8_t b : {std::uint8_t{0xCB}, std::uint8_t{0xDD}, std::uint8_t{0xED},
                               std::uint8_t{0xFD}, kHalt, monitor::kBreakpointOpcode}) {
    t[b] = true;
  }
  return t;
}
constexpr auto kSpecialOpcode = makeSpecialOpcodes();

}  // namespace

BoardMachine::BoardMachine(BoardOptions options, ReplySink sink)
    : options_(std::move(options)), sink_(std::move(sink)) {
  cpu_ = z80ex_create(cbMemRead, this, cbMemWrite, this, cbPortRead, this, cbPortWrite, this,
                      cbIntRead, this);
  powerOn();
}

BoardMachine::~BoardMachine() {
  z80ex_destroy(cpu_);
}

std::uint8_t BoardMachine::cbMemRead(_z80_cpu_context*, std::uint16_t addr, int, void* self) {
  return static_cast<BoardMachine*>(self)->mem_[addr];
}
void BoardMachine::cbMemWrite(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v, void* self) {
  static_cast<BoardMachine*>(self)->mem_[addr] = v;
}
// IN and OUT of the CPU; the mailbox calls portIn and portOut directly and is not watched.
std::uint8_t BoardMachine::cbPortRead(_z80_cpu_context*, std::uint16_t port, void* self) {
  auto& m = *static_cast<BoardMachine*>(self);
  const auto p = static_cast<std::uint8_t>(port & 0xFF);
  if (m.journal_) {
    if (m.portDevice_[p]) {
      m.journal_->deviceAccess(p);
    } else if (p == kSerialData && !m.serialIn_.empty()) {
      m.journal_->serialTaken(m.serialIn_.front());
    }
  }
  const std::uint8_t v = m.portIn(p);
  if (m.portWatchMap_[p] & static_cast<std::uint8_t>(Watch::kReads)) {
    m.portWatched(p, v, Watch::kReads);
  }
  return v;
}
void BoardMachine::cbPortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t v, void* self) {
  auto& m = *static_cast<BoardMachine*>(self);
  const auto p = static_cast<std::uint8_t>(port & 0xFF);
  if (m.journal_) {
    if (m.portDevice_[p]) {
      m.journal_->deviceAccess(p);
    } else {
      m.journal_->latchChanging(p, m.latch_[p], v);
    }
  }
  m.portOut(p, v);
  if (m.portWatchMap_[p] & static_cast<std::uint8_t>(Watch::kWrites)) {
    m.portWatched(p, v, Watch::kWrites);
  }
}
std::uint8_t BoardMachine::cbIntRead(_z80_cpu_context*, void* self) {
  return static_cast<BoardMachine*>(self)->dataBus_;
}

// Installed only while some device watches reads or writes, so that without watches a memory
// access costs what it costs a bare CPU.
std::uint8_t BoardMachine::cbMemReadWatched(_z80_cpu_context*, std::uint16_t addr, int,
                                            void* self) {
  auto& m = *static_cast<BoardMachine*>(self);
  const std::uint8_t v = m.mem_[addr];
  if (m.watchMap_[addr] & static_cast<std::uint8_t>(Watch::kReads)) {
    m.memoryWatched(addr, v, Watch::kReads);
  }
  return v;
}
void BoardMachine::cbMemWriteWatched(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v,
                                     void* self) {
  auto& m = *static_cast<BoardMachine*>(self);
  m.replaced_ = m.mem_[addr];
  m.mem_[addr] = v;
  if (m.watchMap_[addr] & static_cast<std::uint8_t>(Watch::kWrites)) {
    m.memoryWatched(addr, v, Watch::kWrites);
  }
}

void BoardMachine::cbMemWriteJournaled(_z80_cpu_context* cpu, std::uint16_t addr, std::uint8_t v,
                                       void* self) {
  auto& m = *static_cast<BoardMachine*>(self);
  m.journal_->memoryChanging(addr, m.mem_[addr], v);
  if (m.watchMap_.empty()) {
    m.mem_[addr] = v;
  } else {
    cbMemWriteWatched(cpu, addr, v, self);
  }
}

// The accesses of a breakpoint's RST are the monitor's, not the program's: no watch sees them.
void BoardMachine::memoryWatched(std::uint16_t addr, std::uint8_t value, Watch what) {
  if (trapping_) return;
  const auto bit = static_cast<std::uint8_t>(what);
  for (const WatchRange& w : watches_) {
    if ((static_cast<std::uint8_t>(w.what) & bit) == 0 || addr < w.first || addr > w.last) continue;
    if (what == Watch::kReads) {
      w.device->memoryRead(addr, value);
    } else {
      w.device->memoryWrite(addr, value);
    }
  }
}

void BoardMachine::portWatched(std::uint8_t port, std::uint8_t value, Watch what) {
  const auto bit = static_cast<std::uint8_t>(what);
  for (const PortWatch& w : portWatches_) {
    if ((static_cast<std::uint8_t>(w.what) & bit) == 0 || port < w.first || port > w.last) continue;
    if (what == Watch::kReads) {
      w.device->portRead(port, value);
    } else {
      w.device->portWritten(port, value);
    }
  }
}

// Devices.

BoardMachine::Attached* BoardMachine::attached(const BoardDevice& device) {
  for (Attached& a : devices_) {
    if (a.device == &device) return &a;
  }
  return nullptr;
}

void BoardMachine::updateAttention() {
  std::uint8_t bits = (nmiRequest_ ? kNmiRequest : 0) | (stopRequest_ ? kStopRequest : 0) |
                      (journal_ ? kJournal : 0);
  for (const Attached& a : devices_) {
    if (a.hooked) bits |= kHooked;
    if (a.timed) bits |= kTimed;
    if (a.interruptRequest) bits |= kInterruptRequest;
  }
  setAttention(bits);
}

void BoardMachine::updateWatches() {
  std::uint8_t all = 0;
  if (watches_.empty()) {
    watchMap_.clear();
  } else {
    watchMap_.assign(0x10000, 0);
    for (const WatchRange& w : watches_) {
      const auto bits = static_cast<std::uint8_t>(w.what);
      all |= bits;
      for (std::uint32_t a = w.first; a <= w.last; ++a) watchMap_[a] |= bits;
    }
  }
  z80ex_set_memread_callback(
      cpu_, (all & static_cast<std::uint8_t>(Watch::kReads)) ? cbMemReadWatched : cbMemRead, this);
  const bool writes = (all & static_cast<std::uint8_t>(Watch::kWrites)) != 0;
  z80ex_set_memwrite_callback(cpu_,
                              journal_ ? cbMemWriteJournaled
                              : writes ? cbMemWriteWatched
                                       : cbMemWrite,
                              this);
  watched_ = !watchMap_.empty() || !portWatches_.empty();
}

void BoardMachine::setJournal(BoardJournal* journal) {
  journal_ = journal;
  updateAttention();
  updateWatches();
}

void BoardMachine::poke(std::uint16_t addr, std::uint8_t v) {
  if (journal_) journal_->memoryChanging(addr, mem_[addr], v);
  mem_[addr] = v;
}

void BoardMachine::journalStep(std::uint64_t spent, bool interrupt, std::uint8_t firstOp) {
  const auto t = static_cast<std::uint8_t>(std::min<std::uint64_t>(spent - journalMark_, 0xFF));
  journalMark_ = spent;
  journal_->boundary(journalCpu(interrupt, firstOp), true, t, interrupt);
}

namespace {
// What an instruction can change, by its first byte, for the journal's re-reading of the CPU.
namespace changes {
constexpr std::uint8_t kAf = 1, kBc = 2, kDe = 4, kHl = 8, kSp = 16;
// The main registers, SP and R read again as they are (CB's two opcode fetches, HALT's).
constexpr std::uint8_t kMain = 32;
// Everything read again: what changes the alternate or index registers, I, IM or the
// interrupt flip-flops.
constexpr std::uint8_t kAll = 64;

// The register pair an 8-bit register of the opcode's r field lives in; (HL) is memory.
constexpr std::uint8_t ofRegister(int r) {
  constexpr std::uint8_t pairs[8] = {kBc, kBc, kDe, kDe, kHl, kHl, 0, kAf};
  return pairs[r];
}

// The register pairs and SP an instruction without a prefix can write, besides PC and R (one
// opcode fetch: R's low bits go up by one). The opcode's fields: x = bits 7-6, y = 5-3, z = 2-0.
constexpr std::array<std::uint8_t, 256> make() {
  std::array<std::uint8_t, 256> t{};
  constexpr std::uint8_t pairs[4] = {kBc, kDe, kHl, kSp};
  constexpr std::uint8_t stackPairs[4] = {kBc, kDe, kHl, kAf};
  for (int op = 0; op < 256; ++op) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    std::uint8_t c = 0;
    if (x == 0) {
      switch (z) {
        case 0:  // NOP, EX AF,AF', DJNZ, JR
          c = y == 1 ? kAll : y == 2 ? kBc : 0;
          break;
        case 1:  // LD rp,nn / ADD HL,rp
          c = q == 0 ? pairs[p] : static_cast<std::uint8_t>(kHl | kAf);
          break;
        case 2:  // the loads through (BC), (DE), (nn): only the loads into A and HL
          c = q == 0 ? 0 : p == 2 ? kHl : kAf;
          break;
        case 3:  // INC rp / DEC rp
          c = pairs[p];
          break;
        case 4:  // INC r / DEC r
        case 5:
          c = static_cast<std::uint8_t>(ofRegister(y) | kAf);
          break;
        case 6:  // LD r,n
          c = ofRegister(y);
          break;
        default:  // the rotations of A, DAA, CPL, SCF, CCF
          c = kAf;
          break;
      }
    } else if (x == 1) {
      c = op == kHalt ? kMain : ofRegister(y);  // LD r,r'
    } else if (x == 2) {
      c = kAf;  // arithmetic and logic on A
    } else {
      switch (z) {
        case 0:  // RET cc
        case 4:  // CALL cc
        case 7:  // RST
          c = kSp;
          break;
        case 1:  // POP rp, RET, EXX, JP (HL), LD SP,HL
          c = q == 0   ? static_cast<std::uint8_t>(stackPairs[p] | kSp)
              : p == 0 ? kSp
              : p == 1 ? kAll
              : p == 2 ? 0
                       : kSp;
          break;
        case 2:  // JP cc
          c = 0;
          break;
        case 3: {  // JP, CB, OUT (n),A, IN A,(n), EX (SP),HL, EX DE,HL, DI, EI
          constexpr std::uint8_t byY[8] = {0, kMain, 0, kAf, kHl, kDe | kHl, kAll, kAll};
          c = byY[y];
          break;
        }
        case 5:  // PUSH rp, CALL, and the DD, ED and FD prefixes
          c = q == 0 || p == 0 ? kSp : kAll;
          break;
        default:  // arithmetic and logic on A with n
          c = kAf;
          break;
      }
    }
    t[static_cast<std::size_t>(op)] = c;
  }
  return t;
}
constexpr auto kByOpcode = make();
}  // namespace changes
}  // namespace

// Reading the whole CPU after every step is most of what journaling costs, so only what the
// step can have changed is read again: PC, and what the first byte of an instruction without a
// prefix lets it write (changes::kByOpcode); R's low bits go up by one with its one opcode
// fetch. Anything else (a prefix, EX AF,AF', EXX, DI, EI, an interrupt) is read whole.
const CpuSnapshot& BoardMachine::journalCpu(bool interrupt, std::uint8_t firstOp) {
  const std::uint8_t c = interrupt ? changes::kAll : changes::kByOpcode[firstOp];
  if (c & changes::kAll) {
    journalCpu_ = snapshot();
    return journalCpu_;
  }
  RegisterBlock& r = journalCpu_.block;
  r.setPc(z80ex_get_reg(cpu_, regPC));
  if (c & changes::kMain) {
    r.setSp(static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regSP) - 2));
    r.setAf(z80ex_get_reg(cpu_, regAF));
    r.setBc(z80ex_get_reg(cpu_, regBC));
    r.setDe(z80ex_get_reg(cpu_, regDE));
    r.setHl(z80ex_get_reg(cpu_, regHL));
    r.setR(static_cast<std::uint8_t>((z80ex_get_reg(cpu_, regR) & 0x7F) | (r.r() & 0x80)));
    return journalCpu_;
  }
  r.setR(static_cast<std::uint8_t>(((r.r() + 1) & 0x7F) | (r.r() & 0x80)));
  if (c & changes::kAf) r.setAf(z80ex_get_reg(cpu_, regAF));
  if (c & changes::kBc) r.setBc(z80ex_get_reg(cpu_, regBC));
  if (c & changes::kDe) r.setDe(z80ex_get_reg(cpu_, regDE));
  if (c & changes::kHl) r.setHl(z80ex_get_reg(cpu_, regHL));
  if (c & changes::kSp) r.setSp(static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regSP) - 2));
  return journalCpu_;
}

void BoardMachine::attach(BoardDevice& device) {
  if (!attached(device)) devices_.push_back({.device = &device});
}

void BoardMachine::detach(BoardDevice& device) {
  std::erase_if(devices_, [&](const Attached& a) { return a.device == &device; });
  std::replace(portDevice_.begin(), portDevice_.end(), &device, static_cast<BoardDevice*>(nullptr));
  unwatchMemory(device);
  unwatchPorts(device);
  updateAttention();
}

void BoardMachine::claimPorts(BoardDevice& device, std::uint8_t first, unsigned count) {
  if (!attached(device)) return;
  for (unsigned i = 0; i < count && i < portDevice_.size(); ++i) {
    portDevice_[static_cast<std::uint8_t>(first + i)] = &device;
  }
}

void BoardMachine::watchMemory(BoardDevice& device, std::uint16_t first, std::uint16_t last,
                               Watch what) {
  if (!attached(device) || first > last) return;
  watches_.push_back({&device, first, last, what});
  updateWatches();
}

void BoardMachine::unwatchMemory(BoardDevice& device) {
  if (std::erase_if(watches_, [&](const WatchRange& w) { return w.device == &device; }) > 0) {
    updateWatches();
  }
}

void BoardMachine::updatePortWatches() {
  portWatchMap_.fill(0);
  for (const PortWatch& w : portWatches_) {
    for (unsigned p = w.first; p <= w.last; ++p)
      portWatchMap_[p] |= static_cast<std::uint8_t>(w.what);
  }
  watched_ = !watchMap_.empty() || !portWatches_.empty();
}

void BoardMachine::watchPorts(BoardDevice& device, std::uint8_t first, std::uint8_t last,
                              Watch what) {
  if (!attached(device) || first > last) return;
  portWatches_.push_back({&device, first, last, what});
  updatePortWatches();
}

void BoardMachine::unwatchPorts(BoardDevice& device) {
  if (std::erase_if(portWatches_, [&](const PortWatch& w) { return w.device == &device; }) > 0) {
    updatePortWatches();
  }
}

void BoardMachine::hookSteps(BoardDevice& device, bool on) {
  if (Attached* a = attached(device)) {
    a->hooked = on;
    updateAttention();
  }
}

void BoardMachine::keepTime(BoardDevice& device, bool on) {
  if (Attached* a = attached(device)) {
    a->timed = on;
    updateAttention();
  }
}

BoardMachine::Interrupt BoardMachine::lastInterrupt() const {
  const std::uint32_t v = lastInterrupt_.load(std::memory_order_relaxed);
  return {.kind = static_cast<Interrupt::Kind>(v >> 16), .handler = static_cast<std::uint16_t>(v)};
}

void BoardMachine::requestInterrupt(BoardDevice& device, std::uint8_t dataBus) {
  if (Attached* a = attached(device)) {
    a->interruptRequest = true;
    a->dataBus = dataBus;
    setAttention(attention_ | kInterruptRequest);
  }
}

void BoardMachine::withdrawInterrupt(BoardDevice& device) {
  if (Attached* a = attached(device)) {
    a->interruptRequest = false;
    updateAttention();
  }
}

void BoardMachine::requestNmi() {
  nmiRequest_ = true;
  setAttention(attention_ | kNmiRequest);
}

void BoardMachine::requestStop() {
  stopRequest_ = true;
  setAttention(attention_ | kStopRequest);
}

// Ports.

std::uint8_t BoardMachine::portIn(std::uint8_t port) {
  if (BoardDevice* d = portDevice_[port]) return d->portIn(port);
  if (port == kSerialStatus) return serialIn_.empty() ? 0x04 : 0x05;  // tx empty, rx ready
  if (port == kSerialData) {
    if (serialIn_.empty()) return 0x00;
    const std::uint8_t b = serialIn_.front();
    serialIn_.pop_front();
    return b;
  }
  return latch_[port];
}

void BoardMachine::portOut(std::uint8_t port, std::uint8_t value) {
  if (BoardDevice* d = portDevice_[port]) {
    d->portOut(port, value);
  } else if (port != kSerialData && port != kSerialStatus) {
    latch_[port] = value;
  }
  if (options_.onPortWrite) options_.onPortWrite(port, value);
}

std::uint16_t BoardMachine::memWord(std::uint16_t addr) const {
  return word(mem_[addr], mem_[static_cast<std::uint16_t>(addr + 1)]);
}

void BoardMachine::setMemWord(std::uint16_t addr, std::uint16_t v) {
  poke(addr, lo(v));
  poke(static_cast<std::uint16_t>(addr + 1), hi(v));
}

void BoardMachine::powerOn() {
  mem_.fill(0);
  latch_.fill(0xFF);
  monitorReset();
}

void BoardMachine::monitorReset() {
  std::copy(kMonitorImage.begin(), kMonitorImage.end(), mem_.begin());
  z80ex_reset(cpu_);
  // The monitor's register block after a reset: everything 0, a stack below the default SP.
  const std::uint16_t blk = options_.registerBlock;
  for (std::size_t i = 0; i < RegisterBlock::kSize; ++i) {
    mem_[static_cast<std::uint16_t>(blk + i)] = 0;
  }
  setMemWord(static_cast<std::uint16_t>(blk + RegisterBlock::kSp), kResetStackPointer);
  state_ = State::kIdle;
  for (Parser& p : parsers_) p = Parser{.lastAt = p.lastAt};
  if (journal_) journal_->reset();
}

void BoardMachine::loadCpu(std::uint16_t pc) {
  const std::uint16_t b = options_.registerBlock;
  auto w = [&](std::size_t off) { return memWord(static_cast<std::uint16_t>(b + off)); };
  auto byte = [&](std::size_t off) { return mem_[static_cast<std::uint16_t>(b + off)]; };
  // Going on from where the CPU stopped keeps what the register block does not hold: a HALT
  // still waiting and EI's one-instruction delay, so a step after EI or on a HALT does what the
  // same instruction does inside a run. A new PC (or a HALT the host has overwritten) starts
  // the CPU afresh, out of any HALT, with its interrupt mode and flip-flops kept.
  const bool resume = pc == z80ex_get_reg(cpu_, regPC) && z80ex_last_op_type(cpu_) == 0 &&
                      (!z80ex_doing_halt(cpu_) || mem_[pc] == kHalt);
  if (!resume) {
    const auto im = z80ex_get_reg(cpu_, regIM);
    const auto iff1 = z80ex_get_reg(cpu_, regIFF1);
    const auto iff2 = z80ex_get_reg(cpu_, regIFF2);
    z80ex_reset(cpu_);
    z80ex_set_reg(cpu_, regIM, im);
    z80ex_set_reg(cpu_, regIFF1, iff1);
    z80ex_set_reg(cpu_, regIFF2, iff2);
  }
  z80ex_set_reg(cpu_, regAF_, w(RegisterBlock::kAfAlt));
  z80ex_set_reg(cpu_, regBC_, w(RegisterBlock::kBcAlt));
  z80ex_set_reg(cpu_, regDE_, w(RegisterBlock::kDeAlt));
  z80ex_set_reg(cpu_, regHL_, w(RegisterBlock::kHlAlt));
  z80ex_set_reg(cpu_, regDE, w(RegisterBlock::kDe));
  z80ex_set_reg(cpu_, regHL, w(RegisterBlock::kHl));
  z80ex_set_reg(cpu_, regIX, w(RegisterBlock::kIx));
  z80ex_set_reg(cpu_, regIY, w(RegisterBlock::kIy));
  z80ex_set_reg(cpu_, regI, byte(RegisterBlock::kI));
  const std::uint8_t r = byte(RegisterBlock::kR);
  z80ex_set_reg(cpu_, regR, r);
  z80ex_set_reg(cpu_, regR7, r);
  z80ex_set_reg(cpu_, regAF, w(RegisterBlock::kAf));
  z80ex_set_reg(cpu_, regBC, w(RegisterBlock::kBc));
  // Resume as a RET would: the start PC sits at the block's SP.
  const std::uint16_t sp = w(RegisterBlock::kSp);
  setMemWord(sp, pc);
  z80ex_set_reg(cpu_, regSP, static_cast<std::uint16_t>(sp + 2));
  z80ex_set_reg(cpu_, regPC, pc);
  lastOpType_ = 0;
  prefixRun_ = 0;
  if (stopRequest_) {
    stopRequest_ = false;
    updateAttention();
  }
}

CpuSnapshot BoardMachine::snapshot() const {
  CpuSnapshot c;
  RegisterBlock& r = c.block;
  r.setPc(z80ex_get_reg(cpu_, regPC));
  r.setSp(static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regSP) - 2));
  r.setAfAlt(z80ex_get_reg(cpu_, regAF_));
  r.setBcAlt(z80ex_get_reg(cpu_, regBC_));
  r.setDeAlt(z80ex_get_reg(cpu_, regDE_));
  r.setHlAlt(z80ex_get_reg(cpu_, regHL_));
  r.setDe(z80ex_get_reg(cpu_, regDE));
  r.setHl(z80ex_get_reg(cpu_, regHL));
  r.setIx(z80ex_get_reg(cpu_, regIX));
  r.setIy(z80ex_get_reg(cpu_, regIY));
  r.setI(static_cast<std::uint8_t>(z80ex_get_reg(cpu_, regI)));
  r.setR(static_cast<std::uint8_t>((z80ex_get_reg(cpu_, regR) & 0x7F) |
                                   (z80ex_get_reg(cpu_, regR7) & 0x80)));
  r.setAf(z80ex_get_reg(cpu_, regAF));
  r.setBc(z80ex_get_reg(cpu_, regBC));
  c.im = static_cast<std::uint8_t>(z80ex_get_reg(cpu_, regIM));
  c.iff1 = z80ex_get_reg(cpu_, regIFF1) != 0;
  c.iff2 = z80ex_get_reg(cpu_, regIFF2) != 0;
  return c;
}

void BoardMachine::storeCpu(bool writeStack) {
  const CpuSnapshot c = snapshot();
  const std::uint16_t b = options_.registerBlock;
  if (writeStack) setMemWord(c.block.sp(), c.block.pc());
  for (std::size_t i = 0; i < RegisterBlock::kSize; ++i) {
    poke(static_cast<std::uint16_t>(b + i), c.block.bytes[i]);
  }
}

// The next step or run starts from the register block (loadCpu), so the block, the PC at its SP
// and what loadCpu keeps of the CPU are the whole of a stop. The writes are the monitor's, told
// to the journal like a stop's, so that a step further back takes them back too.
void BoardMachine::restore(const CpuSnapshot& c) {
  const std::uint16_t b = options_.registerBlock;
  for (std::size_t i = 0; i < RegisterBlock::kSize; ++i) {
    poke(static_cast<std::uint16_t>(b + i), c.block.bytes[i]);
  }
  setMemWord(c.block.sp(), c.block.pc());
  z80ex_set_reg(cpu_, regIM, c.im);
  z80ex_set_reg(cpu_, regIFF1, c.iff1 ? 1 : 0);
  z80ex_set_reg(cpu_, regIFF2, c.iff2 ? 1 : 0);
}

// The one CPU loop, under both run() and a step. It stops only between whole instructions, or
// between two index prefixes of a long chain. Its fast path is a bare CPU loop with the
// breakpoint test; devices cost something only through attention_, and only for what they asked.
BoardMachine::Outcome BoardMachine::cpuLoop(const Slice slice) {
  std::uint64_t spent = 0, count = 0;
  std::uint8_t type = lastOpType_;
  // Index prefixes in a row: the chain restarts when an instruction has ended since its last one.
  int prefixes = prefixRun_;
  std::uint64_t chainAt = 0;
  Stop stop = Stop::kTimeUp;
  // Past its T-states the pass still finishes the instruction it is in: a stop or reset after a
  // bare prefix would lose it. A memory full of index prefixes cannot hold it, as it may end
  // between two of them.
  const auto insideInstruction = [&] {
    return type != 0 && !(isIndexPrefix(type) && prefixes >= slice.prefixesBeforeCut &&
                          isIndexPrefix(mem_[z80ex_get_reg(cpu_, regPC)]));
  };
  if (journal_) {
    journalMark_ = 0;
    journalCpu_ = snapshot();
    journal_->boundary(journalCpu_, false, 0, false);
  }
  // An interrupt requested since the last pass comes before its first instruction.
  if (type == 0 && (attention_ & kRequests) && slice.tStates > 0) {
    const Outcome o = interruptStep(0);
    stop = o.stop;
    spent = o.tStates;
  }
  while (stop == Stop::kTimeUp && (spent < slice.tStates || insideInstruction())) {
    if (type == 0 && (attention_ & ~kJournal) == 0 && !watched_) {
      // The fast path: between whole instructions, with nothing to look at after them but the
      // journal, an opcode other than the special ones runs whole and leaves the CPU between
      // instructions again. A request made during a step ends it through fastEnd_
      // (setAttention). Watches need each instruction's PC, so they keep to the general path.
      Z80EX_CONTEXT* const cpu = cpu_;
      const std::uint8_t* const mem = mem_.data();
      fastEnd_ = slice.tStates;
      if (journal_) {
        while (spent < fastEnd_) {
          const std::uint8_t op = mem[z80ex_get_reg(cpu, regPC)];
          if (kSpecialOpcode[op]) break;
          spent += static_cast<std::uint64_t>(z80ex_step(cpu));
          ++count;
          journalStep(spent, false, op);
        }
      } else {
        while (spent < fastEnd_) {
          if (kSpecialOpcode[mem[z80ex_get_reg(cpu, regPC)]]) break;
          spent += static_cast<std::uint64_t>(z80ex_step(cpu));
          ++count;
        }
      }
      if ((attention_ & ~kJournal) != 0) {
        // The last step asked for something: what the general path does after an instruction,
        // the journal told already.
        const Outcome o = afterInstruction(false, spent, slice.tStates, false);
        spent += o.tStates;
        stop = o.stop;
        continue;
      }
      if (spent >= slice.tStates) break;
      // A special opcode: the general path below takes it.
    }
    const std::uint16_t pc = z80ex_get_reg(cpu_, regPC);
    const std::uint8_t op = mem_[pc];
    if (type == 0) {
      instructionPc_ = pc;
      firstOp_ = op;
    }
    bool trap = false;
    if (op == monitor::kBreakpointOpcode) {
      trap = slice.breakpoints && (type == 0 || isIndexPrefix(type));
      trapping_ = trap;
    }
    const auto t = static_cast<std::uint64_t>(z80ex_step(cpu_));
    // A breakpoint's RST belongs to the monitor, not to the program: the count leaves it out,
    // so a run's T-states are the program's own, as on a board whose monitor takes over there.
    if (!trap) spent += t;
    type = z80ex_last_op_type(cpu_);
    if (type != 0) {
      if (isIndexPrefix(type)) {
        if (chainAt != count) prefixes = 0;
        chainAt = count;
        ++prefixes;
      }
      continue;
    }
    ++count;
    if (trap || attention_) {
      const Outcome o = afterInstruction(trap, spent, slice.tStates);
      spent += o.tStates;
      stop = o.stop;
      if (stop != Stop::kTimeUp) break;
    }
    if (op == kHalt && z80ex_doing_halt(cpu_) && !(attention_ & kTimed)) {
      stop = Stop::kHalted;
      break;
    }
  }
  lastOpType_ = type;
  prefixRun_ = isIndexPrefix(type) && chainAt == count ? prefixes : 0;
  instructions_.fetch_add(count, std::memory_order_relaxed);
  tStates_.fetch_add(spent, std::memory_order_relaxed);
  return {stop, spent};
}

// After a whole instruction that hit a breakpoint, or while devices want attention: the
// breakpoint's correction, the hooks, then an interrupt if one waits and the pass has time left.
// Answers what ends the pass and the T-states of an interrupt taken.
BoardMachine::Outcome BoardMachine::afterInstruction(bool trap, std::uint64_t spent,
                                                     std::uint64_t budget, bool journal) {
  if (trap) {
    trapping_ = false;
    // The breakpoint's RST pushed the address after it: take it off the stack again.
    const std::uint16_t sp = z80ex_get_reg(cpu_, regSP);
    z80ex_set_reg(cpu_, regPC, memWord(sp));
    z80ex_set_reg(cpu_, regSP, static_cast<std::uint16_t>(sp + 2));
  }
  if (journal && journal_ && !trap) journalStep(spent, false, firstOp_);
  const bool byDevice = deviceStop(spent, false);
  if (trap) return {Stop::kBreakpoint, 0};
  if (byDevice) return {Stop::kDevice, 0};
  if ((attention_ & kRequests) && spent < budget) return interruptStep(spent);
  return {Stop::kTimeUp, 0};
}

// Takes a waiting interrupt if the CPU accepts it now, NMI before INT and among INT requests the
// first attached device's: its T-states, and kDevice when a hooked device then asks to stop.
BoardMachine::Outcome BoardMachine::interruptStep(std::uint64_t spent) {
  int t = 0;
  auto kind = Interrupt::Kind::kNmi;
  takingInterrupt_ = true;        // the PC it pushes is the interrupt's write
  BoardDevice* source = nullptr;  // whose request is taken; none for NMI
  if (nmiRequest_) {
    t = z80ex_nmi(cpu_);
    if (t > 0) nmiRequest_ = false;
  } else {
    for (Attached& a : devices_) {
      if (!a.interruptRequest) continue;
      dataBus_ = a.dataBus;
      kind = static_cast<Interrupt::Kind>(static_cast<int>(Interrupt::Kind::kIm0) +
                                          z80ex_get_reg(cpu_, regIM));
      t = z80ex_int(cpu_);
      if (t > 0) a.interruptRequest = false;
      source = a.device;
      break;
    }
  }
  takingInterrupt_ = false;
  if (t <= 0) return {Stop::kTimeUp, 0};
  updateAttention();
  lastInterrupt_.store(static_cast<std::uint32_t>(kind) << 16 | z80ex_get_reg(cpu_, regPC),
                       std::memory_order_relaxed);
  interrupts_.fetch_add(1, std::memory_order_relaxed);
  const auto taken = static_cast<std::uint64_t>(t);
  if (journal_) {
    journal_->interruptTaken(source, dataBus_);
    journalStep(spent + taken, true);
  }
  return {deviceStop(spent + taken, true) ? Stop::kDevice : Stop::kTimeUp, taken};
}

// After a step: the hooks, then whether they or anything during the step asked for a stop.
bool BoardMachine::deviceStop(std::uint64_t spent, bool interrupt) {
  const bool hooks = (attention_ & kHooked) && afterStep(spent, interrupt);
  if (!stopRequest_) return hooks;
  stopRequest_ = false;
  updateAttention();
  return true;
}

bool BoardMachine::wakePending() const {
  return nmiRequest_ || ((attention_ & kInterruptRequest) && z80ex_int_possible(cpu_));
}

bool BoardMachine::afterStep(std::uint64_t spent, bool interrupt) {
  const CpuStep step{.pc = z80ex_get_reg(cpu_, regPC),
                     .tStates = tStates_.load(std::memory_order_relaxed) + spent,
                     .interrupt = interrupt};
  bool stop = false;
  for (Attached& a : devices_) {
    if (a.hooked && a.device->afterStep(step)) stop = true;
  }
  return stop;
}

// A step is a pass of one T-state: one instruction or the taking of an interrupt, a chain of
// index prefixes cut only after kMaxPrefixesPerStep. Breakpoints do not trap: the step runs the
// instruction under them.
void BoardMachine::stepInstruction() {
  loadCpu(memWord(static_cast<std::uint16_t>(options_.registerBlock + RegisterBlock::kPc)));
  cpuLoop({.tStates = 1, .prefixesBeforeCut = kMaxPrefixesPerStep, .breakpoints = false});
  storeCpu(true);
}

void BoardMachine::startProgram(State s, std::uint16_t pc) {
  loadCpu(pc);
  state_ = s;
}

void BoardMachine::stopProgram() {
  storeCpu(true);
  state_ = State::kIdle;
}

void BoardMachine::reply(int channel, std::uint8_t b) {
  sink_(channel, std::span<const std::uint8_t>(&b, 1));
}

bool BoardMachine::collectArgument(Parser& p, std::uint8_t b) {
  p.args[static_cast<std::size_t>(p.have++)] = b;
  if (p.have < p.need) return false;
  p.step = Parser::Step::kCommand;
  return true;
}

void BoardMachine::storeData(Parser& p, std::uint8_t b) {
  mem_[p.addr++] = b;
  if (--p.remaining == 0) p.step = Parser::Step::kCommand;
}

// The memory operation a channel's command byte asks for; the two channels use their own codes.
std::optional<BoardMachine::MemOp> BoardMachine::memOpOf(int channel, std::uint8_t command) {
  struct Code {
    std::uint8_t runControl, memoryAccess;
    MemOp op;
  };
  static constexpr Code kCodes[] = {
      {monitor::kMemReadByte, monitor::kReadByte, MemOp::kReadByte},
      {monitor::kMemWriteByte, monitor::kWriteByte, MemOp::kWriteByte},
      {monitor::kMemWriteBlock, monitor::kWriteBlock, MemOp::kWriteBlock},
      {monitor::kMemReadBlock, monitor::kReadBlock, MemOp::kReadBlock},
  };
  for (const Code& c : kCodes) {
    if (command == (channel == kRunControl ? c.runControl : c.memoryAccess)) return c.op;
  }
  return std::nullopt;
}

// The memory frames of both channels: address low and high, then a byte or a 16-bit count.
void BoardMachine::serveMemory(Parser& p, int channel, MemOp op) {
  const std::uint16_t addr = word(p.args[0], p.args[1]);
  const std::uint32_t n = word(p.args[2], p.args[3]);
  switch (op) {
    case MemOp::kReadByte:
      reply(channel, mem_[addr]);
      break;
    case MemOp::kWriteByte:
      mem_[addr] = p.args[2];
      break;
    case MemOp::kWriteBlock:
      p.addr = addr;
      p.remaining = n;
      if (n > 0) p.step = Parser::Step::kData;
      break;
    case MemOp::kReadBlock: {
      std::vector<std::uint8_t> block(n);
      for (std::uint32_t i = 0; i < n; ++i) block[i] = mem_[(addr + i) & 0xFFFF];
      sink_(channel, block);
      break;
    }
  }
}

void BoardMachine::input(int channel, std::uint8_t b, std::uint64_t atMs) {
  const int ch = channel == kRunControl ? kRunControl : kMemoryAccess;
  Parser& p = parsers_[ch];
  if (p.step != Parser::Step::kCommand && atMs > p.lastAt + kFramePauseMs) {
    p = Parser{};  // the rest of the frame never came
    if (options_.onFrameAbandoned) options_.onFrameAbandoned(ch);
  }
  p.lastAt = atMs;
  if (ch == kRunControl) {
    feedRunControl(b);
  } else {
    feedMemoryAccess(b);
  }
}

void BoardMachine::feedRunControl(std::uint8_t b) {
  Parser& p = parsers_[kRunControl];
  const bool running = state_ != State::kIdle;
  switch (p.step) {
    case Parser::Step::kAfterReset:
      p.step = Parser::Step::kCommand;
      if (b == monitor::kStep) {
        monitorReset();
        reply(kRunControl, monitor::kAck);
        return;
      }
      break;  // not a reset request: the byte is a command of its own
    case Parser::Step::kSub:
      p.command = b;
      if (b > monitor::kMemReadBlock) {
        p.step = Parser::Step::kCommand;
        return;
      }
      p.need = (b == monitor::kMemReadByte) ? 2 : (b == monitor::kMemWriteByte) ? 3 : 4;
      p.have = 0;
      p.step = Parser::Step::kArgs;
      return;
    case Parser::Step::kArgs:
      if (!collectArgument(p, b)) return;
      if (auto op = memOpOf(kRunControl, p.command)) serveMemory(p, kRunControl, *op);
      return;
    case Parser::Step::kData:
      storeData(p, b);
      return;
    case Parser::Step::kCommand:
      break;
  }

  switch (b) {
    case monitor::kAttention:
      if (running) stopProgram();
      break;
    case monitor::kResetPrefix:
      p.step = Parser::Step::kAfterReset;
      break;
    case monitor::kStep:
      if (running) {
        stopProgram();
      } else {
        stepInstruction();
      }
      reply(kRunControl, monitor::kAck);
      break;
    case monitor::kRealTime:
      if (!running) startProgram(State::kRealTime, memWord(options_.realTimeStart));
      break;
    case monitor::kCapture:
      if (state_ == State::kRealTime) storeCpu(false);
      break;
    case monitor::kGoBreakpoints:
    case monitor::kGoFree:
      if (!running) {
        startProgram(State::kGo, memWord(static_cast<std::uint16_t>(options_.registerBlock +
                                                                    RegisterBlock::kPc)));
      }
      break;
    case monitor::kMemoryFrame:
      p.step = Parser::Step::kSub;
      break;
    default:
      break;  // unknown bytes are ignored
  }
}

void BoardMachine::mailboxService() {
  const std::uint8_t cmd = mem_[monitor::kMailboxCommand];
  if (cmd != monitor::kMailboxReadPorts && cmd != monitor::kMailboxWritePorts) return;
  const std::uint8_t first = mem_[monitor::kMailboxFirstPort];
  const std::uint8_t n = mem_[monitor::kMailboxPortCount];
  if (options_.onMailbox) options_.onMailbox(cmd == monitor::kMailboxReadPorts, first, n);
  for (std::uint16_t i = 0; i < n; ++i) {
    const auto port = static_cast<std::uint8_t>(first + i);
    const auto at = static_cast<std::uint16_t>(monitor::kMailboxData + i);
    if (cmd == monitor::kMailboxReadPorts) {
      mem_[at] = portIn(port);
    } else {
      portOut(port, mem_[at]);
    }
  }
  mem_[monitor::kMailboxCommand] = 0;
}

void BoardMachine::feedMemoryAccess(std::uint8_t b) {
  Parser& p = parsers_[kMemoryAccess];
  switch (p.step) {
    case Parser::Step::kArgs:
      if (!collectArgument(p, b)) return;
      switch (p.command) {
        case monitor::kControlLines: {
          const bool rising = !(controlBits_ & 1) && (p.args[0] & 1);
          controlBits_ = p.args[0];
          if (rising) mailboxService();
          break;
        }
        default:
          if (auto op = memOpOf(kMemoryAccess, p.command)) serveMemory(p, kMemoryAccess, *op);
          break;
      }
      return;
    case Parser::Step::kData:
      storeData(p, b);
      return;
    default:
      break;
  }
  p.command = b;
  p.have = 0;
  switch (b) {
    case monitor::kControlLines:
      p.need = 1;
      break;
    case monitor::kWriteByte:
      p.need = 3;
      break;
    case monitor::kReadByte:
      p.need = 2;
      break;
    case monitor::kWriteBlock:
    case monitor::kReadBlock:
      p.need = 4;
      break;
    default:
      return;  // unknown bytes are ignored
  }
  p.step = Parser::Step::kArgs;
}

bool BoardMachine::running() const {
  return state_ != State::kIdle &&
         (!z80ex_doing_halt(cpu_) || (attention_ & kTimed) || wakePending());
}

std::uint64_t BoardMachine::run(std::uint64_t tStates) {
  if (!running()) return 0;  // a halted CPU waits for the host or an interrupt
  const Outcome o = cpuLoop({.tStates = tStates, .prefixesBeforeCut = 1, .breakpoints = true});
  if (o.stop == Stop::kBreakpoint || o.stop == Stop::kDevice) {
    stopProgram();
    reply(kRunControl, monitor::kAck);
  }
  return o.tStates;
}

}  // namespace kavri
