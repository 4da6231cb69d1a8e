/*
 * Turns the ledger into note text and back. fromNote() reads the layout noteText() writes and
 * returns nothing at the first line that does not fit, so a partly read ledger never gets out.
 */
#include "link/patch_ledger.h"

#include "base/numfmt.h"

namespace kavri {

std::string PatchLedger::noteText() const {
  std::string text = std::string(kNoteHeader) + "\r\n";
  for (const Patch& p : patches_)
    text += hexText(p.address, 4) + " " + hexText(p.original, 2) + "\r\n";
  return text;
}

std::optional<PatchLedger> PatchLedger::fromNote(std::string_view text) {
  auto hexField = [](std::string_view f) -> std::optional<unsigned> {
    unsigned v = 0;
    for (const char c : f) {
      const int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
  };
  PatchLedger ledger;
  bool header = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header) {
      if (line != kNoteHeader) return std::nullopt;
      header = false;
      continue;
    }
    // Four digits, a blank and two digits make 7, so the values fit the casts below.
    if (line.size() != 7 || line[4] != ' ') return std::nullopt;
    const auto address = hexField(line.substr(0, 4));
    const auto original = hexField(line.substr(5, 2));
    if (!address || !original) return std::nullopt;
    ledger.patched(static_cast<std::uint16_t>(*address), static_cast<std::uint8_t>(*original));
  }
  // Empty text never reaches the header check and is no note; a header alone gives an empty
  // ledger.
  if (header) return std::nullopt;
  return ledger;
}

}  // namespace kavri
