#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "debug/breakpoints.h"
#include "editor/editor.h"
#include "shell/dispatcher.h"
#include "shell/program.h"
#include "shell/toolkit.h"
#include "symbols/lookup.h"

namespace kavri {

// The breakpoint list and its commands: Toggle Brk-Ptr on the editor's line, the Break-Points
// window of Edit Brk-Ptr, and the clean-up of the list after a Compile.
class BreakpointCommands {
 public:
  BreakpointCommands(Toolkit& tk, Program& program, EditorView& editor)
      : tk_(tk), program_(program), editor_(editor) {}

  void registerCommands(Dispatcher& d);
  // The forms' status line and Del for the entry under the cursor.
  void buildStatusLines(const StatusLine& formStatus);
  const StatusLine& statusLine() const { return status_; }

  // The names a typed entry may be given as; nullptr for hex addresses only.
  void setSymbols(const SymbolLookup* symbols) { symbols_ = symbols; }

  BreakpointList& list() { return list_; }
  const BreakpointList& list() const { return list_; }

  void toggleBreakpoint();  // Toggle Brk-Ptr, Ctrl-F8: the address of the current line
  void editBreakpoints();   // Edit Brk-Ptr: the Break-Points window
  // After a Compile: an entry inside the code of a line before the first "END" but not where a
  // line starts leaves the list, and so does one set on a line when no line starts at its
  // address; the removed addresses are named in an error box.
  void pruneBreakpoints();

 private:
  // The address typed into an entry: hex digits, or a known name.
  std::optional<std::uint16_t> typedAddress(std::string_view typed) const;
  std::string notAnAddress(std::string_view typed) const;

  Toolkit& tk_;
  Program& program_;
  EditorView& editor_;
  const SymbolLookup* symbols_ = nullptr;
  BreakpointList list_;
  StatusLine status_;
};

}  // namespace kavri
