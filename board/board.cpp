#include "board/board.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "board/pacer.h"

namespace kavri {
namespace {

using Steady = std::chrono::steady_clock;

// T-states a pace-0 slice runs before the board looks at its channels again.
constexpr std::uint64_t kFreeSlice = 100000;
std::uint64_t steadyMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
          .count());
}

std::uint64_t steadyNs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
          .count());
}

Steady::time_point timePoint(std::uint64_t ns) {
  return Steady::time_point(
      std::chrono::duration_cast<Steady::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace

// Host ends of the channels.

void Board::Channel::send(std::uint8_t b) {
  {
    std::lock_guard lk(board_.mu_);
    board_.in_.push_back({index_, b, steadyMs()});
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
  board_.taken(index_);
  return b;
}

std::size_t Board::Channel::receiveSome(std::span<std::uint8_t> dest) {
  std::lock_guard lk(board_.mu_);
  auto& q = board_.out_[index_];
  const std::size_t n = std::min(dest.size(), q.size());
  std::copy_n(q.begin(), n, dest.begin());
  q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(n));
  if (n > 0) board_.taken(index_);
  return n;
}

bool Board::Channel::waitByte(std::uint32_t ms) {
  std::unique_lock lk(board_.mu_);
  auto& q = board_.out_[index_];
  return board_.hostCv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !q.empty(); });
}

// Board.

bool Board::waitIdle(std::uint32_t ms) {
  const auto until = Steady::now() + std::chrono::milliseconds(ms);
  // First every byte sent so far reaches the machine: before that it may be idle only because
  // the run they ask for has not started.
  call([](BoardMachine&) {});
  while (state() != State::kIdle) {
    if (Steady::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Board::Board(BoardOptions options, const std::function<void(BoardMachine&)>& attachDevices)
    : clockMhz_(options.clockMhz),
      machine_(std::move(options), [this](int channel, std::span<const std::uint8_t> bytes) {
        publish(channel, bytes);
      }) {
  if (attachDevices) attachDevices(machine_);
  // Without a descriptor a channel is still waited on with waitByte().
  for (int& fd : readable_) fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { threadMain(); });
}

Board::~Board() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  boardCv_.notify_one();
  thread_.join();
  for (const int fd : readable_) {
    if (fd >= 0) ::close(fd);
  }
}

void Board::queueReply(int channel, std::span<const std::uint8_t> bytes) {
  auto& q = out_[static_cast<std::size_t>(channel)];
  const bool wasEmpty = q.empty();
  q.insert(q.end(), bytes.begin(), bytes.end());
  const int fd = readable_[static_cast<std::size_t>(channel)];
  if (wasEmpty && !q.empty() && fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(fd, &one, sizeof one);
  }
}

void Board::taken(int channel) {
  const int fd = readable_[static_cast<std::size_t>(channel)];
  if (fd < 0 || !out_[static_cast<std::size_t>(channel)].empty()) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t r = ::read(fd, &count, sizeof count);
}

void Board::serialInput(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lk(mu_);
    for (std::uint8_t b : bytes) in_.push_back({kSerial, b, 0});
  }
  boardCv_.notify_one();
}

void Board::call(const std::function<void(BoardMachine&)>& work) {
  std::unique_lock lk(callMu_);  // one call at a time
  std::unique_lock q(mu_);
  work_ = &work;
  boardCv_.notify_one();
  hostCv_.wait(q, [&] { return work_ == nullptr; });
}

void Board::publish(int channel, std::span<const std::uint8_t> bytes) {
  if (holding_) {
    held_.push_back({channel, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    return;
  }
  {
    std::lock_guard lk(mu_);
    queueReply(channel, bytes);
  }
  hostCv_.notify_all();
}

void Board::threadMain() {
  Pacer pacer(clockMhz_ > 0 ? clockMhz_ : 1.0);
  auto hasInput = [&] { return quit_ || !in_.empty() || work_ != nullptr; };

  std::vector<Input> batch;
  bool fresh = true;
  std::unique_lock lk(mu_);
  while (!quit_) {
    batch.swap(in_);
    lk.unlock();
    for (const Input& i : batch) {
      if (i.channel == kSerial) {
        machine_.serialInput(i.byte);
      } else {
        machine_.input(i.channel, i.byte, i.atMs);
      }
    }
    batch.clear();
    lk.lock();
    // A call waits for the bytes sent before it, so that it sees the board they made.
    const auto* work = in_.empty() ? work_ : nullptr;
    lk.unlock();
    if (work) {
      (*work)(machine_);
      lk.lock();
      work_ = nullptr;
      lk.unlock();
      hostCv_.notify_all();
    }

    if (!machine_.running()) {
      lk.lock();
      boardCv_.wait(lk, hasInput);  // idle or halted: only the host can change that
      fresh = true;
      continue;
    }
    const bool paced = clockMhz_ > 0 && !unpaced_.load(std::memory_order_relaxed);
    if (paced) {
      const std::uint64_t now = steadyNs();
      if (fresh) {
        pacer.restart(now);
        fresh = false;
      } else if (const auto until = pacer.waitUntil(now)) {
        // Ahead of the clock: sleep until the next slice is due, or input comes.
        lk.lock();
        boardCv_.wait_until(lk, timePoint(*until), hasInput);
        continue;
      }
    } else {
      fresh = true;  // the pace starts afresh when it is paced again
    }
    // A paced run's replies (its stop, at a breakpoint or a device's) wait for the moment the
    // program reaches them on the nominal clock, though the slice ran ahead of it.
    holding_ = paced;
    const std::uint64_t ran = machine_.run(paced ? pacer.sliceTStates() : kFreeSlice);
    holding_ = false;
    if (paced) pacer.ran(ran);
    lk.lock();
    if (!held_.empty()) {
      boardCv_.wait_until(lk, timePoint(pacer.due()), [&] { return quit_; });
      for (const Held& h : held_) queueReply(h.channel, h.bytes);
      held_.clear();
      hostCv_.notify_all();
    }
  }
}

}  // namespace kavri
