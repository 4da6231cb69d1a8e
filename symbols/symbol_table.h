#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "symbols/lookup.h"
#include "symbols/readers.h"

namespace kavri {

// What adding one file did, for the note after a load.
struct SymbolLoad {
  std::string file;
  SymbolFormat format = SymbolFormat::kLabelFile;
  int taken = 0;
  // Names already known (the program's own labels, or an earlier file's): the first stays.
  std::vector<std::string> kept;
  std::vector<BadSymbolLine> bad;
  int notAddresses = 0;
  bool replaced = false;  // the file had been loaded before: its old names went first
};

// What a load did, in lines for a note: the names taken (and the format), then, where there
// were any, the names already known that kept their value, the values that are no addresses
// and the bad lines (the first `shownBad` of them named).
std::vector<std::string> symbolLoadNotes(const SymbolLoad& load, std::size_t shownBad = 3);

// The names loaded from symbol files, file by file. A name is known once: the program's own
// labels and the files loaded earlier keep theirs. Loading a file again replaces what it gave
// before, so a rebuilt program's names are never the old ones.
class SymbolTable final : public SymbolLookup {
 public:
  // Whether a name is one of the program's own labels, which no file may give another value.
  using OwnName = std::function<bool(std::string_view)>;

  SymbolLoad add(const std::string& file, const SymbolFile& read, const OwnName& own = {});
  void clear();

  std::size_t size() const { return byName_.size(); }
  std::vector<std::string> files() const;

  std::optional<std::uint16_t> addressOf(std::string_view name) const override;
  std::optional<std::string_view> nameAt(std::uint16_t address) const override;
  std::optional<NearName> nearest(std::uint16_t address) const override;

 private:
  struct Entry {
    std::uint16_t address = 0;
    bool areaMarker = false;
    std::size_t file = 0;   // index into files_
    std::size_t order = 0;  // load order, the earlier name first at an address
  };
  void reindex();
  // The name an address shows: ordinary names before area markers, then the earlier loaded.
  static bool before(const Entry& a, const Entry& b);

  std::vector<std::string> files_;  // loaded, in order; an unloaded one stays as ""
  std::unordered_map<std::string, Entry> byName_;
  // Address to the name it shows, rebuilt after every change.
  struct Shown {
    std::string_view name;
    bool areaMarker = false;
  };
  std::map<std::uint16_t, Shown> byAddress_;
  std::size_t next_ = 0;
};

}  // namespace kavri
