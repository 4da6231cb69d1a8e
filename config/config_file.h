#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "config/field_record.h"

// The configuration file: the Option-Run form's 5 field records, then the Configuration form's 15,
// then the records added since, each as its 516-byte record. A file is taken whole or refused:
// every record it leaves must be one the forms can use in place of the built-in one. A file
// written before a record was added ends before it, and so leaves it as it is.
namespace kavri::config {

// Field numbers of the Option-Run records.
enum RunOption { kSpeed = 1, kRefreshMemory, kRefreshPort, kAutoReset, kAutoDecompile };
// Field numbers of the Configuration records.
enum ConfigField {
  kComPort = 1,
  kBaudRate,
  kTimeOut,
  kPBufReg,
  kStackPointer,
  kLoPort,
  kHiPort,
  kAddrRtg,
  kLdPar,
  kIdBoard,
  kColour,
  // The built-in board's devices, taken at the next target reset or Initialize.
  kTimerPeriod,
  kInterruptBus,
  kConsoleData,
  kConsoleStatus,
};

// Records added after both forms' records, in file order, each with the form that shows it.
enum AddedField {
  kHistory = 1,  // Option-Run: the steps the built-in board's history holds
};

inline constexpr std::size_t kRunOptionCount = 5;
inline constexpr std::size_t kConfigurationCount = 15;
inline constexpr std::size_t kAddedCount = 1;
inline constexpr std::size_t kRunOptionBytes = kRunOptionCount * FieldRecord::kRecordSize;  // 2580
inline constexpr std::size_t kConfigurationBytes =
    kConfigurationCount * FieldRecord::kRecordSize;  // 7740
// A file of the first layout: the Option-Run form's 5 records and the Configuration form's first
// 11, before the board's devices had settings. Such a file leaves the later records as they are.
inline constexpr std::size_t kFirstFileBytes = 8256;
// Where the added records start: after both forms' records.
inline constexpr std::size_t kAddedOffset = kRunOptionBytes + kConfigurationBytes;  // 10320
inline constexpr std::size_t kFileBytes =
    kAddedOffset + kAddedCount * FieldRecord::kRecordSize;  // 10836
// The largest timer period the Configuration form takes, in T-states (the field's 8 columns).
inline constexpr double kMaxTimerPeriod = 99999999;
inline constexpr const char* kFileName = "KAVRI.CFG";

// Columns and rows inside a form's frame: where the positions of its records must lie.
struct Interior {
  int width = 0, height = 0;
};
inline constexpr Interior kRunOptionsInterior{24, 6};
inline constexpr Interior kConfigurationInterior{24, 15};

// Both record arrays, in file order.
struct Records {
  std::array<FieldRecord, kRunOptionCount> runOptions;
  std::array<FieldRecord, kConfigurationCount> configuration;
  std::array<FieldRecord, kAddedCount> added;

  const FieldRecord& field(RunOption n) const { return runOptions.at(n - 1U); }
  const FieldRecord& field(ConfigField n) const { return configuration.at(n - 1U); }
  const FieldRecord& field(AddedField n) const { return added.at(n - 1U); }
};

// The built-in records: what the delivered file holds.
Records builtIn();

// The file's bytes: every record of both arrays, kFileBytes of them.
std::string fileBytes(const Records& records);
// `bytes` put over the records of `current` from the first byte on (a shorter file changes only
// the bytes it holds; bytes past kFileBytes are not looked at); nullopt when a record would then
// not be one the program can use (see accepts()).
std::optional<Records> loadBytes(const Records& current, std::span<const std::uint8_t> bytes);
// The file's first kFileBytes loaded over `current`; nullopt when it cannot be read or is
// refused.
std::optional<Records> loadFile(const Records& current, const std::filesystem::path& path);

// Whether `loaded` may take the place of the built-in record `builtIn` in a form with `interior`:
// the same kind, a position inside the interior, decimal limits inside the built-in ones with the
// value between them, the built-in digit count with a value of at most that many digits.
bool accepts(const FieldRecord& builtIn, const FieldRecord& loaded, Interior interior);

}  // namespace kavri::config
