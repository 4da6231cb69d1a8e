#pragma once
#include <span>
#include <string>
#include <vector>

#include "board/watch_device.h"
#include "shell/dispatcher.h"
#include "shell/target.h"
#include "shell/toolkit.h"
#include "symbols/lookup.h"

namespace kavri {

// The watchpoints: up to eight ranges, each watched for the CPU's reads, writes, IN and OUT on
// the built-in board, and the Watchpoints window that edits them. The list lives for the session;
// the board's watch device holds what it gives it. An external board's monitor cannot watch, so
// there the list is refused.
class WatchpointCommands {
 public:
  WatchpointCommands(Toolkit& tk, Target& target) : tk_(tk), target_(target) {}

  void registerCommands(Dispatcher& d);
  // The names a row's addresses may be typed as: the program's labels and the loaded symbols.
  void setSymbols(const SymbolLookup* symbols) { symbols_ = symbols; }
  // The forms' status line with Del for the entry under the cursor.
  void buildStatusLines(const StatusLine& formStatus);
  const StatusLine& statusLine() const { return status_; }

  std::span<const Watchpoint> list() const { return list_; }
  // The list becomes `list` (at most WatchDevice::kMax) and reaches the board; false, with the
  // list unchanged, on an external board, which is said.
  bool set(std::vector<Watchpoint> list);
  void editWatchpoints();  // Watchpoints: the window

  // The note of a run the watches stopped: the watchpoints, each access with its address and
  // bytes, and the address of the instruction that made them. It fits the error box's rows.
  static std::string noteText(const WatchDevice::Hits& hits);

  static constexpr std::string_view kExternalBoard =
      "External board: its monitor cannot watch; no watchpoint is set";
  static constexpr std::string_view kNotWatched =
      "External board: the watchpoints are not watched on this run";

 private:
  Toolkit& tk_;
  Target& target_;
  const SymbolLookup* symbols_ = nullptr;
  std::vector<Watchpoint> list_;
  StatusLine status_;
};

}  // namespace kavri
