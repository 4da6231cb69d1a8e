#include "board/board.h"

#include <algorithm>
#include <chrono>

namespace kavri {
namespace {

using Steady = std::chrono::steady_clock;

// T-states a pace-0 slice runs before the board looks at its channels again.
constexpr std::uint64_t kFreeSlice = 100000;
// A pace that falls further behind than this starts afresh instead of catching up in a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(50);

std::uint64_t steadyMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
          .count());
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

Board::Board(BoardOptions options, const std::function<void(BoardMachine&)>& attachDevices)
    : clockMhz_(options.clockMhz),
      machine_(std::move(options), [this](int channel, std::span<const std::uint8_t> bytes) {
        publish(channel, bytes);
      }) {
  if (attachDevices) attachDevices(machine_);
  thread_ = std::thread([this] { threadMain(); });
}

Board::~Board() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  boardCv_.notify_one();
  thread_.join();
}

void Board::withMachine(const std::function<void(BoardMachine&)>& work) {
  std::unique_lock lk(mu_);
  work_.push_back(&work);
  const std::uint64_t ticket = ++workAsked_;
  boardCv_.notify_one();
  hostCv_.wait(lk, [&] { return workDone_ >= ticket; });
}

void Board::serialInput(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lk(mu_);
    for (std::uint8_t b : bytes) in_.push_back({kSerial, b, 0});
  }
  boardCv_.notify_one();
}

void Board::publish(int channel, std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lk(mu_);
    out_[channel].insert(out_[channel].end(), bytes.begin(), bytes.end());
  }
  hostCv_.notify_all();
}

void Board::threadMain() {
  const bool paced = clockMhz_ > 0;
  const double tPerMs = clockMhz_ * 1000.0;
  const auto budget =
      paced ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(tPerMs)) : kFreeSlice;
  auto hasInput = [&] { return quit_ || !in_.empty() || !work_.empty(); };

  std::vector<Input> batch;
  std::vector<const std::function<void(BoardMachine&)>*> work;
  Steady::time_point paceStart{};
  std::uint64_t paceT = 0;
  bool fresh = true;
  std::unique_lock lk(mu_);
  while (!quit_) {
    batch.swap(in_);
    work.swap(work_);
    lk.unlock();
    if (!work.empty()) {
      // The host waits for it, so the work it refers to lives until it is marked done.
      for (const auto* w : work) (*w)(machine_);
      {
        std::lock_guard done(mu_);
        workDone_ += work.size();
      }
      work.clear();
      hostCv_.notify_all();
    }
    for (const Input& i : batch) {
      if (i.channel == kSerial) {
        machine_.serialInput(i.byte);
      } else {
        machine_.input(i.channel, i.byte, i.atMs);
      }
    }
    batch.clear();

    if (!machine_.running()) {
      lk.lock();
      boardCv_.wait(lk, hasInput);  // idle or halted: only the host can change that
      fresh = true;
      continue;
    }
    if (fresh) {
      paceStart = Steady::now();
      paceT = 0;
      fresh = false;
    }
    paceT += machine_.run(budget);
    lk.lock();
    if (paced) {
      const double paceMs = static_cast<double>(paceT) / tPerMs;  // exact below 2^53 T-states
      const auto due = paceStart + std::chrono::duration_cast<Steady::duration>(
                                       std::chrono::duration<double, std::milli>(paceMs));
      if (Steady::now() - due > kMaxLag) {
        fresh = true;
      } else {
        boardCv_.wait_until(lk, due, hasInput);
      }
    }
  }
}

}  // namespace kavri
