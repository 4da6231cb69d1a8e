#pragma once
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "shell/compiler.h"
#include "shell/decompile.h"
#include "shell/dispatcher.h"
#include "shell/program.h"
#include "shell/target.h"
#include "shell/toolkit.h"

namespace kavri {

// Decompile Mem. and Decompile Disk: their "Decompile" form, whose fields keep Start and Length,
// the binary file name, and the note on what a Decompile left out.
class DecompileCommands {
 public:
  DecompileCommands(Toolkit& tk, Program& program, EditorView& editor, Target& target,
                    Compiler& compiler);

  void registerCommands(Dispatcher& d);
  void buildStatusLines();
  std::vector<const StatusLine*> statusLines() const { return {&status_}; }

  void decompileMemory();  // Decompile Mem.
  void decompileDisk();    // Decompile Disk
  // F9 in the Decompile form: the range of settings() from target memory, or from the binary
  // file, disassembled into the source from the current line; true when the form is to close
  // (false after a "Dos Error" on the file). The note on what it left out, if anything, follows
  // once the form is closed and the editor redrawn.
  bool decompileFromTarget();
  bool decompileFromFile();

  // Start and Length: the Decompile form's fields, kept between uses.
  DecompileSettings settings() const;
  void setSettings(const DecompileSettings& range);
  const Form& form() const { return form_; }
  const std::string& binaryFileName() const { return binaryFileName_; }
  void setBinaryFileName(std::string name) { binaryFileName_ = std::move(name); }

 private:
  // The form of both commands; F9 (command 12) runs `from`'s read.
  void runForm(DecompileResult::From from);
  void execute();
  // The lines written from line `from` kept in view, the modified flag, the note kept for later.
  void finish(int from, const DecompileResult& result);

  Toolkit& tk_;
  Program& program_;
  EditorView& editor_;
  Target& target_;
  Compiler& compiler_;
  StatusLine status_;
  Form form_;
  std::string binaryFileName_ = "NONAME";
  std::optional<DecompileResult::From> decompiling_;  // while the form runs
  std::string note_;
};

}  // namespace kavri
