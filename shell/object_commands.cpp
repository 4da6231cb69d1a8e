// Object output: make object current, Trasf Ogg, Save-Intel, Load-Intel and the external objects
// of EXTOGG lines.
#include <algorithm>
#include <array>
#include <string>

#include "asm/assembler.h"
#include "asm/object_file.h"
#include "asm/object_output.h"
#include "base/file_name.h"
#include "base/numfmt.h"
#include "link/monitor_areas.h"
#include "shell/object_commands.h"
#include "source/source_file.h"

namespace kavri {

namespace {
constexpr std::string_view kObjectExtension = "A01";
constexpr AsmWindow kLoadingWindow{AsmWindowKind::compiling, 30, 10, 60, 13, " Loading "};

// The error box text that names the records a load left out or cut.
std::string recordsText(const std::vector<int>& numbers, std::string_view what) {
  std::string text = numbers.size() == 1 ? "Record in line " : "Records in lines ";
  for (std::size_t i = 0; i < numbers.size() && i < 3; ++i)
    text += (i ? "," : "") + std::to_string(numbers[i]);
  if (numbers.size() > 3) text += ",...";
  return text + std::string(what);
}

std::string overMonitorText(const MonitorArea& area) {
  return "Object over monitor memory " + hexText(area.first, 4) + "H-" + hexText(area.last, 4) +
         "H (" + std::string(area.use) + ")";
}
}  // namespace

// The target side of make object current: blocks over the memory-access link, external objects
// through the loader.
class ObjectCommands::TransferTarget final : public ObjectTarget {
 public:
  explicit TransferTarget(ObjectCommands& app) : app_(app) {}
  bool writeBlock(std::uint16_t address, std::span<const std::uint8_t> bytes) override {
    return app_.writeObjectBytes(address, bytes, overMonitor_);
  }
  bool loadExternal(std::string_view operand) override {
    // The source's directory ("/" or "\" ends it), the operand and the object extension.
    const std::string_view source = app_.files_.sourceFileName();
    const std::string_view folder = source.substr(0, source.size() - fileNamePart(source).size());
    app_.objectFileName_ =
        std::string(folder) + std::string(operand) + "." + std::string(kObjectExtension);
    const ObjectLoad load = app_.loadObjectIntoTarget();
    if (!overMonitor_) overMonitor_ = load.overMonitor;
    return load.written;
  }
  // The first monitor area a write touched.
  const std::optional<MonitorArea>& overMonitor() const { return overMonitor_; }

 private:
  ObjectCommands& app_;
  std::optional<MonitorArea> overMonitor_;
};

bool ObjectCommands::writeObjectBytes(std::uint16_t address, std::span<const std::uint8_t> bytes,
                                      std::optional<MonitorArea>& overMonitor) {
  if (!overMonitor) overMonitor = monitorAreaHit(settings_.link(), address, bytes.size());
  MemoryAccessLink& link = target_.memoryLink();
  link.writeMemoryBlock(address, bytes);
  return !link.failed() && readsBack(address, bytes);
}

// The block writes of the monitor get no answer, so a write the line lost would go unseen: the
// bytes are read again and compared. A byte that differs is named once.
bool ObjectCommands::readsBack(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  MemoryAccessLink& link = target_.memoryLink();
  std::array<std::uint8_t, kReadBackChunk> back{};
  for (std::size_t at = 0; at < bytes.size(); at += back.size()) {
    const std::size_t n = std::min(back.size(), bytes.size() - at);
    const auto from = static_cast<std::uint16_t>(address + at);
    const std::span<std::uint8_t> into = std::span(back).first(n);
    if (link.readMemoryBlock(from, into) < n) return false;  // the link has said why
    const auto [differs, _] = std::ranges::mismatch(into, bytes.subspan(at, n));
    if (differs != into.end()) {
      const auto where = static_cast<std::uint16_t>(from + (differs - into.begin()));
      tk_.menus.errorBox(false,
                         "Object not verified: " + hexText(where, 4) + "H holds other bytes");
      return false;
    }
  }
  return true;
}

void ObjectCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kTransferObject, [this] { transferObject(); });
  d.on(Command::kSaveIntel, [this] { saveIntel(); });
  d.on(Command::kLoadIntel, [this] { loadIntel(); });
}

bool ObjectCommands::makeObjectCurrent() {
  if (!compiler_.compiledWithCode()) return false;
  if (!objectTransfer_) return true;
  TransferTarget target(*this);
  // A write that did not read back leaves the target stale: the flag stays set for the next run,
  // and this run does not start on code the target may not hold.
  const bool verified = writeObjectToTarget(program_.lines, target_.memoryLink().dataBuffer(),
                                            target, compiler_.compileUi());
  if (verified) objectTransfer_ = false;
  // Written all the same: the board may differ from the one the areas describe.
  if (target.overMonitor()) tk_.menus.errorBox(false, overMonitorText(*target.overMonitor()));
  return verified;
}

void ObjectCommands::transferObject() {
  objectTransfer_ = true;
  makeObjectCurrent();
}

void ObjectCommands::saveIntel() {
  if (!compiler_.compiledWithCode()) return;
  std::string name = nameWithExtension(files_.sourceFileName(), kObjectExtension);
  if (!tk_.fileDialogs.save(name, kObjectExtension)) return;
  objectFileName_ = name;
  if (const Opened<void> saved =
          saveObjectFile(program_.lines, tk_.fileDialogs.path(name), &compiler_.progressUi());
      !saved)
    tk_.menus.errorBox(false, dosError(saved.reason()));
}

ObjectCommands::ObjectLoad ObjectCommands::loadObjectIntoTarget() {
  ProgressUi& ui = compiler_.progressUi();
  ui.openWindow(kLoadingWindow);
  ui.writeAt(1, 1, " Load objet to memory");
  ObjectLoad load;
  ObjectReadReport report;
  const auto start = readObjectFile(
      tk_.fileDialogs.path(objectFileName_),
      [&](std::uint16_t address, std::span<const std::uint8_t> data) {
        if (!writeObjectBytes(address, data, load.overMonitor)) load.written = false;
        ui.writeAt(1, 2, hexText(address, 4));
      },
      &report);
  ui.closeWindow();
  if (!start) {
    tk_.menus.errorBox(false, dosReadError(tk_.fileDialogs.path(objectFileName_)));
    load.written = false;
    return load;
  }
  load.start = *start;
  if (!report.bad.empty()) {
    tk_.menus.errorBox(false, recordsText(report.bad, ": bad record, not written"));
    load.written = false;
  }
  if (!report.cut.empty())
    tk_.menus.errorBox(false, recordsText(report.cut, ": cut short, its complete bytes written"));
  return load;
}

void ObjectCommands::loadIntel() {
  std::string name = objectFileName_;
  const FileDialogs::Load found = tk_.fileDialogs.load(name, kObjectExtension);
  if (found == FileDialogs::Load::kCancelled) return;
  if (found == FileDialogs::Load::kNoSuchFile) {
    // Nothing to load: said, not passed over.
    tk_.menus.errorBox(false,
                       dosError(tk_.fileDialogs.shown(name) + ": No such file or directory"));
    return;
  }
  objectFileName_ = name;
  const ObjectLoad load = loadObjectIntoTarget();
  if (load.overMonitor) tk_.menus.errorBox(false, overMonitorText(*load.overMonitor));
  program_.lines.line(program_.lines.lineCount())
      .setInstruction("JP " + hexLiteral(parseHex(load.start), 4));
  program_.lines.setNeedsCompile(true);
  program_.lines.setModified(true);
}

}  // namespace kavri
