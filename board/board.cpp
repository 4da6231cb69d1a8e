#include "board/board.h"

#include <optional>

#include <z80ex/z80ex.h>

#include <algorithm>

namespace kavri {
namespace {

// The monitor's first 40h bytes: DI (the identification byte), then a HALT loop that a program
// jumping to 0000h ends in, and a RET at every restart vector.
constexpr std::array<std::uint8_t, 0x40> makeMonitorImage() {
  std::array<std::uint8_t, 0x40> img{};
  img[0] = monitor::kIdByte;  // DI
  img[1] = 0x76;              // HALT
  img[2] = 0x18;              // JR 0001h
  img[3] = 0xFD;
  for (std::size_t v = 0x08; v < img.size(); v += 8) img[v] = 0xC9;  // RET
  return img;
}
constexpr auto kMonitorImage = makeMonitorImage();

// T-states a pace-0 slice runs before the board looks at its channels again.
constexpr std::uint64_t kFreeSlice = 100000;
// A pace that falls further behind than this starts afresh instead of catching up in a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(50);

constexpr std::uint8_t kSerialData = 0x04;
constexpr std::uint8_t kSerialStatus = 0x05;

}  // namespace

// Host ends of the channels.

void Board::Channel::send(std::uint8_t b) {
  {
    std::lock_guard lk(board_.mu_);
    board_.in_.emplace_back(index_, b);
  }
  board_.boardCv_.notify_one();
}

bool Board::Channel::byteWaiting() {
  std::lock_guard lk(board_.mu_);
  return !board_.out_[index_].empty();
}

std::uint8_t Board::Channel::receive() {
  std::lock_guard lk(board_.mu_);
  auto& q = board_.out_[index_];
  if (q.empty()) return 0;
  std::uint8_t b = q.front();
  q.pop_front();
  return b;
}

std::size_t Board::Channel::receiveSome(std::span<std::uint8_t> dest) {
  std::lock_guard lk(board_.mu_);
  auto& q = board_.out_[index_];
  const std::size_t n = std::min(dest.size(), q.size());
  std::copy_n(q.begin(), n, dest.begin());
  q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

bool Board::Channel::waitByte(std::uint32_t ms) {
  std::unique_lock lk(board_.mu_);
  auto& q = board_.out_[index_];
  return board_.hostCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !q.empty(); });
}

// Board.

Board::Board(BoardOptions options) : options_(std::move(options)) {
  cpu_ = z80ex_create(cbMemRead, this, cbMemWrite, this, cbPortRead, this, cbPortWrite, this,
                      cbIntRead, this);
  powerOn();
  thread_ = std::thread([this] { threadMain(); });
}

Board::~Board() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  boardCv_.notify_one();
  thread_.join();
  z80ex_destroy(cpu_);
}

void Board::serialInput(std::span<const std::uint8_t> bytes) {
  std::lock_guard lk(serialMu_);
  serialIn_.insert(serialIn_.end(), bytes.begin(), bytes.end());
}

Board::State Board::state() {
  std::lock_guard lk(mu_);
  return state_;
}

