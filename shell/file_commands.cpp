// The file commands: Save, Load, Save-List, Save-Label, the save prompt and the block files.
#include <string>

#include "asm/object_file.h"
#include "shell/file_commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr WindowRect kPromptWindow{30, 10, 60, 12};
constexpr WindowRect kRecoveryWindow{10, 10, 70, 13};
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
  editor_.setTitle(tk_.fileDialogs.shown(sourceFileName_));
}

// The caller's `name` goes to the dialog by reference and afterwards holds the name that was
// written, which is why saveSource can adopt it. With `listing` set, first and last are not used:
// the listing is made from the whole line table.
bool FileCommands::writeLines(bool listing, std::string& name, std::string_view extension,
                              int first, int last, bool ownFile) {
  if (!tk_.fileDialogs.save(name, extension, ownFile)) return false;
  const std::string text =
      listing ? listingFileText(program_.lines) : sourceFileText(program_.lines, first, last);
  // Written beside the old file and renamed into place: a failure leaves the old one whole.
  if (const Opened<void> written = replaceFile(tk_.fileDialogs.path(name), text); !written) {
    tk_.menus.errorBox(false, dosError(written.reason()));
    return false;
  }
  return true;
}

// The flag, the name and the recovery file are touched only after the write succeeded. A cancelled
// or failed save therefore leaves the source modified under its old name.
void FileCommands::saveSource() {
  std::string name = sourceFileName_;
  if (!writeLines(false, name, kSourceExtension, 1, program_.lines.lineCount(), true)) return;
  program_.lines.setModified(false);
  setSourceFileName(name);
  sourceSaved(name);
}

std::filesystem::path FileCommands::recoveryPath(std::string_view sourceName) const {
  std::filesystem::path p = tk_.fileDialogs.path(sourceName);
  // += appends to the file name itself, so PROG.MSA gives PROG.MSA.save beside it; /= would make
  // the suffix a separate path component.
  p += kRecoverySuffix;
  return p;
}

void FileCommands::sourceSaved(const std::string& name) {
  // The error_code form does not throw on a file system error, and a missing recovery file, the
  // usual case, is not an error at all.
  std::error_code ec;
  std::filesystem::remove(recoveryPath(name), ec);
}

std::string FileCommands::writeRecovery() {
  if (!program_.lines.modified()) return {};
  const std::filesystem::path path = recoveryPath(sourceFileName_);
  if (const Opened<void> written =
          replaceFile(path, sourceFileText(program_.lines, 1, program_.lines.lineCount()));
      !written)
    return "the unsaved source could not be kept: " + written.reason();
  return "the unsaved source was written to " + path.string() + "; Load of " + sourceFileName_ +
         " offers it";
}

bool FileCommands::offerRecovery(const std::string& name) {
  const std::filesystem::path recovery = recoveryPath(name);
  std::error_code ec;
  // With `ec` a failed query gives a status that does not count as existing, so nothing is offered
  // and the caller goes on with the file itself.
  const std::filesystem::file_status status = std::filesystem::status(recovery, ec);
  if (!std::filesystem::exists(status)) return false;
  if (!std::filesystem::is_regular_file(status)) {
    // Not read, and not removed: it is not a file this program wrote.
    tk_.menus.errorBox(false, tk_.fileDialogs.shown(recovery.filename().string()) +
                                  " is not a regular file: no unsaved changes are read from it");
    return false;
  }
  const Colours& c = tk_.screen.colours();
  tk_.openBox(kRecoveryWindow, " Recovery ", c.alertFrame, c.alertText);
  // 59 columns inside the frame (70 - 10 - 1), of which " holds unsaved changes" takes 22, leaving
  // 37 for the name. A longer name keeps its last 34 characters behind "...": one of 40 loses its
  // first 6.
  const int width = kRecoveryWindow.right - kRecoveryWindow.left - 1;
  std::string file = tk_.fileDialogs.shown(recovery.filename().string());
  if (static_cast<int>(file.size()) > width - 22)
    file = "..." + file.substr(file.size() - static_cast<std::size_t>(width - 25));
  tk_.console.write(file + " holds unsaved changes");
  tk_.console.gotoXY(1, 2);
  tk_.console.write("Load them in place of the file? (Y/N)");
  char answer = 0;
  // Setting bit 0x20 folds case, so Y (0x59) becomes y (0x79). Keys other than Y and N, Esc
  // included, just wait for the next one, because N deletes the recovery file and must be a
  // deliberate answer.
  while (answer != 'y' && answer != 'n') {
    tk_.keyboard.waitForKey();
    answer = static_cast<char>(key::charOf(tk_.keyboard.lastKey()) | 0x20);
  }
  tk_.screen.closeWindow();
  tk_.keyboard.clearKey();
  if (answer == 'n') {
    std::filesystem::remove(recovery, ec);
    return false;
  }
  SourceLoad load = loadSourceFile(program_.lines, recovery);
  while (!load && tk_.menus.errorBox(true, dosError(load.reason)) == Command::kRetry)
    load = loadSourceFile(program_.lines, recovery);
  // The recovery file could not be read and Retry was not chosen: it stays on disk, and false
  // sends loadSource on to the ordinary file.
  if (!load) return false;
  // Not yet in the source file: the next save puts it there and removes the recovery file.
  program_.lines.setModified(true);
  showLoadReport(cutReport(load));
  return true;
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
  // Only Esc and N are told apart, so any other key, Enter for example, counts as yes and opens
  // the save dialog.
  if ((key::charOf(answer) | 0x20) != 'n') {
    // A yes whose save did not happen (cancelled in the dialog, or failed) keeps the source
    // and abandons the caller's action.
    std::string copy = name;
    if (!writeLines(false, copy, kSourceExtension, 1, program_.lines.lineCount(), true))
      return false;
    sourceSaved(copy);
  }
  // Reached after N as well, without a write: the changes are given up and no longer count as
  // unsaved.
  program_.lines.setModified(false);
  return true;
}

