#pragma once
#include <string_view>

#include "asm/assembler.h"
#include "shell/dispatcher.h"
#include "shell/program.h"
#include "shell/screen_adapters.h"
#include "shell/toolkit.h"

namespace kavri {

// Compile (F9) and the guard every command that needs assembled code runs first; also the
// assembler's and disassembler's windows on the screen.
class Compiler {
 public:
  Compiler(Toolkit& tk, Program& program)
      : tk_(tk), program_(program), ui_(tk), commandUi_(tk, false) {}

  void registerCommands(Dispatcher& d);
  // What a Compile does to the rest of the program (the breakpoint list, the object transfer
  // flag); set once the owners of both exist.
  void setHooks(CompileHooks hooks) { hooks_ = std::move(hooks); }

  // Compile (F9): a key pressed meanwhile stops it and then acts.
  void compile();
  // Compiles when needed; true when the program is assembled and line 1 has an instruction.
  // An empty line 1 shows `emptyFirstLine` in an error box when one is given (a failed Compile
  // has shown the error it stopped at). This Compile, which a run, Save-List or Save-Intel does
  // by itself, reads no key: the keys typed meanwhile act after the command, in order.
  bool compiledWithCode(std::string_view emptyFirstLine = {});

  ProgressUi& progressUi() { return ui_; }
  CompileUi& compileUi() { return ui_; }

 private:
  Toolkit& tk_;
  Program& program_;
  ScreenCompileUi ui_;
  ScreenCompileUi commandUi_;  // the Compile inside another command: keys left waiting
  CompileHooks hooks_;
};

}  // namespace kavri