bool Board::waitInputHandled(std::chrono::milliseconds limit) {
  // The board thread holds the lock while it takes and handles its input, so an empty queue seen
  // under the lock means every byte is handled.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lk(mu_);
      if (in_.empty()) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

std::uint8_t Board::cbMemRead(_z80_cpu_context*, std::uint16_t addr, int, void* self) {
  return static_cast<Board*>(self)->mem_[addr];
}
void Board::cbMemWrite(_z80_cpu_context*, std::uint16_t addr, std::uint8_t v, void* self) {
  static_cast<Board*>(self)->mem_[addr] = v;
}
std::uint8_t Board::cbPortRead(_z80_cpu_context*, std::uint16_t port, void* self) {
  return static_cast<Board*>(self)->portIn(static_cast<std::uint8_t>(port & 0xFF));
}
void Board::cbPortWrite(_z80_cpu_context*, std::uint16_t port, std::uint8_t v, void* self) {
  static_cast<Board*>(self)->portOut(static_cast<std::uint8_t>(port & 0xFF), v);
}
std::uint8_t Board::cbIntRead(_z80_cpu_context*, void*) {
  return 0xFF;
}

std::uint8_t Board::portIn(std::uint8_t port) {
  if (port == kSerialData || port == kSerialStatus) {
    std::lock_guard lk(serialMu_);
    if (port == kSerialStatus) return serialIn_.empty() ? 0x04 : 0x05;  // tx empty, rx ready
    if (serialIn_.empty()) return 0x00;
    std::uint8_t b = serialIn_.front();
    serialIn_.pop_front();
    return b;
  }
  return latch_[port];
}

void Board::portOut(std::uint8_t port, std::uint8_t value) {
  if (port != kSerialData && port != kSerialStatus) latch_[port] = value;
  if (options_.onPortWrite) options_.onPortWrite(port, value);
}

std::uint16_t Board::memWord(std::uint16_t addr) const {
  return static_cast<std::uint16_t>(mem_[addr] | (mem_[static_cast<std::uint16_t>(addr + 1)] << 8));
}

void Board::setMemWord(std::uint16_t addr, std::uint16_t v) {
  mem_[addr] = static_cast<std::uint8_t>(v & 0xFF);
  mem_[static_cast<std::uint16_t>(addr + 1)] = static_cast<std::uint8_t>(v >> 8);
}

void Board::powerOn() {
  mem_.fill(0);
  latch_.fill(0xFF);
  monitorReset();
}

void Board::monitorReset() {
  std::copy(kMonitorImage.begin(), kMonitorImage.end(), mem_.begin());
  z80ex_reset(cpu_);
  // The monitor's register block after a reset: everything 0, a stack below the default SP.
  const std::uint16_t blk = options_.registerBlock;
  for (std::uint16_t i = 0; i < 26; ++i) mem_[static_cast<std::uint16_t>(blk + i)] = 0;
  setMemWord(static_cast<std::uint16_t>(blk + 2), kResetStackPointer);
  state_ = State::kIdle;
  run_ = Parser{};
  memp_ = Parser{};
}

// Block offsets as the host's register block lays them out.
void Board::loadCpu(std::uint16_t pc) {
  const std::uint16_t b = options_.registerBlock;
  auto w = [&](int off) { return memWord(static_cast<std::uint16_t>(b + off)); };
  const auto im = z80ex_get_reg(cpu_, regIM);
  const auto iff1 = z80ex_get_reg(cpu_, regIFF1);
  const auto iff2 = z80ex_get_reg(cpu_, regIFF2);
  z80ex_reset(cpu_);  // leaves any HALT
  z80ex_set_reg(cpu_, regIM, im);
  z80ex_set_reg(cpu_, regIFF1, iff1);
  z80ex_set_reg(cpu_, regIFF2, iff2);
  z80ex_set_reg(cpu_, regAF_, w(4));
  z80ex_set_reg(cpu_, regBC_, w(6));
  z80ex_set_reg(cpu_, regDE_, w(8));
  z80ex_set_reg(cpu_, regHL_, w(10));
  z80ex_set_reg(cpu_, regDE, w(12));
  z80ex_set_reg(cpu_, regHL, w(14));
  z80ex_set_reg(cpu_, regIX, w(16));
  z80ex_set_reg(cpu_, regIY, w(18));
  z80ex_set_reg(cpu_, regI, mem_[static_cast<std::uint16_t>(b + 20)]);
  const std::uint8_t r = mem_[static_cast<std::uint16_t>(b + 21)];
  z80ex_set_reg(cpu_, regR, r);
  z80ex_set_reg(cpu_, regR7, r);
  z80ex_set_reg(cpu_, regAF, w(22));
  z80ex_set_reg(cpu_, regBC, w(24));
  // Resume as a RET would: the start PC sits at the block's SP.
  const std::uint16_t sp = w(2);
  setMemWord(sp, pc);
  z80ex_set_reg(cpu_, regSP, static_cast<std::uint16_t>(sp + 2));
  z80ex_set_reg(cpu_, regPC, pc);
  atBoundary_ = true;
}

void Board::storeCpu(bool writeStack) {
  const std::uint16_t b = options_.registerBlock;
  auto put = [&](int off, std::uint16_t v) { setMemWord(static_cast<std::uint16_t>(b + off), v); };
  const std::uint16_t pc = z80ex_get_reg(cpu_, regPC);
  const auto sp = static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regSP) - 2);
  if (writeStack) setMemWord(sp, pc);
  put(0, pc);
  put(2, sp);
  put(4, z80ex_get_reg(cpu_, regAF_));
  put(6, z80ex_get_reg(cpu_, regBC_));
  put(8, z80ex_get_reg(cpu_, regDE_));
  put(10, z80ex_get_reg(cpu_, regHL_));
  put(12, z80ex_get_reg(cpu_, regDE));
  put(14, z80ex_get_reg(cpu_, regHL));
  put(16, z80ex_get_reg(cpu_, regIX));
  put(18, z80ex_get_reg(cpu_, regIY));
  mem_[static_cast<std::uint16_t>(b + 20)] = static_cast<std::uint8_t>(z80ex_get_reg(cpu_, regI));
  mem_[static_cast<std::uint16_t>(b + 21)] = static_cast<std::uint8_t>(
      (z80ex_get_reg(cpu_, regR) & 0x7F) | (z80ex_get_reg(cpu_, regR7) & 0x80));
  put(22, z80ex_get_reg(cpu_, regAF));
  put(24, z80ex_get_reg(cpu_, regBC));
}

