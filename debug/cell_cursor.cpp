/*
 * Works out one step of the cell cursor from its position alone, leaving the scrolling and reading
 * to the caller.
 */
#include "debug/cell_cursor.h"

namespace kavri {

CursorStep moveCursor(CellCursor at, CursorMove move) {
  constexpr int kLastRow = kCellRows - 1;
  switch (move) {
    case CursorMove::kUp:
      if (at.row > 0) return {{at.row - 1, at.column}, 0};
      return {at, -kCellsPerRow};
    case CursorMove::kDown:
      if (at.row < kLastRow) return {{at.row + 1, at.column}, 0};
      return {at, kCellsPerRow};
    case CursorMove::kLeft:
      if (at.column > 0) return {{at.row, at.column - 1}, 0};
      if (at.row > 0) return {{at.row - 1, kCellsPerRow}, 0};
      // The start moves back 8, so the row above comes in as row 0 and the cursor stands on its
      // last value.
      return {{at.row, kCellsPerRow}, -kCellsPerRow};
    case CursorMove::kRight:
      if (at.column < kCellsPerRow) return {{at.row, at.column + 1}, 0};
      if (at.row < kLastRow) return {{at.row + 1, 0}, 0};
      return {{at.row, 0}, kCellsPerRow};
  }
  return {at, 0};
}

}  // namespace kavri