// The order matters. The new name is chosen first, so a cancelled dialog changes nothing;
// savePrompt must still see the old sourceFileName_, since it saves the old source; only then is
// the new name taken over.
void FileCommands::loadSource() {
  std::string name = sourceFileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(name, kSourceExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  if (!savePrompt(sourceFileName_)) return;
  tk_.keyboard.clearKey();
  setSourceFileName(name);
  // Asked before the kNoSuchFile case, because a program that was never saved can have a recovery
  // file while its source file does not exist.
  if (offerRecovery(name)) return;
  if (found == FileDialogs::Load::kNoSuchFile) {
    // A new program under that name; the next save creates the file.
    program_.lines.clearSource();
    return;
  }
  SourceLoad load = loadSourceFile(program_.lines, tk_.fileDialogs.path(name));
  while (!load && tk_.menus.errorBox(true, dosError(load.reason)) == Command::kRetry)
    load = loadSourceFile(program_.lines, tk_.fileDialogs.path(name));
  program_.lines.setModified(false);
  showLoadReport(cutReport(load));
}

void FileCommands::showLoadReport(const std::string& report) {
  if (report.empty()) return;
  // The report speaks of the source just loaded: that is what it is shown over.
  editor_.showProgram();
  tk_.menus.errorBox(false, report, kCutReportTopic);
}

// The program must compile with code before a name is even asked for. The name is derived afresh
// from the source's each time and not remembered, and since ownFile is left false, replacing an
// existing listing is asked about.
void FileCommands::saveListing() {
  if (!compiler_.compiledWithCode(kEmptyFirstLine)) return;
  std::string name = nameWithExtension(sourceFileName_, kListingExtension);
  writeLines(true, name, kListingExtension, 1, program_.lines.lineCount());
}

// The label file is offered under the source file's name up to its first ".".
void FileCommands::saveLabels() {
  std::string name = nameWithExtension(sourceFileName_, kLabelExtension);
  if (!tk_.fileDialogs.save(name, kLabelExtension)) return;
  if (const Opened<void> saved = saveLabelFile(program_.labels, tk_.fileDialogs.path(name)); !saved)
    tk_.menus.errorBox(false, dosError(saved.reason()));
}

// Passes blockFileName_ itself, so the dialog's name is offered again next time even if the write
// fails. The modified flag and the recovery file are left alone, as a block need not be the whole
// source.
bool FileCommands::blockWrite(int first, int last) {
  return writeLines(false, blockFileName_, kSourceExtension, first, last);
}

int FileCommands::blockRead(int at) {
  // The dialog works on a copy: blockFileName_ changes only once an existing file was chosen.
  std::string name = blockFileName_;
  if (tk_.fileDialogs.load(name, kSourceExtension) != FileDialogs::Load::kExisting) return 0;
  blockFileName_ = name;
  const SourceInsert insert = insertSourceFile(program_.lines, at, tk_.fileDialogs.path(name));
  if (!insert) {
    tk_.menus.errorBox(false, dosError(insert.reason));
    return 0;
  }
  // A file that added no lines leaves the flag as it was. The report is checked separately, since
  // lines can go in and still leave something to tell.
  if (insert.inserted > 0) program_.lines.setModified(true);
  if (const std::string report = insertReport(insert); !report.empty())
    tk_.menus.errorBox(false, report, kCutReportTopic);
  return insert.inserted;
}

}  // namespace kavri
