// The Decompile commands: target memory or a binary file disassembled into the source.
#include "shell/app.h"
#include "shell/commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kBinaryExtension = "BIN";
}  // namespace

DecompileSettings App::decompileSettings() const {
  return decompileRange(decompileForm_);
}

void App::setDecompileSettings(const DecompileSettings& range) {
  setDecompileRange(decompileForm_, range);
}

void App::decompileMemory() {
  keyboard_.clearKey();
  runDecompileForm(DecompileResult::From::kMemory);
}

void App::decompileDisk() {
  keyboard_.clearKey();
  std::string name = binaryFileName_;
  if (fileDialogs_.load(name, kBinaryExtension) == FileDialogs::Load::kCancelled) return;
  binaryFileName_ = name;
  if (keyboard_.lastKey() == key::kEsc) return;
  runDecompileForm(DecompileResult::From::kFile);
}

void App::runDecompileForm(DecompileResult::From from) {
  decompiling_ = from;
  decompileNote_.clear();
  forms_.run(decompileForm_);
  decompiling_.reset();
  editor_.redrawLines();
  // Said once the form is gone and the lines are on the screen.
  if (!decompileNote_.empty()) {
    const Command command = from == DecompileResult::From::kMemory ? Command::kDecompileMemory
                                                                   : Command::kDecompileDisk;
    menus_.errorBox(false, decompileNote_, commandInfo(command).helpTopic);
    decompileNote_.clear();
  }
}

// Command 12, the form's F9: the read, then Esc closes the form.
void App::decompileExecute() {
  if (!decompiling_) return;
  const bool done =
      *decompiling_ == DecompileResult::From::kMemory ? decompileFromTarget() : decompileFromFile();
  // Esc that left the "Dos Error" box must not close the form too.
  keyboard_.putKey(done ? key::kEsc : 0);
}

bool App::decompileFromTarget() {
  const int from = lines_.currentLine();
  finishDecompile(from,
                  decompileTarget(memLink_, disassembler_, decompileSettings(), progressUi()));
  return true;
}

bool App::decompileFromFile() {
  const int from = lines_.currentLine();
  const std::filesystem::path path = fileDialogs_.path(binaryFileName_);
  auto read = [&] {
    return decompileFile(path, memLink_.dataBuffer(), disassembler_, decompileSettings(),
                         progressUi());
  };
  std::optional<DecompileResult> result = read();
  while (!result) {
    if (menus_.errorBox(true, kDosError) != Command::kRetry) return false;
    result = read();
  }
  finishDecompile(from, *result);
  return true;
}

void App::finishDecompile(int from, const DecompileResult& result) {
  if (result.made) {
    // The source now holds lines no file has: Quit and Load ask before they are lost.
    lines_.setModified(true);
    editor_.followCurrentLine(from);
  }
  decompileNote_ = decompileReport(result);
}

}  // namespace kavri
