// The Decompile commands: target memory or a binary file disassembled into the source.
#include "shell/app.h"
#include "shell/commands.h"
#include "source/source_file.h"

namespace kavri {

bool App::decompileFromTarget() {
  const int from = lines_.currentLine();
  finishDecompile(from, decompileTarget(memLink_, disassembler_, decompile_, progressUi()));
  return true;
}

bool App::decompileFromFile() {
  const int from = lines_.currentLine();
  const std::filesystem::path path = fileDialogs_.path(binaryFileName_);
  std::optional<DecompileResult> result =
      decompileFile(path, memLink_.dataBuffer(), disassembler_, decompile_, progressUi());
  while (!result) {
    if (menus_.errorBox(true, kDosError) != Command::kRetry) return false;
    result = decompileFile(path, memLink_.dataBuffer(), disassembler_, decompile_, progressUi());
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
  editor_.redrawLines();
  const Command command = result.from == DecompileResult::From::kMemory ? Command::kDecompileMemory
                                                                        : Command::kDecompileDisk;
  if (const std::string report = decompileReport(result); !report.empty())
    menus_.errorBox(false, report, commandInfo(command).helpTopic);
}

}  // namespace kavri
