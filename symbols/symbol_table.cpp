/*
 * Merges the loaded symbol files into one set of names and answers lookups from it. byName_ owns
 * the entries; byAddress_ is derived from it and holds views of its keys, so add() ends by
 * rebuilding it and clear() empties both. A lookup by name finds area markers too, while lookups
 * by address pass over them. The text functions at the top turn the SymbolLoad that add() returns
 * into notes.
 */
#include "symbols/symbol_table.h"

#include <algorithm>

#include "base/numfmt.h"

namespace kavri {

std::string nearNameText(const NearName& near) {
  std::string text(near.name);
  if (near.offset != 0) text += "+" + hexText(near.offset, 4);
  return text;
}

namespace {
// Names past `shown` become an ellipsis: four names give "a, b, c, ...".
std::string listed(const std::vector<std::string>& names, std::size_t shown = 3) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i ? ", " : "") + names[i];
  return names.size() > shown ? text + ", ..." : text;
}
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}
}  // namespace

std::vector<std::string> symbolLoadNotes(const SymbolLoad& load, std::size_t shownBad) {
  std::vector<std::string> notes;
  notes.push_back(counted(static_cast<std::size_t>(load.taken), "name", "names") +
                  " taken from the " + std::string(symbolFormatName(load.format)) +
                  (load.replaced ? ", in place of those it gave before" : ""));
  if (!load.kept.empty())
    notes.push_back(
        counted(load.kept.size(), "name", "names") +
        (load.kept.size() == 1 ? " already known keeps its" : " already known keep their") +
        " first value (" + listed(load.kept) + ")");
  if (load.notAddresses > 0)
    notes.push_back(counted(static_cast<std::size_t>(load.notAddresses), "value", "values") +
                    " left out: lengths or constants, no addresses");
  if (!load.bad.empty()) notes.push_back(badLinesText(load.bad, shownBad));
  return notes;
}

SymbolLoad SymbolTable::add(const std::string& file, const SymbolFile& read, const OwnName& own) {
  SymbolLoad load;
  load.file = file;
  load.format = read.format;
  load.bad = read.bad;
  load.notAddresses = read.notAddresses;
  const auto was = std::find(files_.begin(), files_.end(), file);
  if (was != files_.end()) {
    // The old slot is blanked, not erased: entries hold indexes into files_, and erasing it would
    // shift those of later files.
    const auto index = static_cast<std::size_t>(was - files_.begin());
    // The old names go before the new ones are taken; left in, they would count as known and keep
    // their old addresses.
    std::erase_if(byName_, [&](const auto& e) { return e.second.file == index; });
    *was = "";
    load.replaced = true;
  }
  const std::size_t index = files_.size();
  files_.push_back(file);
  for (const ReadSymbol& s : read.symbols) {
    // An empty `own` must not be called, as that would throw. A name given twice by one file also
    // ends up here, and its first value stays.
    if ((own && own(s.name)) || byName_.contains(s.name)) {
      load.kept.push_back(s.name);
      continue;
    }
    byName_.emplace(s.name, Entry{s.address, s.areaMarker, index, next_++});
    ++load.taken;
  }
  // Until this runs, byAddress_ may still view names erased above.
  reindex();
  return load;
}

void SymbolTable::clear() {
  files_.clear();
  byName_.clear();
  byAddress_.clear();
}

std::vector<std::string> SymbolTable::files() const {
  std::vector<std::string> named;
  for (const std::string& f : files_)
    if (!f.empty()) named.push_back(f);
  return named;
}

bool SymbolTable::before(const Entry& a, const Entry& b) {
  if (a.areaMarker != b.areaMarker) return !a.areaMarker;
  return a.order < b.order;
}

void SymbolTable::reindex() {
  byAddress_.clear();
  // byName_ has no useful order, so each name is weighed against the best so far at its address. A
  // first or better one overwrites byAddress_, which leaves the winner there.
  std::map<std::uint16_t, const Entry*> best;
  for (const auto& [name, entry] : byName_) {
    auto [at, fresh] = best.emplace(entry.address, &entry);
    if (!fresh && before(entry, *at->second)) at->second = &entry;
    if (at->second == &entry) byAddress_[entry.address] = {name, entry.areaMarker};
  }
}

std::optional<std::uint16_t> SymbolTable::addressOf(std::string_view name) const {
  const auto it = byName_.find(std::string(name));
  if (it == byName_.end()) return std::nullopt;
  return it->second.address;
}

std::optional<std::string_view> SymbolTable::nameAt(std::uint16_t address) const {
  const auto it = byAddress_.find(address);
  // A marker is stored here only when no ordinary name shares the address.
  if (it == byAddress_.end() || it->second.areaMarker) return std::nullopt;
  return it->second.name;
}

std::optional<NearName> SymbolTable::nearest(std::uint16_t address) const {
  // With _main at 0100h and s__DATA at 0200h, 0205h meets the marker first, passes it and gives
  // _main with offset 0105h.
  auto it = byAddress_.upper_bound(address);
  while (it != byAddress_.begin()) {
    --it;
    if (!it->second.areaMarker)
      return NearName{it->second.name, static_cast<std::uint16_t>(address - it->first)};
  }
  return std::nullopt;
}

}  // namespace kavri
