#pragma once
#include <array>
#include <cstdint>

namespace kavri {

// One text cell: a code page 437 character and its attribute (background in the high nibble,
// foreground in the low nibble, bit 7 a bright background).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The text screen's video memory: 25 rows of 80 cells. Every direct write of the toolkit lands
// here; a display presents it on the user's terminal.
class VideoMemory {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  // 0-based screen column and row.
  Cell& at(int col, int row) { return cells_[index(col, row)]; }
  const Cell& at(int col, int row) const { return cells_[index(col, row)]; }
  const std::array<Cell, kCols * kRows>& cells() const { return cells_; }

 private:
  static std::size_t index(int col, int row) {
    return static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
  }

  std::array<Cell, kCols * kRows> cells_{};
};

// The hardware cursor: its 0-based screen position and its shape as scan lines (of a 14-line
// character box). A position outside the screen (row 25) hides it.
struct HardwareCursor {
  int col = 0;
  int row = 0;
  std::uint8_t startLine = 12;
  std::uint8_t endLine = 13;

  bool visible() const {
    return row >= 0 && row < VideoMemory::kRows && col >= 0 && col < VideoMemory::kCols;
  }
  // A cursor that starts in the upper half of the box is the tall (insert) cursor.
  bool tall() const { return startLine < 10; }
};

}  // namespace kavri
