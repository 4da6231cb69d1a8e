// The file commands: Save, Load, Save-List, Save-Label, the save prompt and the block files.
#include <string>

#include "asm/object_file.h"
#include "shell/file_commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr WindowRect kPromptWindow{30, 10, 60, 12};
constexpr std::size_t kTitleMax = 64;  // characters of the editor's title
constexpr std::string_view kSourceExtension = "MSA";
constexpr std::string_view kListingExtension = "LST";
constexpr std::string_view kLabelExtension = "LBL";
constexpr std::string_view kEmptyFirstLine = "No listing: line 1 has no instruction";
}  // namespace

void FileCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kSaveMnem, [this] { saveSource(); });
  d.on(Command::kLoadMnem, [this] { loadSource(); });
  d.on(Command::kSaveList, [this] { saveListing(); });
  d.on(Command::kSaveLabel, [this] { saveLabels(); });
  d.on(Command::kImportAsm, [this] { importAsm(); });
}

void FileCommands::setSourceFileName(std::string name) {
  sourceFileName_ = std::move(name);
  std::string title = sourceFileName_;
  if (title.size() > kTitleMax) title = "..." + title.substr(title.size() - (kTitleMax - 3));
  editor_.setTitle(title);
}

bool FileCommands::writeLines(bool listing, std::string& name, std::string_view extension,
                              int first, int last) {
  if (!tk_.fileDialogs.save(name, extension)) return false;
  const std::string text =
      listing ? listingFileText(program_.lines) : sourceFileText(program_.lines, first, last);
  // Written beside the old file and renamed into place: a failure leaves the old one whole.
  if (!writeFileReplacing(tk_.fileDialogs.path(name), text)) {
    tk_.menus.errorBox(false, kDosError);
    return false;
  }
  return true;
}

void FileCommands::saveSource() {
  std::string name = sourceFileName_;
  if (!writeLines(false, name, kSourceExtension, 1, program_.lines.lineCount())) return;
  program_.lines.setModified(false);
  setSourceFileName(name);
}

bool FileCommands::savePrompt(const std::string& name) {
  if (!program_.lines.modified()) {
    tk_.keyboard.clearKey();
    return true;
  }
  const Colours& c = tk_.screen.colours();
  tk_.openBox(kPromptWindow, " Warning ", c.alertFrame, c.alertText);
  tk_.console.write("Save editor file? (Y/N)");
  tk_.keyboard.waitForKey();
  tk_.screen.closeWindow();
  const KeyCode answer = tk_.keyboard.lastKey();
  if (answer == key::kEsc) return false;
  if ((key::charOf(answer) | 0x20) != 'n') {
    // A yes whose save did not happen (cancelled in the dialog, or failed) keeps the source
    // and abandons the caller's action.
    std::string copy = name;
    if (!writeLines(false, copy, kSourceExtension, 1, program_.lines.lineCount())) return false;
  }
  program_.lines.setModified(false);
  return true;
}

void FileCommands::loadSource() {
  std::string name = sourceFileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(name, kSourceExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  if (!savePrompt(sourceFileName_)) return;
  tk_.keyboard.clearKey();
  setSourceFileName(name);
  if (found == FileDialogs::Load::kNoSuchFile) {
    // A new program under that name; the next save creates the file.
    program_.lines.clearSource();
    return;
  }
  SourceLoad load = loadSourceFile(program_.lines, tk_.fileDialogs.path(name));
  while (!load && tk_.menus.errorBox(true, kDosError) == Command::kRetry)
    load = loadSourceFile(program_.lines, tk_.fileDialogs.path(name));
  program_.lines.setModified(false);
  if (const std::string report = cutReport(load); !report.empty())
    tk_.menus.errorBox(false, report, kCutReportTopic);
}

void FileCommands::saveListing() {
  if (!compiler_.compiledWithCode(kEmptyFirstLine)) return;
  std::string name = nameWithExtension(sourceFileName_, kListingExtension);
  writeLines(true, name, kListingExtension, 1, program_.lines.lineCount());
}

// The label file is offered under the source file's name up to its first ".".
void FileCommands::saveLabels() {
  std::string name = nameWithExtension(sourceFileName_, kLabelExtension);
  if (!tk_.fileDialogs.save(name, kLabelExtension)) return;
  if (!saveLabelFile(program_.labels, tk_.fileDialogs.path(name)))
    tk_.menus.errorBox(false, kDosError);
}

bool FileCommands::blockWrite(int first, int last) {
  return writeLines(false, blockFileName_, kSourceExtension, first, last);
}

int FileCommands::blockRead(int at) {
  std::string name = blockFileName_;
  if (tk_.fileDialogs.load(name, kSourceExtension) != FileDialogs::Load::kExisting) return 0;
  blockFileName_ = name;
  const SourceInsert insert = insertSourceFile(program_.lines, at, tk_.fileDialogs.path(name));
  if (!insert) {
    tk_.menus.errorBox(false, kDosError);
    return 0;
  }
  if (insert.inserted > 0) program_.lines.setModified(true);
  if (const std::string report = insertReport(insert); !report.empty())
    tk_.menus.errorBox(false, report, kCutReportTopic);
  return insert.inserted;
}

}  // namespace kavri
