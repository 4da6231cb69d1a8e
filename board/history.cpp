#include "board/history.h"

#include <algorithm>

namespace kavri {

BoardHistory::BoardHistory(std::size_t capacity) {
  setCapacity(capacity);
}

std::size_t BoardHistory::memoryBound(std::size_t capacity) {
  if (capacity == 0) return 0;
  return capacity * sizeof(Entry) +
         (capacity * kChangesPerStep + 2 * kMaxChangesBetweenSteps) * sizeof(Change);
}

// The rings' memory is taken here but filled as steps come: a slot is first written when the
// ring reaches it, so a history that is never used costs no page of it.
void BoardHistory::setCapacity(std::size_t capacity) {
  capacity_ = capacity;
  changeCapacity_ = capacity == 0 ? 0 : capacity * kChangesPerStep + 2 * kMaxChangesBetweenSteps;
  std::vector<Entry>().swap(entries_);
  entries_.reserve(capacity_);
  std::vector<Change>().swap(changes_);
  changes_.reserve(changeCapacity_);
  next_ = 0;
  forget();
}

void BoardHistory::storeChange(std::uint64_t n, const Change& c) {
  const auto i = static_cast<std::size_t>(n % changeCapacity_);
  if (i == changes_.size())
    changes_.push_back(c);
  else
    changes_[i] = c;
}

void BoardHistory::forget() {
  first_ = count_ = 0;
  oldest_ = pendingFirst_ = next_;
  pendingDevice_.reset();
}

void BoardHistory::dropOldest() {
  first_ = slot(1);
  --count_;
  oldest_ = count_ > 0 ? entryAt(0).firstChange : pendingFirst_;
}

void BoardHistory::record(Change c, bool firstOnly) {
  if (changeCapacity_ == 0 || pendingLost_) return;
  if (firstOnly) {
    // Only the value before the step matters: a byte written twice is taken back once.
    for (std::uint64_t n = pendingFirst_; n < next_; ++n) {
      const Change& held = changeAt(n);
      if (held.kind == c.kind && held.addr == c.addr) return;
    }
  }
  if (next_ - pendingFirst_ >= kMaxChangesBetweenSteps) {
    // Only the monitor writes this much between two steps; rather than keep a history that
    // cannot go back exactly, it starts afresh at the next pass.
    forget();
    cleared_ = true;
    pendingLost_ = true;
    return;
  }
  while (next_ - oldest_ >= changeCapacity_ && count_ > 0) dropOldest();
  storeChange(next_++, c);
}

void BoardHistory::mergePending() {
  if (count_ > 0) {
    Entry& last = entryAt(count_ - 1);
    last.changes += static_cast<std::uint32_t>(next_ - pendingFirst_);
    if (!last.devicePort) last.devicePort = pendingDevice_;
  } else {
    oldest_ = next_;  // no step left to take them back with
  }
  pendingFirst_ = next_;
  pendingDevice_.reset();
}

void BoardHistory::boundary(const CpuSnapshot& cpu, bool stepped, std::uint8_t tStates,
                            bool interrupt) {
  if (capacity_ == 0) return;
  if (!stepped) {
    mergePending();
    pendingLost_ = false;
  } else if (pendingLost_) {
    pendingLost_ = false;  // the step's changes are not all known: it cannot be taken back
    oldest_ = next_;
  } else {
    if (count_ == capacity_) dropOldest();
    // The ring is written in order, so a slot not yet filled is the next one.
    if (slot(count_) == entries_.size()) entries_.emplace_back();
    // Field by field: this runs after every instruction.
    Entry& e = entryAt(count_++);
    e.before = pendingBefore_;
    e.requester = pendingRequester_;
    e.dataBus = pendingDataBus_;
    e.firstChange = pendingFirst_;
    e.changes = static_cast<std::uint32_t>(next_ - pendingFirst_);
    e.tStates = tStates;
    e.interrupt = interrupt;
    e.devicePort = pendingDevice_;
  }
  pendingBefore_ = cpu;
  pendingFirst_ = next_;
  pendingDevice_.reset();
  pendingRequester_ = 0;
}

void BoardHistory::memoryChanging(std::uint16_t addr, std::uint8_t old, std::uint8_t value) {
  if (old != value) record({addr, old, Change::Kind::kMemory}, true);
}

void BoardHistory::latchChanging(std::uint8_t port, std::uint8_t old, std::uint8_t value) {
  if (old != value) record({port, old, Change::Kind::kLatch}, true);
}

void BoardHistory::serialTaken(std::uint8_t b) {
  record({0, b, Change::Kind::kSerial}, false);
}

void BoardHistory::deviceAccess(std::uint8_t port) {
  if (!pendingDevice_) pendingDevice_ = port;
}

void BoardHistory::interruptTaken(BoardDevice* device, std::uint8_t dataBus) {
  pendingDataBus_ = dataBus;
  pendingRequester_ = 0;
  if (!device) return;
  auto at = std::ranges::find(requesters_, device);
  if (at == requesters_.end()) {
    if (requesters_.size() >= kNoRequester - 1u) {
      pendingRequester_ = kNoRequester;  // more devices than a byte names: not raised again
      return;
    }
    at = requesters_.insert(at, device);
  }
  pendingRequester_ = static_cast<std::uint8_t>(at - requesters_.begin() + 1);
}

void BoardHistory::reset() {
  forget();
  cleared_ = true;
}

std::optional<BoardHistory::Undone> BoardHistory::stepBack(BoardMachine& machine) {
  mergePending();
  if (count_ == 0) return std::nullopt;
  const Entry e = entryAt(count_ - 1);
  --count_;
  for (std::uint64_t n = e.firstChange + e.changes; n-- > e.firstChange;) {
    const Change& c = changeAt(n);
    switch (c.kind) {
      case Change::Kind::kMemory:
        machine.memory()[c.addr] = c.old;
        break;
      case Change::Kind::kLatch:
        machine.restoreLatch(static_cast<std::uint8_t>(c.addr), c.old);
        break;
      case Change::Kind::kSerial:
        machine.unreadSerial(c.old);
        break;
    }
  }
  next_ = pendingFirst_ = e.firstChange;
  if (count_ == 0) oldest_ = next_;
  pendingBefore_ = e.before;
  pendingDevice_.reset();
  // The stop's own writes are recorded as any stop's, for the step before to take back.
  machine.restore(e.before);
  // The request the interrupt took waits again, so the next step takes it as the run did (a
  // device no longer attached is ignored by the machine).
  if (e.interrupt) {
    if (e.requester == 0)
      machine.requestNmi();
    else if (e.requester != kNoRequester)
      machine.requestInterrupt(*requesters_[e.requester - 1u], e.dataBus);
  }
  cleared_ = false;
  return Undone{.pc = e.before.block.pc(),
                .tStates = e.tStates,
                .interrupt = e.interrupt,
                .devicePort = e.devicePort};
}

std::optional<std::uint16_t> BoardHistory::lastPc() const {
  if (count_ == 0) return std::nullopt;
  return entryAt(count_ - 1).before.block.pc();
}

}  // namespace kavri