void Board::stepInstruction() {
  loadCpu(memWord(options_.registerBlock));
  std::uint64_t t = 0;
  do {
    t += static_cast<std::uint64_t>(z80ex_step(cpu_));
  } while (z80ex_last_op_type(cpu_) != 0);
  instructions_.fetch_add(1, std::memory_order_relaxed);
  tStates_.fetch_add(t, std::memory_order_relaxed);
  storeCpu(true);
}

void Board::startProgram(State s, std::uint16_t pc) {
  loadCpu(pc);
  state_ = s;
}

void Board::stopProgram() {
  storeCpu(true);
  state_ = State::kIdle;
}

void Board::reply(int channel, std::uint8_t b) {
  out_[channel].push_back(b);
  hostCv_.notify_all();
}

bool Board::collectArgument(Parser& p, std::uint8_t b) {
  p.args[static_cast<std::size_t>(p.have++)] = b;
  if (p.have < p.need) return false;
  p.step = Parser::Step::kCommand;
  return true;
}

void Board::storeData(Parser& p, std::uint8_t b) {
  mem_[p.addr++] = b;
  if (--p.remaining == 0) p.step = Parser::Step::kCommand;
}

// The memory operation a channel's command byte asks for; the two channels use their own codes.
std::optional<Board::MemOp> Board::memOpOf(int channel, std::uint8_t command) {
  if (channel == kRun) {
    switch (command) {
      case monitor::kMemReadByte:
        return MemOp::kReadByte;
      case monitor::kMemWriteByte:
        return MemOp::kWriteByte;
      case monitor::kMemWriteBlock:
        return MemOp::kWriteBlock;
      case monitor::kMemReadBlock:
        return MemOp::kReadBlock;
      default:
        return std::nullopt;
    }
  }
  switch (command) {
    case monitor::kReadByte:
      return MemOp::kReadByte;
    case monitor::kWriteByte:
      return MemOp::kWriteByte;
    case monitor::kWriteBlock:
      return MemOp::kWriteBlock;
    case monitor::kReadBlock:
      return MemOp::kReadBlock;
    default:
      return std::nullopt;
  }
}

// The memory frames of both channels: address low and high, then a byte or a 16-bit count.
void Board::serveMemory(Parser& p, int channel, MemOp op) {
  const auto addr = static_cast<std::uint16_t>(p.args[0] | (p.args[1] << 8));
  const auto n = static_cast<std::uint32_t>(p.args[2] | (p.args[3] << 8));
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
    case MemOp::kReadBlock:
      for (std::uint32_t i = 0; i < n; ++i) out_[channel].push_back(mem_[(addr + i) & 0xFFFF]);
      hostCv_.notify_all();
      break;
  }
}

