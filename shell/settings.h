#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/opened.h"
#include "board/console.h"
#include "board/timer.h"
#include "config/config_file.h"
#include "link/link_config.h"
#include "ui/forms.h"

namespace kavri {

// The program's settings: the field records of the Option-Run and Configuration forms. The forms
// edit them in place and the configuration file (config/config_file.h) is a raw copy of both
// record arrays; every value the program uses is read from the records when it is used, so there
// is no copy to go stale.
class Settings {
 public:
  // Field numbers of the Option-Run form, then of the Configuration form.
  using RunOption = config::RunOption;
  using ConfigField = config::ConfigField;
  using enum config::RunOption;
  using enum config::ConfigField;
  static constexpr std::size_t kRunOptionBytes = config::kRunOptionBytes;
  static constexpr std::size_t kConfigurationBytes = config::kConfigurationBytes;
  static constexpr std::size_t kFileBytes = config::kFileBytes;
  static constexpr const char* kFileName = config::kFileName;

  // The built-in defaults.
  Settings();

  Form& runOptions() { return runOptions_; }
  Form& configuration() { return configuration_; }
  const Form& runOptions() const { return runOptions_; }
  const Form& configuration() const { return configuration_; }
  // Both forms' status line (set by the program once it has built it).
  void setStatusLine(const StatusLine* line);

  // The run options.
  int speed() const { return runOptions_.field(kSpeed).number; }
  bool refreshMemory() const { return runOptions_.field(kRefreshMemory).set; }
  bool refreshPort() const { return runOptions_.field(kRefreshPort).set; }
  bool autoReset() const { return runOptions_.field(kAutoReset).set; }
  bool autoDecompile() const { return runOptions_.field(kAutoDecompile).set; }
  // History: the steps the built-in board's history holds (0: none kept).
  static constexpr int kHistoryField = static_cast<int>(config::kRunOptionCount) + config::kHistory;
  std::size_t historyLength() const {
    return static_cast<std::size_t>(std::max<int>(runOptions_.field(kHistoryField).number, 0));
  }
  // Ld Par: on, start-up leaves the target alone; off, it runs Initialize.
  bool ldPar() const { return configuration_.field(kLdPar).set; }
  void setLdPar(bool on) { configuration_.field(kLdPar).set = on; }
  // Color: the colour scheme, else the monochrome one.
  bool colour() const { return configuration_.field(kColour).set; }
  void setColour(bool on) { configuration_.field(kColour).set = on; }
  // Com-Port, Baud.Rate, TimeOut and the monitor addresses, as the links read them.
  LinkConfig link() const;
  std::uint16_t stackPointer() const { return configuration_.field(kStackPointer).hex; }
  std::uint8_t loPort() const { return lowByte(kLoPort); }
  std::uint8_t hiPort() const { return lowByte(kHiPort); }
  std::uint8_t idBoard() const { return lowByte(kIdBoard); }
  // The built-in board's timer (Timer T: its period in T-states, 0 off; Int Bus: the byte its
  // interrupt puts on the data bus) and console ports (Con.Data, Con.Stat).
  TimerSettings timer() const;
  ConsolePorts consolePorts() const { return {lowByte(kConsoleData), lowByte(kConsoleStatus)}; }
  // Timer T as the board takes it, a whole number from 0 to config::kMaxTimerPeriod, put back
  // into its field, so the form shows the period in use; true when the typed value changed.
  bool settleTimerPeriod();

  // The configuration file: every record, kFileBytes of them.
  std::string fileBytes() const;
  // Puts `bytes` over the records from the first byte on (a shorter file changes only the bytes
  // it holds; bytes past kFileBytes are not looked at). False, with nothing changed, when a record
  // would then not be one the program can use (config::accepts()).
  bool loadBytes(std::span<const std::uint8_t> bytes);
  // Reads the file and loads it; false (nothing changed) when it cannot be read or is refused.
  bool loadFile(const std::filesystem::path& path);
  // Writes the file beside the old one and renames it into place; the system's reason when that
  // failed (the old file is then whole).
  Opened<void> saveFile(const std::filesystem::path& path) const;

 private:
  // Both forms' records, copied out and put back.
  config::Records records() const;
  void setRecords(const config::Records& records);

  std::uint8_t lowByte(ConfigField n) const {
    return static_cast<std::uint8_t>(configuration_.field(n).hex & 0xFF);
  }

  Form runOptions_;
  Form configuration_;
};

}  // namespace kavri
