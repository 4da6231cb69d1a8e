#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "editor/editor.h"
#include "shell/compiler.h"
#include "shell/dispatcher.h"
#include "shell/program.h"
#include "shell/toolkit.h"

namespace kavri {

// The file commands and the names they remember: Save-Mnem, Load-Mnem, Save-List, Save-Label,
// the save prompt, and the block files of the editor's Ctrl-K W and Ctrl-K R.
class FileCommands {
 public:
  FileCommands(Toolkit& tk, Program& program, EditorView& editor, Compiler& compiler)
      : tk_(tk), program_(program), editor_(editor), compiler_(compiler) {}

  void registerCommands(Dispatcher& d);

  void saveSource();   // Save-Mnem, F2
  void loadSource();   // Load-Mnem, F3
  void saveListing();  // Save-List
  void saveLabels();   // Save-Label
  // Asks "Save editor file? (Y/N)" when the source is modified; true when the caller's action
  // (Quit, Load) may go on: the source was saved, or the user said N. False after Esc, and
  // after a yes whose save was cancelled in the dialog or failed; the modified flag then stays.
  bool savePrompt(const std::string& name);
  // Ctrl-K W: lines first..last into a file named in the save dialog (the block file name).
  bool blockWrite(int first, int last);
  // Ctrl-K R: the lines of a file named in the load dialog inserted before line `at`; the number
  // of lines inserted (0 when nothing was).
  int blockRead(int at);
  // Import-Asm: a source written for another assembler, named in the load dialog, converted and
  // made the program under its name with .MSA (asking first, as Load-Mnem does); nothing is
  // written until it is saved.
  void importAsm();

  // The recovery file: the modified source written beside its file when a signal ends the
  // program, offered when that source is next started with or loaded.
  static constexpr std::string_view kRecoverySuffix = ".save";
  std::filesystem::path recoveryPath(std::string_view sourceName) const;
  // Writes the modified source to its recovery file. Nothing is asked: the program is ending.
  // Returns where it went, or why it could not be written; empty when it was not modified.
  std::string writeRecovery();
  // When the source `name` has a recovery file, asks whether to load it in place of the file;
  // true when it was loaded (the source then counts as modified). N removes the recovery file.
  bool offerRecovery(const std::string& name);

  const std::string& sourceFileName() const { return sourceFileName_; }
  // The name and the editor's title; a long path keeps its end, where the file's own name is.
  void setSourceFileName(std::string name);
  const std::string& blockFileName() const { return blockFileName_; }

 private:
  // Runs the save dialog on `name`, then writes lines first..last (as a listing when `listing`);
  // true when the file was written. A failure shows "Dos Error" and leaves the old file whole.
  // An existing file is replaced after a question, unless `ownFile` (the source, offered under
  // its own name).
  bool writeLines(bool listing, std::string& name, std::string_view extension, int first, int last,
                  bool ownFile = false);
  // After the whole source was saved as `name`: its recovery file is older, and goes.
  void sourceSaved(const std::string& name);
  // A load's report (cut lines, lines left out), when there is one, over the loaded source.
  void showLoadReport(const std::string& report);

  Toolkit& tk_;
  Program& program_;
  EditorView& editor_;
  Compiler& compiler_;
  std::string sourceFileName_ = "NONAME.MSA";
  std::string blockFileName_ = "NONAME";
  std::string importFileName_ = "*.ASM";
};

}  // namespace kavri
