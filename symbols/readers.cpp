#include "symbols/readers.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/file_check.h"
#include "base/numfmt.h"

namespace kavri {

namespace {

constexpr std::string_view kBlanks = " \t\f";

std::string_view trim(std::string_view s) {
  const std::size_t from = s.find_first_not_of(kBlanks);
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(kBlanks) - from + 1);
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t p = 0;
  while ((p = s.find_first_not_of(kBlanks, p)) != std::string_view::npos) {
    const std::size_t end = std::min(s.find_first_of(kBlanks, p), s.size());
    out.push_back(s.substr(p, end - p));
    p = end;
  }
  return out;
}

// The lines of the text without their ends (LF or CR LF).
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Hex digits only, any number of them (leading zeros as a 32-bit map writes them); the value
// when it is a 16-bit address. `why` says what was wrong otherwise.
std::optional<std::uint16_t> hexAddress(std::string_view digits, std::string& why) {
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; })) {
    why = "the value is no hex number";
    return std::nullopt;
  }
  unsigned long v = 0;
  for (char c : digits) {
    v = v * 16 + static_cast<unsigned long>(hexDigit(c));
    if (v > 0xFFFF) {
      why = "the value is beyond FFFFh";
      return std::nullopt;
    }
  }
  return static_cast<std::uint16_t>(v);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool isLength(std::string_view name) {
  return startsWith(name, "l__");
}
bool isAreaMarker(std::string_view name) {
  return startsWith(name, "s__") || name == ".__.ABS.";
}

