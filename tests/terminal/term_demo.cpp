// A small full-screen program for the terminal tests: draws a known pattern of glyphs and
// colours, echoes each key code it reads in hex, and exits with code 0 on Alt-X.
//   Ins toggles the cursor between underline and block, Del hides or shows it.
//   Ctrl-E throws an exception out of main's loop (the terminal must still be restored).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace {

using kavri::Cell;
using kavri::VideoMemory;

void put(VideoMemory& v, int col, int row, std::string_view cp437Text, std::uint8_t attr) {
  for (char ch : cp437Text) {
    if (col >= VideoMemory::kCols) break;
    v.at(col++, row) = Cell{static_cast<std::uint8_t>(ch), attr};
  }
}

void frame(VideoMemory& v, int left, int top, int right, int bottom, bool dbl, std::uint8_t attr) {
  const std::uint8_t h = dbl ? 0xCD : 0xC4, vert = dbl ? 0xBA : 0xB3;
  const std::uint8_t tl = dbl ? 0xC9 : 0xDA, tr = dbl ? 0xBB : 0xBF;
  const std::uint8_t bl = dbl ? 0xC8 : 0xC0, br = dbl ? 0xBC : 0xD9;
  for (int col = left; col <= right; ++col) {
    for (int row = top; row <= bottom; ++row) v.at(col, row) = Cell{' ', attr};
    v.at(col, top).ch = h;
    v.at(col, bottom).ch = h;
  }
  for (int row = top; row <= bottom; ++row) {
    v.at(left, row).ch = vert;
    v.at(right, row).ch = vert;
  }
  v.at(left, top).ch = tl;
  v.at(right, top).ch = tr;
  v.at(left, bottom).ch = bl;
  v.at(right, bottom).ch = br;
}

void drawPattern(VideoMemory& v) {
  for (int col = 0; col < VideoMemory::kCols; ++col) v.at(col, 0) = Cell{' ', 0x70};
  put(v, 1, 0, "Terminal demo", 0x70);
  frame(v, 2, 2, 21, 6, true, 0x1F);
  put(v, 4, 4, "Double frame", 0x1F);
  frame(v, 30, 2, 49, 6, false, 0x1E);
  put(v, 32, 4, "Single frame", 0x1E);
  put(v, 0, 8, "\xB0\xB1\xB2\xDB \xF0 \x18 \x19 \x11\xC4\xD9 \x01", 0x07);
  for (int b = 0; b < 256; ++b)
    v.at(b % 64, 10 + b / 64) = Cell{static_cast<std::uint8_t>(b), 0x07};
  for (int i = 0; i < 16; ++i) {
    v.at(i, 15) = Cell{'X', static_cast<std::uint8_t>(i)};
    v.at(i, 16) = Cell{'B', static_cast<std::uint8_t>((i << 4) | 0x0F)};
  }
  put(v, 0, 23, "Ins: cursor shape  Del: cursor on/off  Alt-X: exit", 0x07);
  v.at(79, 24) = Cell{0x11, 0x4E};
}

std::string hex4(kavri::KeyCode k) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", k);
  return buf;
}

}  // namespace

int main() {
  try {
    kavri::Terminal term;
    term.start();
    VideoMemory video;
    drawPattern(video);
    kavri::HardwareCursor cursor{10, 20, 12, 13};
    std::string history;
    int count = 0;
    put(video, 0, 20, "Last key: ----  Count: 0", 0x07);
    for (;;) {
      term.present(video, cursor);
      const kavri::KeyCode k = term.readKey();
      put(video, 10, 20, hex4(k) + "  Count: " + std::to_string(++count), 0x0A);
      history += hex4(k) + " ";
      if (history.size() > 75) history.erase(0, 5);
      put(video, 0, 21, std::string(80, ' '), 0x07);
      put(video, 0, 21, history, 0x07);
      if (k == kavri::key::kAltX) break;
      if (k == kavri::key::kIns) {
        const bool tall = cursor.tall();
        cursor.startLine = tall ? 12 : 0;
      }
      if (k == kavri::key::kDel) cursor.row = cursor.row == 20 ? VideoMemory::kRows : 20;
      if (k == kavri::key::ctrl('e')) throw std::runtime_error("demo exception");
    }
    return 0;
  } catch (const kavri::TerminationRequested& t) {
    // Asked to end by a signal: the terminal was put right as it went, then the signal's own
    // ending.
    std::signal(t.signal, SIG_DFL);
    std::raise(t.signal);
    return 128 + t.signal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "term_demo: %s\n", e.what());
    return 3;
  }
}
