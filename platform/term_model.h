#pragma once
#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace kavri::term {

// A text attribute as a terminal shows it: colour numbers in the terminal's (ANSI) order, -1 for
// none, and the attributes that stand in for colours the terminal lacks.
struct TermStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const TermStyle&, const TermStyle&) = default;
};

// The ANSI number of a CGA colour 0..15 (red and blue trade places; bright stays bright).
constexpr int ansiColour(int cga) {
  return (cga & 0x0A) | ((cga & 1) << 2) | ((cga & 4) >> 2);
}

// The style for a cell attribute on a terminal with `colours` colours (0 when it has none).
// With 16 or more, colours map one to one. With 8, a bright foreground is drawn bold and a
// bright background in its dim form. Without colours, a non-black background is reverse video
// and a bright foreground bold.
TermStyle styleFor(std::uint8_t attr, int colours);

// The character to show for a code page 437 byte: its Unicode glyph when the terminal takes
// UTF-8, else an ASCII look-alike (frames become + - | =, shades #, arrows ^ v < >).
char32_t glyphFor(std::uint8_t ch, bool utf8);
char asciiGlyph(std::uint8_t ch);

// A run of changed cells in one row.
struct CellRun {
  int row = 0;
  int col = 0;
  int len = 0;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// The copy of what the terminal shows, to send only what changed. Until the first update, and
// after invalidate(), every cell counts as changed.
class ShadowScreen {
 public:
  // The runs of cells in `next` that differ from the copy; the copy becomes `next`.
  std::vector<CellRun> update(const VideoMemory& next);
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  const VideoMemory& shown() const { return shown_; }

 private:
  VideoMemory shown_;
  bool valid_ = false;
};

}  // namespace kavri::term
