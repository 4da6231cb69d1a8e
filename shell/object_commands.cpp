// Object output: make object current, Trasf Ogg, Save-Intel, Load-Intel and the external objects
// of EXTOGG lines.
#include <string>

#include "asm/assembler.h"
#include "asm/object_file.h"
#include "asm/object_output.h"
#include "base/file_name.h"
#include "base/numfmt.h"
#include "link/monitor_areas.h"
#include "shell/app.h"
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
class App::ScreenObjectTarget final : public ObjectTarget {
 public:
  explicit ScreenObjectTarget(App& app) : app_(app) {}
  bool writeBlock(std::uint16_t address, std::span<const std::uint8_t> bytes) override {
    return app_.writeObjectBytes(address, bytes, overMonitor_);
  }
  bool loadExternal(std::string_view operand) override {
    // The source's directory ("/" or "\" ends it), the operand and the object extension.
    const std::string_view source = app_.sourceFileName_;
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
  App& app_;
  std::optional<MonitorArea> overMonitor_;
};

bool App::writeObjectBytes(std::uint16_t address, std::span<const std::uint8_t> bytes,
                           std::optional<MonitorArea>& overMonitor) {
  if (!overMonitor) overMonitor = monitorAreaHit(settings_.link(), address, bytes.size());
  memLink_.writeMemoryBlock(address, bytes);
  return !memLink_.failed();
}

bool App::makeObjectCurrent() {
  if (!compiledWithCode()) return false;
  if (!objectTransfer_) return true;
  ScreenObjectTarget target(*this);
  // A write that did not arrive leaves the target stale: the flag stays set for the next run.
  if (writeObjectToTarget(lines_, memLink_.dataBuffer(), target, compileUi()))
    objectTransfer_ = false;
  // Written all the same: the board may differ from the one the areas describe.
  if (target.overMonitor()) menus_.errorBox(false, overMonitorText(*target.overMonitor()));
  return true;
}

void App::transferObject() {
  objectTransfer_ = true;
  makeObjectCurrent();
}

void App::saveIntel() {
  if (!compiledWithCode()) return;
  std::string name = nameWithExtension(sourceFileName_, kObjectExtension);
  if (!fileDialogs_.save(name, kObjectExtension)) return;
  objectFileName_ = name;
  if (!saveObjectFile(lines_, fileDialogs_.path(name), &progressUi()))
    menus_.errorBox(false, kDosError);
}

App::ObjectLoad App::loadObjectIntoTarget() {
  ProgressUi& ui = progressUi();
  ui.openWindow(kLoadingWindow);
  ui.writeAt(1, 1, " Load objet to memory");
  ObjectLoad load;
  ObjectReadReport report;
  const auto start = readObjectFile(
      fileDialogs_.path(objectFileName_),
      [&](std::uint16_t address, std::span<const std::uint8_t> data) {
        if (!writeObjectBytes(address, data, load.overMonitor)) load.written = false;
        ui.writeAt(1, 2, hexText(address, 4));
      },
      &report);
  ui.closeWindow();
  if (!start) {
    menus_.errorBox(false, kDosError);
    load.written = false;
    return load;
  }
  load.start = *start;
  if (!report.bad.empty()) {
    menus_.errorBox(false, recordsText(report.bad, ": bad record, not written"));
    load.written = false;
  }
  if (!report.cut.empty())
    menus_.errorBox(false, recordsText(report.cut, ": cut short, its complete bytes written"));
  return load;
}

void App::loadIntel() {
  std::string name = objectFileName_;
  if (fileDialogs_.load(name, kObjectExtension) != FileDialogs::Load::kExisting) return;
  objectFileName_ = name;
  const ObjectLoad load = loadObjectIntoTarget();
  if (load.overMonitor) menus_.errorBox(false, overMonitorText(*load.overMonitor));
  lines_.line(lines_.lineCount()).setInstruction("JP " + hexLiteral(parseHex(load.start), 4));
  lines_.setNeedsCompile(true);
  lines_.setModified(true);
}

}  // namespace kavri
