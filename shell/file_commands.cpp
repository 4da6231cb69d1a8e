// The file commands: Save, Load, Save-List, Save-Label, the save prompt and the block files.
#include <string>

#include "asm/object_file.h"
#include "shell/app.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr int kPromptLeft = 30, kPromptTop = 10, kPromptRight = 60, kPromptBottom = 12;
constexpr std::size_t kTitleMax = 64;  // characters of the editor's title
constexpr std::string_view kSourceExtension = "MSA";
constexpr std::string_view kListingExtension = "LST";
constexpr std::string_view kLabelExtension = "LBL";
constexpr std::string_view kEmptyFirstLine = "No listing: line 1 has no instruction";
}  // namespace

void App::setSourceFileName(std::string name) {
  sourceFileName_ = std::move(name);
  // A long path keeps its end, where the file's own name is.
  std::string title = sourceFileName_;
  if (title.size() > kTitleMax) title = "..." + title.substr(title.size() - (kTitleMax - 3));
  editor_.setTitle(title);
}

bool App::writeLines(bool listing, std::string& name, std::string_view extension, int first,
                     int last) {
  if (!fileDialogs_.save(name, extension)) return false;
  const std::string text = listing ? listingFileText(lines_) : sourceFileText(lines_, first, last);
  // Written beside the old file and renamed into place: a failure leaves the old one whole.
  if (!writeFileReplacing(fileDialogs_.path(name), text)) {
    menus_.errorBox(false, kDosError);
    return false;
  }
  return true;
}

void App::saveSource() {
  std::string name = sourceFileName_;
  if (!writeLines(false, name, kSourceExtension, 1, lines_.lineCount())) return;
  lines_.setModified(false);
  setSourceFileName(name);
}

bool App::savePrompt(const std::string& name) {
  if (!lines_.modified()) {
    keyboard_.clearKey();
    return true;
  }
  const Colours& c = screen_.colours();
  screen_.openWindow(kPromptLeft, kPromptTop, kPromptRight, kPromptBottom, " Warning ",
                     c.alertFrame, c.alertFrame);
  console_.setTextAttr(c.alertText);
  console_.clearWindow();
  console_.write("Save editor file? (Y/N)");
  keyboard_.waitForKey();
  screen_.closeWindow();
  const KeyCode answer = keyboard_.lastKey();
  if (answer == key::kEsc) return false;
  if ((key::charOf(answer) | 0x20) != 'n') {
    // A yes whose save did not happen (cancelled in the dialog, or failed) keeps the source
    // and abandons the caller's action.
    std::string copy = name;
    if (!writeLines(false, copy, kSourceExtension, 1, lines_.lineCount())) return false;
  }
  lines_.setModified(false);
  return true;
}

void App::loadSource() {
  std::string name = sourceFileName_;
  const FileDialogs::Load found = fileDialogs_.load(name, kSourceExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  if (!savePrompt(sourceFileName_)) return;
  keyboard_.clearKey();
  setSourceFileName(name);
  if (found == FileDialogs::Load::kNoSuchFile) {
    // A new program under that name; the next save creates the file.
    lines_.clearSource();
    return;
  }
  SourceLoad load = loadSourceFile(lines_, fileDialogs_.path(name));
  while (!load && menus_.errorBox(true, kDosError) == Command::kRetry)
    load = loadSourceFile(lines_, fileDialogs_.path(name));
  lines_.setModified(false);
  if (const std::string report = cutReport(load); !report.empty())
    menus_.errorBox(false, report, kCutReportTopic);
}

void App::saveListing() {
  if (!compiledWithCode(kEmptyFirstLine)) return;
  std::string name = nameWithExtension(sourceFileName_, kListingExtension);
  writeLines(true, name, kListingExtension, 1, lines_.lineCount());
}

// The label file is offered under the source file's name up to its first ".".
void App::saveLabels() {
  std::string name = nameWithExtension(sourceFileName_, kLabelExtension);
  if (!fileDialogs_.save(name, kLabelExtension)) return;
  if (!saveLabelFile(labels_, fileDialogs_.path(name))) menus_.errorBox(false, kDosError);
}

bool App::blockWrite(int first, int last) {
  return writeLines(false, blockFileName_, kSourceExtension, first, last);
}

int App::blockRead(int at) {
  std::string name = blockFileName_;
  if (fileDialogs_.load(name, kSourceExtension) != FileDialogs::Load::kExisting) return 0;
  blockFileName_ = name;
  const SourceInsert insert = insertSourceFile(lines_, at, fileDialogs_.path(name));
  if (!insert) {
    menus_.errorBox(false, kDosError);
    return 0;
  }
  if (insert.inserted > 0) lines_.setModified(true);
  if (const std::string report = insertReport(insert); !report.empty())
    menus_.errorBox(false, report, kCutReportTopic);
  return insert.inserted;
}

}  // namespace kavri
