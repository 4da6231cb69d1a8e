// The Decompile commands: target memory or a binary file disassembled into the source.
#include "shell/decompile_commands.h"
#include "shell/commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kBinaryExtension = "BIN";
}  // namespace

DecompileCommands::DecompileCommands(Toolkit& tk, Program& program, EditorView& editor,
                                     Target& target, Compiler& compiler)
    : tk_(tk),
      program_(program),
      editor_(editor),
      target_(target),
      compiler_(compiler),
      form_(decompileForm(&status_)) {}

void DecompileCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kDecompileMemory, [this] { decompileMemory(); });
  d.on(Command::kDecompileDisk, [this] { decompileDisk(); });
  d.on(Command::kDecompileExecute, [this] { execute(); });
}

void DecompileCommands::buildStatusLines() {
  status_ = {statusKey(tk_.menus, "~F1~ Help", Command::kHelp),
             statusKey(tk_.menus, "~F9~ Execute", Command::kDecompileExecute)};
}

DecompileSettings DecompileCommands::settings() const {
  return decompileRange(form_);
}

void DecompileCommands::setSettings(const DecompileSettings& range) {
  setDecompileRange(form_, range);
}

void DecompileCommands::decompileMemory() {
  tk_.keyboard.clearKey();
  runForm(DecompileResult::From::kMemory);
}

void DecompileCommands::decompileDisk() {
  tk_.keyboard.clearKey();
  std::string name = binaryFileName_;
  if (tk_.fileDialogs.load(name, kBinaryExtension) == FileDialogs::Load::kCancelled) return;
  binaryFileName_ = name;
  if (tk_.keyboard.lastKey() == key::kEsc) return;
  runForm(DecompileResult::From::kFile);
}

void DecompileCommands::runForm(DecompileResult::From from) {
  decompiling_ = from;
  note_.clear();
  tk_.forms.run(form_);
  decompiling_.reset();
  editor_.redrawLines();
  // Said once the form is gone and the lines are on the screen.
  if (!note_.empty()) {
    const Command command = from == DecompileResult::From::kMemory ? Command::kDecompileMemory
                                                                   : Command::kDecompileDisk;
    tk_.menus.errorBox(false, note_, commandInfo(command).helpTopic);
    note_.clear();
  }
}

// Command 12, the form's F9: the read, then Esc closes the form.
void DecompileCommands::execute() {
  if (!decompiling_) return;
  const bool done =
      *decompiling_ == DecompileResult::From::kMemory ? decompileFromTarget() : decompileFromFile();
  // Esc that left the "Dos Error" box must not close the form too.
  tk_.keyboard.putKey(done ? key::kEsc : 0);
}

bool DecompileCommands::decompileFromTarget() {
  const int from = program_.lines.currentLine();
  finish(from, decompileTarget(target_.memoryLink(), program_.disassembler, settings(),
                               compiler_.progressUi()));
  return true;
}

bool DecompileCommands::decompileFromFile() {
  const int from = program_.lines.currentLine();
  const std::filesystem::path path = tk_.fileDialogs.path(binaryFileName_);
  auto read = [&] {
    return decompileFile(path, target_.memoryLink().dataBuffer(), program_.disassembler, settings(),
                         compiler_.progressUi());
  };
  std::optional<DecompileResult> result = read();
  while (!result) {
    if (tk_.menus.errorBox(true, kDosError) != Command::kRetry) return false;
    result = read();
  }
  finish(from, *result);
  return true;
}

void DecompileCommands::finish(int from, const DecompileResult& result) {
  if (result.made) {
    // The source now holds lines no file has: Quit and Load ask before they are lost.
    program_.lines.setModified(true);
    editor_.followCurrentLine(from);
  }
  note_ = decompileReport(result);
}

}  // namespace kavri
