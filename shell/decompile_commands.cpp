// The Decompile commands: target memory or a binary file disassembled into the source.
#include "shell/decompile_commands.h"
#include "shell/commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kBinaryExtension = "BIN";
bool emptyLine(const SourceLine& l) {
  return l.label().empty() && l.instruction().empty() && !l.hasExtension() && l.code().empty();
}
constexpr std::string_view kProgramFull = " The program has 3000 lines: no room for more ";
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
  const std::optional<int> count = beginInsert();
  if (!count) return true;
  const DecompileResult result = decompileTarget(target_.memoryLink(), program_.disassembler,
                                                 settings(), compiler_.progressUi());
  endInsert(from, *count, result.made.has_value());
  finish(from, result);
  return true;
}

bool DecompileCommands::decompileFromFile() {
  const int from = program_.lines.currentLine();
  const std::filesystem::path path = tk_.fileDialogs.path(binaryFileName_);
  bool room = true;
  auto read = [&] {
    const std::optional<int> count = beginInsert();
    room = count.has_value();
    if (!room) return std::optional<DecompileResult>(DecompileResult{});
    std::optional<DecompileResult> r =
        decompileFile(path, target_.memoryLink().dataBuffer(), program_.disassembler, settings(),
                      compiler_.progressUi());
    endInsert(from, *count, r && r->made);
    return r;
  };
  std::optional<DecompileResult> result = read();
  while (!result) {
    if (tk_.menus.errorBox(true, dosReadError(path)) != Command::kRetry) return false;
    result = read();
  }
  if (room) finish(from, *result);
  return true;
}

// The disassembler writes from the current line on; it is given a new line after the last one,
// so that no line of the program is written over.
std::optional<int> DecompileCommands::beginInsert() {
  LineTable& lines = program_.lines;
  const int count = lines.lineCount();
  // On the empty last line the output may start there: nothing is written over.
  if (lines.currentLine() == count && emptyLine(lines.line(count))) return count - 1;
  if (count >= LineTable::kLineLimit) {
    tk_.menus.errorBox(false, kProgramFull);
    return std::nullopt;
  }
  if (!lines.setLineCount(count + 1)) return std::nullopt;  // said " Out of Memory "
  lines.setCurrentLine(count + 1);
  return count;
}

// The output (lines count+1 up to the empty line the disassembler ends with) moves before line
// `from`, the lines from `from` on follow it, and that empty line goes: the program keeps every
// line it had. The block's lines move with them.
void DecompileCommands::endInsert(int from, int count, bool made) {
  LineTable& lines = program_.lines;
  if (count < from) return;      // written from the empty last line on, as the program ended
  int last = lines.lineCount();  // the last line of the output
  if (emptyLine(lines.line(last))) --last;  // the empty line after the output
  if (!made || last <= count) {
    lines.setLineCount(count);
    lines.setCurrentLine(from);
    return;
  }
  const int added = last - count;
  lines.rotateLines(from, count + 1, last);
  lines.setLineCount(last);
  lines.setCurrentLine(from + added);
  const LineTable::Block b = lines.block();
  if (b.start >= from) lines.setBlockStart(b.start + added);
  if (b.end >= from) lines.setBlockEnd(b.end + added);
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
