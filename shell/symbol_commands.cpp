// Load Symbols, and the program's labels and the loaded names as one lookup.
#include "shell/symbol_commands.h"

#include <filesystem>
#include <unordered_set>

#include "base/file_name.h"
#include "base/numfmt.h"
#include "shell/commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kLabelExtension = "LBL";
}  // namespace

void SymbolCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kLoadSymbols, [this] { loadSymbols(); });
}

std::unordered_set<std::string> SymbolCommands::programLabels() const {
  std::unordered_set<std::string> labels;
  const LineTable& lines = program_.lines;
  for (int i = 1; i <= lines.lineCount(); ++i)
    if (!lines.line(i).label().empty()) labels.insert(lines.line(i).label());
  return labels;
}

// The file is offered as the last one loaded, else as the source's label file; the note is one
// box: what the file gave, the names that kept an earlier value, what was left out and why.
void SymbolCommands::loadSymbols() {
  const std::string_view topic = commandInfo(Command::kLoadSymbols).helpTopic;
  std::string name =
      fileName_.empty() ? nameWithExtension(files_.sourceFileName(), kLabelExtension) : fileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(name, kLabelExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  tk_.keyboard.clearKey();
  const std::filesystem::path path = tk_.fileDialogs.path(name);
  const Opened<SymbolFile> read = readSymbolFile(path);
  if (!read) {
    tk_.menus.errorBox(false, dosError(read.reason()), topic);
    return;
  }
  fileName_ = name;
  const std::unordered_set<std::string> own = programLabels();
  const SymbolLoad load = loaded_.add(
      path.string(), *read, [&own](std::string_view n) { return own.contains(std::string(n)); });
  if (namesChanged_) namesChanged_();
  std::string note = path.filename().string() + ":";
  for (const std::string& part : symbolLoadNotes(load, 1)) note += " " + part + ";";
  note.pop_back();
  tk_.menus.errorBox(false, note, topic);
}

std::optional<std::uint16_t> SymbolCommands::addressOf(std::string_view name) const {
  if (labelsCurrent())
    if (const std::optional<std::uint16_t> own = program_.labels.value(name)) return own;
  return loaded_.addressOf(name);
}

std::optional<std::string_view> SymbolCommands::nameAt(std::uint16_t address) const {
  if (labelsCurrent()) {
    const LabelTable& labels = program_.labels;
    for (int s = 1; s <= labels.count(); ++s)
      if (parseHex(labels.valueText(s)) == address) return labels.name(s);
  }
  return loaded_.nameAt(address);
}

// The closer of the program's label and the loaded name at or below the address; the program's
// on a tie.
std::optional<NearName> SymbolCommands::nearest(std::uint16_t address) const {
  std::optional<NearName> best = loaded_.nearest(address);
  if (!labelsCurrent()) return best;
  const LabelTable& labels = program_.labels;
  bool own = false;
  for (int s = 1; s <= labels.count(); ++s) {
    const std::uint16_t at = parseHex(labels.valueText(s));
    if (at > address) continue;
    const auto offset = static_cast<std::uint16_t>(address - at);
    if (!best || offset < best->offset || (offset == best->offset && !own)) {
      best = NearName{labels.name(s), offset};
      own = true;
    }
  }
  return best;
}

}  // namespace kavri
