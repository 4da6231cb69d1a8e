/*
 * Turns text-mode cells into what a terminal can show. Attributes become styles cut down to the
 * terminal's colours, and character bytes become Unicode or ASCII glyphs. ShadowScreen keeps the
 * last screen given to update(), which returns the runs that differ from it.
 */
#include "platform/term_model.h"

#include <string_view>

#include "platform/cp437.h"

namespace kavri::term {
namespace {

// ASCII look-alikes of code page 437: 0x00..0x1F, then 0x7F..0xFF.
constexpr std::string_view kAsciiLow = " oo*****#o#oodd*><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "^"                  // 7F house
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0 shades, frames
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0 frames, blocks
    "aBGpSsutFTOd8fen"   // E0 Greek
    "=+><()/~o..vn2# ";  // F0
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 129);

}  // namespace

TermStyle styleFor(std::uint8_t attr, int colours) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  TermStyle s;
  if (colours >= 16) {
    s.fg = ansiColour(fg);
    s.bg = ansiColour(bg);
  } else if (colours >= 8) {
    // Attribute 0x1E has foreground 14, cut to 6 and sent as ANSI 3 with bold.
    s.fg = ansiColour(fg & 7);
    s.bg = ansiColour(bg & 7);
    s.bold = (fg & 8) != 0;
  } else {
    s.bold = (fg & 8) != 0;
    // Bright black counts as black: for attribute 0x80, 8 & 7 is 0, so no reverse.
    s.reverse = (bg & 7) != 0;
  }
  return s;
}

char asciiGlyph(std::uint8_t ch) {
  if (ch < 0x20) return kAsciiLow[ch];
  if (ch < 0x7F) return static_cast<char>(ch);
  return kAsciiHigh[ch - 0x7F];
}

char32_t glyphFor(std::uint8_t ch, bool utf8) {
  return utf8 ? cp437::toUnicode(ch) : static_cast<char32_t>(asciiGlyph(ch));
}

std::vector<CellRun> ShadowScreen::update(const VideoMemory& next) {
  std::vector<CellRun> runs;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    int col = 0;
    while (col < VideoMemory::kCols) {
      if (valid_ && next.at(col, row) == shown_.at(col, row)) {
        ++col;
        continue;
      }
      const int start = col;
      // While the copy is invalid, each row becomes one full-width run.
      while (col < VideoMemory::kCols && (!valid_ || !(next.at(col, row) == shown_.at(col, row)))) {
        ++col;
      }
      runs.push_back({row, start, col - start});
    }
  }
  // The caller must send these runs or call invalidate(), as the next update compares against this
  // copy.
  shown_ = next;
  valid_ = true;
  return runs;
}

}  // namespace kavri::term
