#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/device.h"
#include "board/machine.h"

namespace kavri {

// What a watchpoint watches of its range: the CPU's memory reads and writes, and its IN and OUT
// on the ports the range names (by the low address byte, as the board decodes them).
enum WatchKind : std::uint8_t { kWatchRead = 1, kWatchWrite = 2, kWatchIn = 4, kWatchOut = 8 };
constexpr std::uint8_t kWatchPortKinds = kWatchIn | kWatchOut;

// One watchpoint: an address range, both ends included, and the kinds of access that stop a run.
struct Watchpoint {
  std::uint16_t first = 0, last = 0;
  std::uint8_t kinds = 0;
  bool operator==(const Watchpoint&) const = default;
};

// A watchpoint as the user types it, "9000-900F RW" or "80 IO": the first address, an optional
// last one after "-", then the kinds as letters R, W, I (IN) and O (OUT) in any order. With a
// name resolver an address may also be a name ("_result-9001 W"): a word that is not 1 to 4 hex
// digits, matched as typed. A typing error is refused with its column (from 1) and the reason.
struct WatchpointError {
  std::size_t column;
  std::string reason;
};
struct ParsedWatchpoint {
  std::optional<Watchpoint> watchpoint;
  std::optional<WatchpointError> error;
};
using WatchNameResolver = std::function<std::optional<std::uint16_t>(std::string_view)>;
ParsedWatchpoint parseWatchpoint(std::string_view text, const WatchNameResolver& names = {});
// The same form back; ports only show as two hex digits.
std::string watchpointText(const Watchpoint& w);

// One access to a watched range, as the run that made it stopped.
struct WatchHit {
  std::size_t watchpoint;  // its index in the list the device was given
  WatchKind kind;
  std::uint16_t address;  // the memory address, or the port
  std::uint8_t before;    // a memory write: the byte it replaced; otherwise the value
  std::uint8_t value;     // the byte read or written
  std::uint16_t pc;       // the instruction that made the access
  bool interrupt;         // the taking of an interrupt made it (its push), not an instruction
  bool operator==(const WatchHit&) const = default;
};

// The debugger's watchpoints on the built-in board: a device that watches up to kMax ranges and
// stops the run right after the instruction that touched one, keeping what it touched for the
// host. The host gives the list through set() (on the board's thread, Board::withMachine) and
// takes the hits after a stop; the two sides share only the hits, under a lock.
class WatchDevice final : public BoardDevice {
 public:
  static constexpr std::size_t kMax = 8;
  // Hits kept per stop; an instruction makes at most four accesses (EX (SP),HL), so more are
  // only counted.
  static constexpr std::size_t kMaxHits = 8;

  // Attaches the device to the machine (before the board's thread starts).
  void attachTo(BoardMachine& machine);
  // The machine's thread: the watches become exactly `list` (at most kMax; the rest is not
  // watched). The hits so far are dropped.
  void set(BoardMachine& machine, std::span<const Watchpoint> list);

  // The host: the hits since the last take, and how many more there were.
  struct Hits {
    std::vector<WatchHit> hits;
    std::size_t more = 0;
  };
  Hits take();
  bool anyHit() const;

  void memoryRead(std::uint16_t addr, std::uint8_t value) override;
  void memoryWrite(std::uint16_t addr, std::uint8_t value) override;
  void portRead(std::uint8_t port, std::uint8_t value) override;
  void portWritten(std::uint8_t port, std::uint8_t value) override;

 private:
  void record(WatchKind kind, std::uint16_t address, std::uint8_t value);

  BoardMachine* machine_ = nullptr;
  std::vector<Watchpoint> list_;  // the machine's thread's copy
  mutable std::mutex mu_;
  Hits hits_;
};

}  // namespace kavri
