#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/breakpoints.h"
#include "debug/condition.h"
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
  // Edit Brk-Ptr: the Break-Points window; F2 there edits the condition of the entry under the
  // cursor.
  void editBreakpoints();
  // The address a condition's name stands for (the names of setSymbols()).
  std::optional<std::uint16_t> addressOf(std::string_view name) const;

  // Conditions during a run command. startRun() counts every entry's hits from 0; reached()
  // answers whether a program stopped at `pc` stays stopped: a breakpoint there without a
  // condition, or whose condition holds for the Nth time, stops it; one whose condition is false
  // or whose count is not reached lets it go on. A condition that cannot be worked out stops it,
  // with the reason in `note`.
  struct Verdict {
    bool stop = true;
    std::string note;
  };
  void startRun();
  Verdict reached(std::uint16_t pc, const RegisterBlock& regs,
                  const StopCondition::MemoryReader& memory);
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
  // The condition window of entry `index`: typed until it reads without error or Esc.
  void editCondition(std::size_t index);

  const SymbolLookup* symbols_ = nullptr;
  BreakpointList list_;
  StatusLine status_;
  std::vector<unsigned> hits_;  // per entry, in this run command
};

}  // namespace kavri
