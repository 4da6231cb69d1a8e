/*
 * Parses a fault written as text, then imposes it by watching one address and storing a corrected
 * byte after a CPU write that got the bit wrong.
 */
#include "board/stuck_bit.h"

#include <charconv>

namespace kavri {

std::optional<StuckBit::Fault> StuckBit::parse(std::string_view text) {
  const auto first = text.find(':');
  // A missing first colon carries npos through, so one check covers both.
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view part, int base, unsigned limit) -> std::optional<unsigned> {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v, base);
    // from_chars stops at the first character it can't use, so the end check refuses "0x9000" or a
    // third colon.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size() || v > limit)
      return std::nullopt;
    return v;
  };
  const auto addr = number(text.substr(0, first), 16, 0xFFFF);
  const auto bit = number(text.substr(first + 1, second - first - 1), 10, 7);
  const auto value = number(text.substr(second + 1), 10, 1);
  if (!addr || !bit || !value) return std::nullopt;
  return Fault{static_cast<std::uint16_t>(*addr), static_cast<std::uint8_t>(*bit), *value == 1};
}

void StuckBit::attachTo(BoardMachine& machine) {
  machine_ = &machine;
  // Attach first: the machine ignores watches from an unattached device.
  machine.attach(*this);
  machine.watchMemory(*this, fault_.address, fault_.address, BoardMachine::Watch::kWrites);
}

void StuckBit::memoryWrite(std::uint16_t addr, std::uint8_t value) {
  // With bit 0 held at 1, writing 40h stores 41h; writing 41h needs no second store.
  if (machine_ && addr == fault_.address && forced(value) != value) {
    machine_->storeByDevice(addr, forced(value));
  }
}

}  // namespace kavri
