#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "board/device.h"
#include "board/machine.h"

namespace kavri {

// A faulty memory cell: one bit of one byte that keeps the same value whatever the program
// writes there (the write is watched and the bit forced at once). The host's memory
// frames are not the program's writes and are not forced. `kavri board --stuck-bit` plants it,
// to try Compare Board on a board known to be faulty.
class StuckBit final : public BoardDevice {
 public:
  struct Fault {
    std::uint16_t address;
    std::uint8_t bit;  // 0..7
    bool value;
  };
  // "ADDR:BIT:VALUE", the address in hex (9000), the bit 0 to 7, the value 0 or 1.
  static std::optional<Fault> parse(std::string_view text);

  explicit StuckBit(Fault fault) : fault_(fault) {}
  // Wires it to the machine; the bit is forced from the program's next write of the byte on.
  void attachTo(BoardMachine& machine);
  void memoryWrite(std::uint16_t addr, std::uint8_t value) override;

 private:
  std::uint8_t forced(std::uint8_t value) const {
    const auto mask = static_cast<std::uint8_t>(1U << fault_.bit);
    return fault_.value ? static_cast<std::uint8_t>(value | mask)
                        : static_cast<std::uint8_t>(value & ~mask);
  }

  Fault fault_;
  BoardMachine* machine_ = nullptr;
};

}  // namespace kavri