void Board::feedRunControl(std::uint8_t b) {
  Parser& p = run_;
  const bool running = state_ != State::kIdle;
  switch (p.step) {
    case Parser::Step::kAfterReset:
      p.step = Parser::Step::kCommand;
      if (b == monitor::kStep) {
        monitorReset();
        reply(kRun, monitor::kAck);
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
      if (auto op = memOpOf(kRun, p.command)) serveMemory(p, kRun, *op);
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
      reply(kRun, monitor::kAck);
      break;
    case monitor::kRealTime:
      if (!running) startProgram(State::kRealTime, memWord(options_.realTimeStart));
      break;
    case monitor::kCapture:
      if (state_ == State::kRealTime) storeCpu(false);
      break;
    case monitor::kGoBreakpoints:
    case monitor::kGoFree:
      if (!running) startProgram(State::kGo, memWord(options_.registerBlock));
      break;
    case monitor::kMemoryFrame:
      p.step = Parser::Step::kSub;
      break;
    default:
      break;  // unknown bytes are ignored
  }
}

void Board::mailboxService() {
  const std::uint8_t cmd = mem_[monitor::kMailboxCommand];
  if (cmd != monitor::kMailboxReadPorts && cmd != monitor::kMailboxWritePorts) return;
  const std::uint8_t first = mem_[monitor::kMailboxFirstPort];
  const std::uint8_t n = mem_[monitor::kMailboxPortCount];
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

void Board::feedMemoryAccess(std::uint8_t b) {
  Parser& p = memp_;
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
          if (auto op = memOpOf(kMem, p.command)) serveMemory(p, kMem, *op);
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

void Board::processInput() {
  // One queue for both channels keeps the host's order between them; each channel has its own
  // frame state, so memory access is served while a run-control frame is incomplete.
  while (!in_.empty()) {
    const auto [channel, b] = in_.front();
    in_.pop_front();
    if (channel == kMem) {
      feedMemoryAccess(b);
    } else {
      feedRunControl(b);
    }
  }
}

void Board::runSlice(std::uint64_t budget, bool& breakpoint) {
  std::uint64_t spent = 0, count = 0;
  if (z80ex_doing_halt(cpu_)) return;  // nothing can wake it but the host
  while (spent < budget) {
    const std::uint16_t pc = z80ex_get_reg(cpu_, regPC);
    const std::uint8_t op = mem_[pc];
    const bool trap = atBoundary_ && op == monitor::kBreakpointOpcode;
    spent += static_cast<std::uint64_t>(z80ex_step(cpu_));
    const std::uint8_t type = z80ex_last_op_type(cpu_);
    atBoundary_ = type == 0 || type == 0xDD || type == 0xFD;
    if (type == 0) ++count;
    if (trap) {
      // The breakpoint's RST pushed the address after it: take it off the stack again.
      const std::uint16_t sp = z80ex_get_reg(cpu_, regSP);
      z80ex_set_reg(cpu_, regPC, memWord(sp));
      z80ex_set_reg(cpu_, regSP, static_cast<std::uint16_t>(sp + 2));
      breakpoint = true;
      break;
    }
    if (op == 0x76 && z80ex_doing_halt(cpu_)) break;  // HALT
  }
  instructions_.fetch_add(count, std::memory_order_relaxed);
  tStates_.fetch_add(spent, std::memory_order_relaxed);
}

void Board::threadMain() {
  using clock = std::chrono::steady_clock;
  const bool paced = options_.clockMhz > 0;
  const double tPerMs = options_.clockMhz * 1000.0;
  const auto budget =
      paced ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(tPerMs)) : kFreeSlice;
  auto hasInput = [&] { return quit_ || !in_.empty(); };

  std::unique_lock lk(mu_);
  clock::time_point paceStart{};
  std::uint64_t paceT = 0;
  bool fresh = true;
  while (!quit_) {
    processInput();
    if (state_ == State::kIdle || z80ex_doing_halt(cpu_)) {
      boardCv_.wait(lk, hasInput);
      fresh = true;
      continue;
    }
    if (fresh) {
      paceStart = clock::now();
      paceT = 0;
      fresh = false;
    }
    lk.unlock();
    bool breakpoint = false;
    const std::uint64_t before = tStates_.load(std::memory_order_relaxed);
    runSlice(budget, breakpoint);
    paceT += tStates_.load(std::memory_order_relaxed) - before;
    lk.lock();
    if (breakpoint && state_ != State::kIdle) {
      stopProgram();
      reply(kRun, monitor::kAck);
      continue;
    }
    if (paced) {
      const auto due = paceStart + std::chrono::duration_cast<clock::duration>(
                                       std::chrono::duration<double, std::milli>(paceT / tPerMs));
      if (clock::now() - due > kMaxLag) {
        fresh = true;
      } else {
        boardCv_.wait_until(lk, due, hasInput);
      }
    }
  }
}

}  // namespace kavri
