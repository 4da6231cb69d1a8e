#pragma once
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/video.h"

namespace kavri {

// The console layer under the window toolkit: the current window, the cursor, the current
// attribute, clearing, positioning and writing at the cursor with wrap and scroll, plus the
// millisecond delay and the free heap figure. It writes straight into video memory.
class Console {
 public:
  // Corner of the current window: 0-based screen column and row, inclusive. As a word the column
  // is the low byte and the row the high byte.
  struct Corner {
    std::uint8_t col = 0;
    std::uint8_t row = 0;
    std::uint16_t word() const { return static_cast<std::uint16_t>(row << 8 | col); }
    static Corner fromWord(std::uint16_t w) {
      return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
    }
  };

  Console(VideoMemory& video, Clock& clock, Heap& heap)
      : video_(video), clock_(clock), heap_(heap) {}

  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }
  Clock& clock() { return clock_; }
  Heap& heap() { return heap_; }

  Corner windowMin() const { return min_; }
  Corner windowMax() const { return max_; }
  // Sets the corners as they are, without checks (restoring a saved state, widening to a frame).
  void setCorners(Corner min, Corner max) {
    min_ = min;
    max_ = max;
  }
  int windowWidth() const { return max_.col - min_.col + 1; }
  int windowHeight() const { return max_.row - min_.row + 1; }

  // 1-based screen coordinates; ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom
  // <= 25. Puts the cursor at the window's top-left cell.
  void setWindow(int left, int top, int right, int bottom);
  // Fills the window with blanks in the current attribute; cursor to its top-left cell.
  void clearWindow();
  // Relative to the current window; ignored outside it.
  void gotoXY(int col, int row);
  int whereX() const { return cursor_.col - min_.col + 1; }
  int whereY() const { return cursor_.row - min_.row + 1; }
  // Writes at the cursor in the current attribute: wraps at the right edge, scrolls at the
  // bottom; CR goes to column 1, LF to the next row.
  void write(std::string_view text);

  // The attribute writes and clears use.
  std::uint8_t textAttr() const { return textAttr_; }
  void setTextAttr(std::uint8_t attr) { textAttr_ = attr; }
  // Snow-free writes are a concern of CGA adapters only; this platform never has one.
  bool snow() const { return false; }

  void delay(std::uint32_t ms) { clock_.delayMs(ms); }
  std::size_t freeHeap() const { return heap_.freeBytes(); }

  // The hardware cursor, in screen coordinates (set by the toolkit's update cursor).
  HardwareCursor& cursor() { return cursor_; }
  const HardwareCursor& cursor() const { return cursor_; }
  void setCursorShape(std::uint8_t start, std::uint8_t end) {
    cursor_.startLine = start;
    cursor_.endLine = end;
  }

 private:
  void newLine();

  VideoMemory& video_;
  Clock& clock_;
  Heap& heap_;
  Corner min_{0, 0};
  Corner max_{VideoMemory::kCols - 1, VideoMemory::kRows - 1};
  HardwareCursor cursor_;
  std::uint8_t textAttr_ = 0x07;
};

}  // namespace kavri
