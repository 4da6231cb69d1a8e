#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "debug/cell_cursor.h"
#include "link/mem_link.h"
#include "platform/keys.h"
#include "symbols/lookup.h"
#include "ui/forms.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// What the memory and I/O port windows have in common: five rows of eight values read from the
// target into the first 40 bytes of the target data buffer, each row led by its start, and the
// edit loop with the cell cursor. The windows differ in what a start is (a 16-bit address or an
// 8-bit port number), how the values are read and written, and what a row shows besides.
class CellWindow {
 public:
  struct Look {
    WindowRect window;  // the whole frame
    std::string_view title;
    int startDigits;          // hex digits of a row's start: 4 for an address, 2 for a port
    std::uint16_t startMask;  // 0xFFFF or 0xFF: the start wraps at that
    KeyCode readKey;          // the window's own read key (Alt-F4, Alt-F5)
    std::uint8_t Colours::*frame;
    std::uint8_t Colours::*text;
    std::uint8_t Colours::*selected;
    std::uint8_t Colours::*changed;
  };

  CellWindow(const Look& look, Screen& screen, Keyboard& keyboard, Menus& menus, FormHost& host,
             MemoryAccessLink& link, const StatusLine* status);
  virtual ~CellWindow() = default;
  CellWindow(const CellWindow&) = delete;
  CellWindow& operator=(const CellWindow&) = delete;

  // The single frame drawn and the values read; the window stays until the end of the program.
  void open();
  // The values read from the target again and the five rows drawn; a value that differs from
  // what the window showed at its address the time before shows in the changed colour.
  void refresh();
  // The values shown in the changed colour drawn plain again: a stop the window was not read
  // after changed nothing that it shows as changed.
  void clearChanges();
  // The edit loop on the cell cursor, until Esc. The window's frame turns double while it runs.
  void edit();

  // The start of the first row, kept between uses.
  std::uint16_t start() const { return start_; }
  void setStart(std::uint16_t s) { start_ = static_cast<std::uint16_t>(s & look_.startMask); }
  // The names a row's start may be typed as (the memory window's addresses); nullptr for hex
  // only.
  void setSymbols(const SymbolLookup* symbols) { symbols_ = symbols; }
  static constexpr int kTypedNameMax = 16;

  // Where the cursor was left by the last edit.
  CellCursor cursor() const { return cursor_; }

  // Column of a cell inside the window: column 0 (the row's start) at 1, value c at 3c + d - 1
  // where d is the start's number of digits, so that the values follow the start's ":".
  int cellColumn(int column) const { return column == 0 ? 1 : 3 * column + look_.startDigits - 1; }

 protected:
  // The 40 values as the buffer holds them; value c of row r is cells()[8r + c - 1].
  std::span<std::uint8_t> cells() { return link_.dataBuffer().first(kCellCount); }
  std::span<const std::uint8_t> cells() const { return link_.dataBuffer().first(kCellCount); }
  // The address or port of the value at `index` (0..39).
  std::uint16_t at(int index) const {
    return static_cast<std::uint16_t>((start_ + index) & look_.startMask);
  }
  MemoryAccessLink& link() { return link_; }
  Screen& screen() { return screen_; }
  Menus& menus() { return menus_; }
  std::uint8_t textAttr() const { return screen_.colours().*look_.text; }

  // Reads the 40 values into the buffer; false when nothing was read and the rows are to stay
  // as they are.
  virtual bool read() = 0;
  // The two characters a value shows: "--" for one that did not arrive.
  virtual std::string valueText(int index) const;
  // Whether the value at `index` came from the target at its last read or write; one that did
  // not (the link has said why) shows "--" rather than what the buffer held before.
  bool arrived(int index) const { return !missing_.test(static_cast<std::size_t>(index)); }
  void setArrived(int index, bool arrived) {
    missing_.set(static_cast<std::size_t>(index), !arrived);
  }
  // What a value shows besides its digits (the memory window's character), drawn with the row
  // and again with the cell, so that both stay true to the buffer.
  virtual void drawValueExtra(int /*index*/) {}
  // Whether Enter on the value edits it.
  virtual bool editable(int /*index*/) const { return true; }
  // After Enter on the value at `index`: `typed` when the user changed the text (it is written
  // to the target), else the value is read again into the buffer.
  virtual void store(int index, std::uint8_t typed, bool changed) = 0;

 private:
  void drawRows();
  void drawCell(bool selected);
  // What value `index` shows, when it shows one (not "--", not "XX").
  std::optional<std::uint8_t> shownValue(int index) const;
  // The changed values marked, comparing with what was shown from `before`; then the shown
  // values are the buffer's.
  void markChanges(std::uint16_t before);
  std::uint16_t rowStart(int row) const {
    return static_cast<std::uint16_t>((start_ + kCellsPerRow * row) & look_.startMask);
  }
  // The index of the value under the cursor (its column is a value's, not 0).
  int cursorIndex() const { return kCellsPerRow * cursor_.row + cursor_.column - 1; }
  // The start made `value` for row r of the cursor: start := value - 8r.
  void startAtRow(std::uint16_t value) {
    setStart(static_cast<std::uint16_t>(value - kCellsPerRow * cursor_.row));
  }
  void enterKey();
  void conversionKey();
  // The start typed on a row: hex digits, or a name the symbols know; a box says why anything
  // else is refused.
  std::optional<std::uint16_t> typedStart(std::string_view typed);

  Look look_;
  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  FormHost& host_;
  MemoryAccessLink& link_;
  const StatusLine* status_;
  const SymbolLookup* symbols_ = nullptr;
  std::uint16_t start_ = 0;
  CellCursor cursor_;
  std::bitset<kCellCount> missing_;
  bool open_ = false;
  // What each value showed at the last draw, from shownStart_; which ones showed a value.
  std::array<std::uint8_t, kCellCount> shown_{};
  std::bitset<kCellCount> shownValid_;
  std::uint16_t shownStart_ = 0;
  std::bitset<kCellCount> changed_;
};

}  // namespace kavri
