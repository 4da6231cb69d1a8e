#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/device.h"
#include "board/machine.h"

namespace kavri {

// The built-in board's history: the last steps of its CPU (instructions and interrupts taken),
// each with the CPU before it and every byte of memory, port latch and serial input it changed,
// so that a step can be taken back exactly. It is the machine's journal (setJournal) and lives
// on the machine's thread; its owner reaches it there (Board::call).
//
// Memory is bounded and taken once: `capacity` steps of kEntryBytes and a store of changes of
// kChangesPerStep per step on average, plus room for one step's most (memoryBound()). Steps
// that change more, on average, than the store holds cost the oldest steps first; size() says
// how many are held.
class BoardHistory final : public BoardJournal {
 public:
  static constexpr std::size_t kDefaultCapacity = 10000;
  // An instruction changes at most 2 bytes of memory and one port, an interrupt 2 bytes; a stop
  // adds the bytes of the register block and of the PC on the stack that changed (a write of
  // the value already held is no change).
  static constexpr std::size_t kChangesPerStep = 12;
  // Changes the monitor may make between two steps before the history gives up on them: the
  // history is then cleared (cleared() says so) rather than left unable to go back exactly.
  static constexpr std::size_t kMaxChangesBetweenSteps = 96;

  struct Change {
    enum class Kind : std::uint8_t { kMemory, kLatch, kSerial };
    std::uint16_t addr;  // the address, or the port
    std::uint8_t old;    // the value it held, or the serial byte taken
    Kind kind;
  };
  struct Entry {
    CpuSnapshot before;
    // The interrupt's request, raised again when the step is taken back: 0 NMI, kNoRequester
    // none, else the requester's place in requesters_ plus one. (Beside `before`, they take
    // bytes the alignment of firstChange leaves free.)
    std::uint8_t requester;
    std::uint8_t dataBus;
    std::uint64_t firstChange;  // in the order of all changes ever recorded
    std::uint32_t changes;
    std::uint8_t tStates;
    bool interrupt;
    std::optional<std::uint8_t> devicePort;  // a device's port it reached (the first)
  };
  static constexpr std::size_t kEntryBytes = sizeof(Entry);
  static constexpr std::uint8_t kNoRequester = 0xFF;

  // What a step back took back.
  struct Undone {
    std::uint16_t pc;  // where the CPU now stands: the step's start
    std::uint8_t tStates;
    bool interrupt;
    std::optional<std::uint8_t> devicePort;
  };

  explicit BoardHistory(std::size_t capacity = kDefaultCapacity);

  // Steps held at most; 0 holds none. Changing it forgets the history.
  void setCapacity(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }
  // Steps that can be taken back now.
  std::size_t size() const { return count_; }
  // The bytes the history holds, all taken when the capacity was set.
  std::size_t memoryBytes() const {
    return entries_.capacity() * sizeof(Entry) + changes_.capacity() * sizeof(Change);
  }
  static std::size_t memoryBound(std::size_t capacity);
  // The history was cleared since the last step back: a reset, or more changes between two
  // steps than it keeps.
  bool cleared() const { return cleared_; }

  // Takes the last step back on `machine`, which must be between runs: its changes undone in
  // the reverse of their order and the CPU before it restored. Nothing when the history is empty.
  std::optional<Undone> stepBack(BoardMachine& machine);
  // The last step held: its start; nothing when empty.
  std::optional<std::uint16_t> lastPc() const;

  void boundary(const CpuSnapshot& cpu, bool stepped, std::uint8_t tStates,
                bool interrupt) override;
  void memoryChanging(std::uint16_t addr, std::uint8_t old, std::uint8_t value) override;
  void latchChanging(std::uint8_t port, std::uint8_t old, std::uint8_t value) override;
  void serialTaken(std::uint8_t b) override;
  void deviceAccess(std::uint8_t port) override;
  void interruptTaken(BoardDevice* device, std::uint8_t dataBus) override;
  void reset() override;

 private:
  void forget();
  void record(Change c, bool firstOnly);
  void dropOldest();
  // Changes since the last boundary go to the last step held, which they follow.
  void mergePending();
  // Change n, held (oldest_ <= n < next_).
  Change& changeAt(std::uint64_t n) { return changes_[n % changeCapacity_]; }
  void storeChange(std::uint64_t n, const Change& c);
  // i below the capacity.
  std::size_t slot(std::size_t i) const {
    const std::size_t j = first_ + i;
    return j < capacity_ ? j : j - capacity_;
  }
  Entry& entryAt(std::size_t i) { return entries_[slot(i)]; }
  const Entry& entryAt(std::size_t i) const { return entries_[slot(i)]; }

  std::size_t capacity_ = 0, changeCapacity_ = 0;
  std::vector<Entry> entries_;  // a ring of count_ entries from first_, filled as it goes round
  std::size_t first_ = 0, count_ = 0;
  std::vector<Change> changes_;  // a ring: changes oldest_ .. next_ - 1 are held
  std::uint64_t oldest_ = 0, next_ = 0;
  // The step in progress: the CPU it starts from and its changes from pendingFirst_.
  CpuSnapshot pendingBefore_;
  std::uint64_t pendingFirst_ = 0;
  std::optional<std::uint8_t> pendingDevice_;
  std::uint8_t pendingRequester_ = 0;
  std::uint8_t pendingDataBus_ = 0xFF;
  // The devices whose interrupts were taken (a board has a few), so an entry names one in a byte.
  std::vector<BoardDevice*> requesters_;
  bool pendingLost_ = false;  // the step in progress lost changes: it is not kept
  bool cleared_ = false;
};

}  // namespace kavri
