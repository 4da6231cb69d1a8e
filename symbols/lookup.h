#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavri {

// A name and how far an address lies past it: "_main+0003" is {"_main", 3}.
struct NearName {
  std::string_view name;
  std::uint16_t offset = 0;
};

// The read-only face of the names the program knows for target addresses: the program's own
// labels and the symbol files loaded. Units that show or read addresses take it by reference;
// the views it hands out stay valid until the names change (a Compile, a load).
class SymbolLookup {
 public:
  // The address of a name; nullopt when no name is spelled so (names are case-sensitive).
  virtual std::optional<std::uint16_t> addressOf(std::string_view name) const = 0;
  // The name that stands for exactly this address; nullopt when none does. The start of a
  // linker area (s__CODE) is no such name, here or in nearest(): it names the area, not what
  // lies there, and a value that happens to equal it (LD DE,0) would be named by chance. It
  // can still be typed (addressOf).
  virtual std::optional<std::string_view> nameAt(std::uint16_t address) const = 0;
  // The name at the address or the closest one below it, with the distance; nullopt when no
  // name lies at or below it.
  virtual std::optional<NearName> nearest(std::uint16_t address) const = 0;

 protected:
  SymbolLookup() = default;
  ~SymbolLookup() = default;
  SymbolLookup(const SymbolLookup&) = default;
  SymbolLookup& operator=(const SymbolLookup&) = default;
};

// "_main", or "_main+0003" past it: the offset as four hex digits.
std::string nearNameText(const NearName& near);

}  // namespace kavri