// A name is printable text without blanks: a control character (a stray CR, say) is no part of
// one.
bool printableName(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

struct Reader {
  SymbolFile& out;
  int line = 0;
  void bad(std::string why) { out.bad.push_back({line, std::move(why)}); }
  // The symbol, or a bad line when its name holds a control character.
  void take(std::string_view name, std::uint16_t address, bool areaMarker) {
    if (!printableName(name)) return bad("the name holds a control character");
    out.symbols.push_back({std::string(name), address, areaMarker});
  }
  // A name and its value text from an SDCC map or a NoICE file, whose lengths are no
  // addresses.
  void sdccSymbol(std::string_view name, std::string_view digits) {
    std::string why;
    const std::optional<std::uint16_t> a = hexAddress(digits, why);
    if (!a) return bad(why);
    if (isLength(name)) {
      ++out.notAddresses;
      return;
    }
    take(name, *a, isAreaMarker(name));
  }
};

// NAME = HHHHH, as Save-Label writes it (the name padded, four digits and "H").
void readLabelFile(Reader& r, std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return r.bad("no \"=\"");
  const std::vector<std::string_view> name = words(line.substr(0, eq));
  if (name.size() != 1) return r.bad("no single name before \"=\"");
  std::string_view value = trim(line.substr(eq + 1));
  if (value.size() < 2 || (value.back() != 'H' && value.back() != 'h'))
    return r.bad("the value is no hex number ended by H");
  value.remove_suffix(1);
  std::string why;
  const std::optional<std::uint16_t> a = hexAddress(value, why);
  if (!a) return r.bad(why);
  r.take(name[0], *a, false);
}

// DEF NAME 0xHHHH; LOAD names the image, which is not a symbol.
void readNoiceLine(Reader& r, std::string_view line) {
  const std::vector<std::string_view> w = words(line);
  if (w[0] == "LOAD") return;
  if (w[0] != "DEF") return r.bad("neither DEF nor LOAD");
  if (w.size() != 3) return r.bad("DEF without one name and one value");
  if (!startsWith(w[2], "0x") && !startsWith(w[2], "0X"))
    return r.bad("the value is no 0x hex number");
  r.sdccSymbol(w[1], w[2].substr(2));
}

// NAME = $HHHH ; KIND, SCOPE, DEF, MODULE, SECTION, FILE:LINE. Only "addr" names are
// addresses; "const" ones are values.
void readZ88dkLine(Reader& r, std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return r.bad("no \"=\"");
  const std::vector<std::string_view> name = words(line.substr(0, eq));
  if (name.size() != 1) return r.bad("no single name before \"=\"");
  std::string_view rest = line.substr(eq + 1);
  const std::size_t semi = rest.find(';');
  if (semi == std::string_view::npos) return r.bad("no \";\" before the kind of the name");
  std::string_view value = trim(rest.substr(0, semi));
  if (value.empty() || value[0] != '$') return r.bad("the value is no $ hex number");
  std::string_view fields = rest.substr(semi + 1);
  const std::string_view kind = trim(fields.substr(0, fields.find(',')));
  std::string why;
  const std::optional<std::uint16_t> a = hexAddress(value.substr(1), why);
  if (kind == "const") {
    ++r.out.notAddresses;
    return;
  }
  if (kind != "addr") return r.bad("the kind is neither addr nor const");
  if (!a) return r.bad(why);
  r.take(name[0], *a, false);
}

// The linker's map lists each area's names under a "Value  Global" heading and a line of
// dashes, one "VALUE NAME [MODULE]" a line, up to a blank line or the next page. The rest of
// the map (area sizes, files linked, base addresses) names no symbol.
class SdccMapReader {
 public:
  explicit SdccMapReader(Reader& r) : r_(r) {}
  void line(std::string_view line) {
    const std::string_view t = trim(line);
    if (inList_) {
      if (t.empty() || startsWith(t, "ASxxxx")) {
        inList_ = false;
        return;
      }
      const std::vector<std::string_view> w = words(t);
      if (w.size() < 2 || w.size() > 3) return r_.bad("not VALUE NAME [MODULE]");
      r_.sdccSymbol(w[1], w[0]);
      return;
    }
    if (t.find("Value") != std::string_view::npos && t.find("Global") != std::string_view::npos)
      heading_ = true;
    else if (heading_ && startsWith(t, "-----"))
      inList_ = true, heading_ = false;
    else
      heading_ = false;
  }

 private:
  Reader& r_;
  bool heading_ = false;
  bool inList_ = false;
};

bool looksLikeZ88dk(std::string_view line) {
  const std::size_t eq = line.find(" = $");
  return eq != std::string_view::npos && line.find(';', eq) != std::string_view::npos;
}

std::string_view firstLine(std::string_view text) {
  for (std::string_view l : lines(text))
    if (!trim(l).empty()) return trim(l);
  return {};
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string_view symbolFormatName(SymbolFormat format) {
  switch (format) {
    case SymbolFormat::kLabelFile:
      return "label file";
    case SymbolFormat::kSdccMap:
      return "SDCC map";
    case SymbolFormat::kNoice:
      return "NoICE file";
    case SymbolFormat::kZ88dkMap:
      return "z88dk map";
  }
  return "";
}

SymbolFile readSymbols(std::string_view text, SymbolFormat format) {
  SymbolFile out;
  out.format = format;
  Reader r{out};
  SdccMapReader map(r);
  for (std::string_view l : lines(text)) {
    ++r.line;
    if (format == SymbolFormat::kSdccMap) {
      map.line(l);
      continue;
    }
    if (trim(l).empty()) continue;
    switch (format) {
      case SymbolFormat::kLabelFile:
        readLabelFile(r, l);
        break;
      case SymbolFormat::kNoice:
        readNoiceLine(r, l);
        break;
      case SymbolFormat::kZ88dkMap:
        readZ88dkLine(r, l);
        break;
      case SymbolFormat::kSdccMap:
        break;
    }
  }
  return out;
}

std::optional<SymbolFormat> symbolFormatOf(const std::filesystem::path& path,
                                           std::string_view text) {
  const std::string ext = upper(path.extension().string());
  if (ext == ".LBL") return SymbolFormat::kLabelFile;
  if (ext == ".NOI") return SymbolFormat::kNoice;
  const std::string_view first = firstLine(text);
  if (startsWith(first, "ASxxxx Linker")) return SymbolFormat::kSdccMap;
  if (looksLikeZ88dk(first)) return SymbolFormat::kZ88dkMap;
  if (ext == ".MAP") return std::nullopt;
  if (startsWith(first, "DEF ")) return SymbolFormat::kNoice;
  if (first.find('=') != std::string_view::npos && !first.empty() &&
      (first.back() == 'H' || first.back() == 'h'))
    return SymbolFormat::kLabelFile;
  return std::nullopt;
}

Opened<SymbolFile> readSymbolFile(const std::filesystem::path& path) {
  if (const Opened<void> readable = readableFile(path); !readable)
    return OpenFailure{readable.reason()};
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) return fileFailure("read", path, errno ? errno : EIO);
  const std::string content = text.str();
  const std::optional<SymbolFormat> format = symbolFormatOf(path, content);
  if (!format)
    return OpenFailure{path.string() +
                       ": no symbol file (neither a label file, an SDCC map or NoICE file, nor "
                       "a z88dk map)"};
  return readSymbols(content, *format);
}

std::string badLinesText(const std::vector<BadSymbolLine>& bad, std::size_t shown) {
  std::string text =
      std::to_string(bad.size()) + (bad.size() == 1 ? " bad line" : " bad lines") + " left out (";
  for (std::size_t i = 0; i < bad.size() && i < shown; ++i) {
    if (i > 0) text += "; ";
    text += "line " + std::to_string(bad[i].line) + ": " + bad[i].why;
  }
  if (bad.size() > shown) text += "; ...";
  return text + ")";
}

}  // namespace kavri
