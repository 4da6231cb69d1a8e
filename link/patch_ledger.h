#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// The target addresses the host has written the breakpoint opcode to and not yet seen restored,
// with the byte each held before. Both links share it: whichever next reaches the target puts the
// bytes back (and reads them again) before doing anything else, and a byte read at a listed
// address is never taken as an original, since it may be the opcode itself.
class PatchLedger {
 public:
  struct Patch {
    std::uint16_t address;
    std::uint8_t original;
  };

  // Records a patch about to be written; an address listed already keeps its first original.
  void patched(std::uint16_t address, std::uint8_t original) {
    if (!this->original(address)) patches_.push_back({address, original});
  }
  // The byte the address held before the host patched it, when it is listed.
  std::optional<std::uint8_t> original(std::uint16_t address) const {
    const auto it = std::ranges::find(patches_, address, &Patch::address);
    if (it == patches_.end()) return std::nullopt;
    return it->original;
  }
  // The original byte was written back and read back.
  void restored(std::uint16_t address) {
    std::erase_if(patches_, [&](const Patch& p) { return p.address == address; });
  }
  bool empty() const { return patches_.empty(); }
  std::span<const Patch> pending() const { return patches_; }

  // The note a program that ends with patches left writes for its next start: a header line,
  // then "AAAA BB" (address, original byte, hex) per patch, CR LF ends.
  std::string noteText() const;
  // The patches of a note, or nothing when it is not one (every line must be as written).
  static std::optional<PatchLedger> fromNote(std::string_view text);
  static constexpr std::string_view kNoteHeader = "KAVRI breakpoint bytes to put back";

 private:
  std::vector<Patch> patches_;
};

}  // namespace kavri
