// Import-Asm: a source of another assembler converted into the program.
#include "base/file_name.h"
#include "import/importer.h"
#include "shell/commands.h"
#include "shell/file_commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {

constexpr std::string_view kAsmExtension = "ASM";

// The summary in the error box, which holds 76 characters: how many lines were read and
// written, renamed, not converted; the warnings when there are any.
std::string summaryBox(const importer::ImportResult& r) {
  using K = importer::ImportMessage::Kind;
  std::string text = "Imported: " + std::to_string(r.linesRead) + " read, " +
                     std::to_string(r.lineCount) + " written, " +
                     std::to_string(r.count(K::renamed)) + " renamed, " +
                     std::to_string(r.count(K::notConverted)) + " not converted";
  if (const int w = r.count(K::warning); w > 0)
    text += ", " + std::to_string(w) + (w == 1 ? " warning" : " warnings");
  return text;
}

}  // namespace

void FileCommands::importAsm() {
  const std::string_view topic = commandInfo(Command::kImportAsm).helpTopic;
  std::string name = importFileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(name, kAsmExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  tk_.keyboard.clearKey();
  if (found == FileDialogs::Load::kNoSuchFile) {
    tk_.menus.errorBox(false, kDosError);
    return;
  }
  importFileName_ = name;
  if (program_.database.entryCount() == 0) {
    tk_.menus.errorBox(false, InstructionDatabase::kNotFoundMessage);
    return;
  }
  const importer::ImportResult r =
      importer::importSource(program_.database, tk_.fileDialogs.path(name));
  if (!r.read) {
    tk_.menus.errorBox(false, kDosError);
    return;
  }
  // A program the editor cannot hold changes nothing; its page says what to do.
  if (!r.fits()) {
    tk_.menus.errorBox(false,
                       "Import: " + std::to_string(r.lineCount) + " lines and " +
                           std::to_string(r.labels) + " labels; KAVRI holds " +
                           std::to_string(LineTable::kLineLimit) + " lines and " +
                           std::to_string(LabelTable::kCapacity) + " labels",
                       topic);
    return;
  }
  if (!savePrompt(sourceFileName_)) return;
  tk_.keyboard.clearKey();
  if (!importer::fillLineTable(r, program_.lines)) {
    // The line table has shown " Out of Memory ": what fitted stays, as after a Load-Mnem.
    program_.lines.setModified(true);
    return;
  }
  // The new program has not been saved: Quit and Load ask first.
  program_.lines.setModified(true);
  setSourceFileName(nameWithExtension(name, "MSA"));
  // The cursor goes to the first line that needs the user, else to line 1.
  int first = 1;
  for (const importer::ImportMessage& m : r.messages) {
    if (m.kind != importer::ImportMessage::Kind::renamed && m.convertedLine > 0) {
      first = std::min(m.convertedLine, program_.lines.lineCount());
      break;
    }
  }
  program_.lines.setCurrentLine(first);
  editor_.goToLine(first);
  editor_.showProgram();  // the summary is shown over the new program and its name
  tk_.menus.errorBox(false, summaryBox(r), topic);
  if (!r.checkFailure.empty()) tk_.menus.errorBox(false, "Import: " + r.checkFailure, topic);
}

}  // namespace kavri
