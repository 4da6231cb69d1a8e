#include "shell/settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "source/source_file.h"

namespace kavri {

namespace {
constexpr WindowRect kRunOptionsWindow{30, 4, 55, 11};
constexpr WindowRect kConfigurationWindow{30, 4, 55, 16};

FormField box(int column, int row, const char* label, bool set) {
  return FormField::checkBox(column, row, label, 'X', ' ', set);
}
}  // namespace

Settings::Settings() {
  runOptions_.window = kRunOptionsWindow;
  runOptions_.title = "Option-Run";
  runOptions_.fields = {FormField::decimal(3, 1, "Speed", 200, 1, 32767),
                        box(3, 3, " Refr.Memory", false), box(3, 4, " Refr.Port", false),
                        box(3, 5, " Auto-Reset", false), box(3, 6, " Auto-Decompile", false)};
  configuration_.window = kConfigurationWindow;
  configuration_.title = "Configuration";
  configuration_.fields = {FormField::decimal(2, 1, "Com-Port", 1, 0, 3),
                           FormField::decimal(2, 2, "Baud.Rate", 12, 0, 255),
                           FormField::decimal(2, 3, "TimeOut", 1000, 1, 32000),
                           FormField::hexField(3, 4, "PBufReg", monitor::kDefaultRegisterBlock, 4),
                           FormField::hexField(3, 5, "SP", 0x9FF0, 4),
                           FormField::hexField(5, 6, "Lo Port", 0x04, 2),
                           FormField::hexField(5, 7, "Hi Port", 0x07, 2),
                           FormField::hexField(3, 8, "Addr Rtg", monitor::kDefaultRealTimeStart, 4),
                           box(4, 9, " Ld Par", true),
                           FormField::hexField(5, 10, "Id Board", 0x04, 2),
                           box(4, 11, " Color", true)};
}

void Settings::setStatusLine(const StatusLine* line) {
  runOptions_.status = line;
  configuration_.status = line;
}

LinkConfig Settings::link() const {
  LinkConfig c;
  c.comPort = static_cast<std::uint8_t>(
      std::clamp<int>(configuration_.field(kComPort).number, 0, kPortCount - 1));
  c.baudDivisor =
      static_cast<std::uint8_t>(std::clamp<int>(configuration_.field(kBaudRate).number, 0, 255));
  c.timeOut = static_cast<std::uint16_t>(std::max<int>(configuration_.field(kTimeOut).number, 1));
  c.pBufReg = configuration_.field(kPBufReg).hex;
  c.addrRtg = configuration_.field(kAddrRtg).hex;
  return c;
}

std::string Settings::fileBytes() const {
  std::string bytes;
  bytes.reserve(kFileBytes);
  for (const Form* form : {&runOptions_, &configuration_}) {
    for (const FormField& f : form->fields) {
      const FormField::Record r = f.record();
      bytes.append(r.begin(), r.end());
    }
  }
  return bytes;
}

bool Settings::accepts(const FormField& builtIn, const FormField& loaded, int width, int height) {
  if (loaded.kind != builtIn.kind) return false;
  if (loaded.column < 1 || loaded.column > width || loaded.row < 1 || loaded.row > height)
    return false;
  switch (builtIn.kind) {
    case FieldKind::kDecimal:
      return builtIn.minimum <= loaded.minimum && loaded.minimum <= loaded.maximum &&
             loaded.maximum <= builtIn.maximum && loaded.minimum <= loaded.number &&
             loaded.number <= loaded.maximum;
    case FieldKind::kHex:
      return loaded.digits == builtIn.digits &&
             (loaded.digits >= FormField::kMaxDigits || loaded.hex < (1U << (4 * loaded.digits)));
    case FieldKind::kCheckBox:
      return true;
    default:
      return false;  // the program's own forms hold no other kind
  }
}

bool Settings::loadBytes(std::span<const std::uint8_t> bytes) {
  std::string merged = fileBytes();
  const std::size_t n = std::min(bytes.size(), merged.size());
  std::copy_n(bytes.begin(), n, merged.begin());
  const Settings builtIn;
  std::vector<FormField> fields;
  std::size_t at = 0;
  for (const Form* form : {&builtIn.runOptions_, &builtIn.configuration_}) {
    for (const FormField& original : form->fields) {
      std::array<std::uint8_t, FormField::kRecordSize> record{};
      std::copy_n(merged.begin() + static_cast<std::ptrdiff_t>(at), record.size(), record.begin());
      at += record.size();
      const std::optional<FormField> loaded = FormField::fromRecord(record);
      if (!loaded || !accepts(original, *loaded, form->interiorWidth(), form->interiorHeight()))
        return false;
      fields.push_back(*loaded);
    }
  }
  auto next = fields.begin();
  for (Form* form : {&runOptions_, &configuration_}) {
    for (FormField& f : form->fields) f = *next++;
  }
  return true;
}

bool Settings::loadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> bytes(kFileBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return false;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return loadBytes(bytes);
}

bool Settings::saveFile(const std::filesystem::path& path) const {
  return writeFileReplacing(path, fileBytes());
}

}  // namespace kavri
