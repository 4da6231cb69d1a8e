/*
 * Builds the two forms from the built-in records, turns their fields into values in the ranges the
 * links and the timer take, and moves the records to and from the configuration file's bytes. A
 * load lays the file over a copy of the current records and puts the result back into the forms
 * only if it was accepted. History sits at the end of the run options form but has its own array
 * in the records, so copying out and putting back both treat it apart.
 */
#include "shell/settings.h"

#include <algorithm>
#include <cmath>

#include "source/source_file.h"

namespace kavri {

namespace {
constexpr WindowRect kRunOptionsWindow{30, 4, 55, 11};
constexpr WindowRect kConfigurationWindow{30, 4, 55, 20};

// The positions the file's accept rules allow are those inside these windows.
constexpr bool hasInterior(const WindowRect& w, config::Interior in) {
  // The borders are not counted: columns 30 to 55 leave 55 - 30 - 1 = 24 inside, rows 4 to 11
  // leave 6.
  return w.right - w.left - 1 == in.width && w.bottom - w.top - 1 == in.height;
}
static_assert(hasInterior(kRunOptionsWindow, config::kRunOptionsInterior));
static_assert(hasInterior(kConfigurationWindow, config::kConfigurationInterior));

// The cursor visits a one-column form's fields from top to bottom, wherever their records come.
void orderByRow(Form& form) {
  form.order.resize(form.fields.size());
  // Field numbers start at 1, so index 0 becomes field 1. The stable sort then keeps fields on the
  // same row in record order.
  for (std::size_t i = 0; i < form.order.size(); ++i) form.order[i] = static_cast<int>(i) + 1;
  std::stable_sort(form.order.begin(), form.order.end(),
                   [&form](int a, int b) { return form.field(a).row < form.field(b).row; });
}
}  // namespace

Settings::Settings() {
  runOptions_.window = kRunOptionsWindow;
  runOptions_.title = "Option-Run";
  configuration_.window = kConfigurationWindow;
  configuration_.title = "Configuration";
  const config::Records builtIn = config::builtIn();
  runOptions_.fields = std::vector<FormField>(builtIn.runOptions.begin(), builtIn.runOptions.end());
  // The records added since the first layout follow their form's first ones.
  runOptions_.fields.emplace_back(builtIn.field(config::kHistory));
  // Must follow the adding of History, as the order covers only the fields present.
  orderByRow(runOptions_);
  configuration_.fields =
      std::vector<FormField>(builtIn.configuration.begin(), builtIn.configuration.end());
}

void Settings::setStatusLine(const StatusLine* line) {
  runOptions_.status = line;
  configuration_.status = line;
}

LinkConfig Settings::link() const {
  LinkConfig c;
  c.comPort = static_cast<std::uint8_t>(
      std::clamp<int>(configuration_.field(kComPort).number, 0, kPortCount - 1));
  // Clamped before it is narrowed: 300 gives 255, where the cast alone would give 44.
  c.baudDivisor =
      static_cast<std::uint8_t>(std::clamp<int>(configuration_.field(kBaudRate).number, 0, 255));
  // Zero or a negative number becomes 1, so the links never get a time-out of 0 from such a field.
  c.timeOut = static_cast<std::uint16_t>(std::max<int>(configuration_.field(kTimeOut).number, 1));
  c.pBufReg = configuration_.field(kPBufReg).hex;
  c.addrRtg = configuration_.field(kAddrRtg).hex;
  return c;
}

TimerSettings Settings::timer() const {
  const double period = realValue(configuration_.field(kTimerPeriod).real);
  // An infinity or NaN counts as 0, since clamp would let a NaN through to the integer cast. A
  // typed -3.2 rounds to -3 and is then raised to 0.
  return {.period = static_cast<std::uint32_t>(std::clamp(
              std::round(std::isfinite(period) ? period : 0), 0.0, config::kMaxTimerPeriod)),
          .dataBus = lowByte(kInterruptBus)};
}

bool Settings::settleTimerPeriod() {
  FieldRecord& f = configuration_.field(kTimerPeriod);
  const auto settled = realBytes(timer().period);
  if (f.real == settled) return false;
  f.real = settled;
  return true;
}

config::Records Settings::records() const {
  config::Records r;
  // Copies only as many fields as the first layout holds; History, which follows them, goes into
  // its own array below.
  std::copy_n(runOptions_.fields.begin(), r.runOptions.size(), r.runOptions.begin());
  std::copy(configuration_.fields.begin(), configuration_.fields.end(), r.configuration.begin());
  r.added[config::kHistory - 1] = runOptions_.fields.at(kHistoryField - 1);
  return r;
}

void Settings::setRecords(const config::Records& records) {
  // The records only: these forms hold no field that refers to memory.
  for (std::size_t i = 0; i < records.runOptions.size(); ++i)
    static_cast<FieldRecord&>(runOptions_.fields.at(i)) = records.runOptions[i];
  // Assigning through the FieldRecord base leaves what FormField adds to it unchanged.
  for (std::size_t i = 0; i < records.configuration.size(); ++i)
    static_cast<FieldRecord&>(configuration_.fields.at(i)) = records.configuration[i];
  static_cast<FieldRecord&>(runOptions_.fields.at(kHistoryField - 1)) =
      records.field(config::kHistory);
  // The records just put in may place fields on other rows, so the cursor's order is built again.
  orderByRow(runOptions_);
}

std::string Settings::fileBytes() const {
  return config::fileBytes(records());
}

bool Settings::loadBytes(std::span<const std::uint8_t> bytes) {
  const std::optional<config::Records> loaded = config::loadBytes(records(), bytes);
  if (loaded) setRecords(*loaded);
  return loaded.has_value();
}

bool Settings::loadFile(const std::filesystem::path& path) {
  const std::optional<config::Records> loaded = config::loadFile(records(), path);
  if (loaded) setRecords(*loaded);
  return loaded.has_value();
}

Opened<void> Settings::saveFile(const std::filesystem::path& path) const {
  return replaceFile(path, fileBytes());
}

}  // namespace kavri
