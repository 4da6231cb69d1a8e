// The symbol readers on any text: the first byte picks the format (label file, SDCC map, NoICE
// file, z88dk map), the rest is the file. Every line read is a symbol (a name of printable
// characters without blanks), a line the format has
// for other things or a bad line named with its number; the table of the names answers for
// every name as the file gave it first.
#include <set>
#include <string>

#include "fuzz/support.h"
#include "symbols/symbol_table.h"

namespace kavri::fuzz {

void symbolFile(Input in) {
  if (in.empty()) return;
  constexpr SymbolFormat kFormats[] = {SymbolFormat::kLabelFile, SymbolFormat::kSdccMap,
                                       SymbolFormat::kNoice, SymbolFormat::kZ88dkMap};
  const SymbolFormat format = kFormats[in[0] % 4];
  const std::string_view body = text(in.subspan(1));
  (void)symbolFormatOf("fuzz.map", body);
  const SymbolFile f = readSymbols(body, format);
  std::size_t lines = 1;
  for (char c : body) lines += c == '\n' ? 1 : 0;
  int last = 0;
  for (const BadSymbolLine& b : f.bad) {
    if (b.line <= last || static_cast<std::size_t>(b.line) > lines)
      fail("bad line " + std::to_string(b.line) + " out of order or past the text");
    if (b.why.empty()) fail("a bad line without its reason");
    last = b.line;
  }
  for (const ReadSymbol& s : f.symbols) {
    for (char c : s.name)
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
        fail("a name with a blank or a control character: " + escaped(s.name));
    if (s.name.empty()) fail("an empty name");
  }
  SymbolTable table;
  const SymbolLoad load = table.add("fuzz", f);
  std::set<std::string> seen;
  for (const ReadSymbol& s : f.symbols) {
    if (!seen.insert(s.name).second) continue;  // the first value stays
    if (table.addressOf(s.name) != s.address) fail("the table lost " + escaped(s.name));
    const std::optional<std::string_view> at = table.nameAt(s.address);
    if (at && table.addressOf(*at) != s.address) fail("nameAt gives another address's name");
    if (at && table.nearest(s.address)->offset != 0) fail("nearest misses a name at the address");
  }
  if (static_cast<std::size_t>(load.taken) + load.kept.size() != f.symbols.size())
    fail("names neither taken nor kept");
  (void)symbolLoadNotes(load);
}

}  // namespace kavri::fuzz
