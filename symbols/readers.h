#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/opened.h"

namespace kavri {

// The symbol files read: the program's own label file (what Save-Label writes), SDCC's linker
// map and its NoICE command file, and z88dk's map.
enum class SymbolFormat { kLabelFile, kSdccMap, kNoice, kZ88dkMap };

// "label file", "SDCC map", "NoICE file", "z88dk map".
std::string_view symbolFormatName(SymbolFormat format);

struct ReadSymbol {
  std::string name;
  std::uint16_t address = 0;
  // The start of a linker area (SDCC's s__CODE, .__.ABS.): a name of last resort for its
  // address, since a routine or variable there usually has one of its own.
  bool areaMarker = false;
};

// A line of a symbol file that was neither a symbol nor a line the format has for other
// things, and why.
struct BadSymbolLine {
  int line = 0;  // from 1
  std::string why;
};

struct SymbolFile {
  SymbolFormat format = SymbolFormat::kLabelFile;
  std::vector<ReadSymbol> symbols;  // in file order
  std::vector<BadSymbolLine> bad;
  // Names the file gives that are no addresses: SDCC's area lengths (l__CODE), z88dk's
  // constants. They are left out.
  int notAddresses = 0;
};

// Reads the text as the format lays it out. Nothing is guessed: a line that does not read as
// the format's symbol line, or gives a value beyond FFFFh, is named in `bad`.
SymbolFile readSymbols(std::string_view text, SymbolFormat format);

// The format of a file: by its extension (.LBL, .NOI, any case) or, for a map, by its first
// line (SDCC's linker names itself; z88dk's lines are NAME = $VALUE ; ...). Text no reader
// takes gives nullopt.
std::optional<SymbolFormat> symbolFormatOf(const std::filesystem::path& path,
                                           std::string_view text);

// The file read and its format found; the system's reason when it cannot be read, or a
// reason naming the file when its format is none of the four.
Opened<SymbolFile> readSymbolFile(const std::filesystem::path& path);

// The bad lines in a few words: "2 bad lines left out (line 14: no \"=\"; line 20: ...)",
// at most `shown` of them named.
std::string badLinesText(const std::vector<BadSymbolLine>& bad, std::size_t shown = 3);

}  // namespace kavri
