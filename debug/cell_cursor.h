#pragma once

namespace kavri {

// The grid of the memory and I/O port windows: five rows of eight values, each row led by its
// start (an address or a port number).
inline constexpr int kCellRows = 5;
inline constexpr int kCellsPerRow = 8;
inline constexpr int kCellCount = kCellRows * kCellsPerRow;

// The cell cursor: row 0..4, column 0..8 (0 is the row's start, 1..8 its values).
struct CellCursor {
  int row = 0;
  int column = 0;
  bool operator==(const CellCursor&) const = default;
};

enum class CursorMove { kUp, kDown, kLeft, kRight };

// Where a move puts the cursor, and by how much the window's start moves: -8 or +8 when the
// cursor would leave the grid at its top or bottom (the window then scrolls and reads again),
// else 0.
struct CursorStep {
  CellCursor to;
  int startDelta = 0;
  bool operator==(const CursorStep&) const = default;
};

// Up and Down keep the column; Left and Right run through the cells row by row, wrapping from
// a row's start to the last value of the row above and from a last value to the next row's
// start.
CursorStep moveCursor(CellCursor at, CursorMove move);

}  // namespace kavri
