/*
 * Supplies the built-in settings records and converts a full set of them to and from the
 * configuration file's bytes. Writing and loading both walk the three record arrays as one
 * sequence through recordAt(), which keeps the file order the same in both directions. Loading
 * lays the file's bytes over the encoded current records, decodes each result and checks it
 * against its built-in counterpart with accepts(). The caller gets a new set only when every
 * record passes; the current one is not modified.
 */
#include "config/config_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vector>

#include "link/monitor.h"

namespace kavri::config {

namespace {

FieldRecord box(int column, int row, const char* label, bool set) {
  return checkBoxRecord(column, row, label, 'X', ' ', set);
}

// A real field of whole numbers, as the timer's period.
FieldRecord wholeNumber(int column, int row, const char* label, double value) {
  FieldRecord f = fieldRecord(column, row, label, FieldKind::kReal);
  f.real = realBytes(value);
  f.decimals = 0;
  return f;
}

// 5 + 15 = 20 is the index of the first added record; with one added record the file holds 21.
constexpr std::size_t kFirstRecords = kRunOptionCount + kConfigurationCount;
constexpr std::size_t kRecordCount = kFirstRecords + kAddedCount;
// The form each added record is shown in.
constexpr std::array<Interior, kAddedCount> kAddedInterior = {kRunOptionsInterior};

// Record i of the file (0-based) and the interior of its form.
template <typename R>
auto& recordAt(R& records, std::size_t i) {
  // Indexes 0 to 4 are run options, 5 to 19 configuration and 20 the added record, so i = 7 is
  // configuration[2]. The result is a reference, through which loadBytes() stores what it decoded.
  if (i < kRunOptionCount) return records.runOptions[i];
  if (i < kFirstRecords) return records.configuration[i - kRunOptionCount];
  return records.added[i - kFirstRecords];
}
// The bounds must match those of recordAt(), or a record's position would be checked against the
// wrong form.
Interior interiorOf(std::size_t i) {
  if (i < kRunOptionCount) return kRunOptionsInterior;
  if (i < kFirstRecords) return kConfigurationInterior;
  return kAddedInterior[i - kFirstRecords];
}

}  // namespace

// These records are also the yardstick for accepts(): their kinds, limits and digit counts bound
// what a file may bring. An entry's place here is its place in the file and its field number, so
// moving one changes how existing files are read.
Records builtIn() {
  return {
      {decimalRecord(3, 1, "Speed", 200, 1, 32767), box(3, 3, " Refr.Memory", false),
       box(3, 4, " Refr.Port", false), box(3, 5, " Auto-Reset", false),
       box(3, 6, " Auto-Decompile", false)},
      {decimalRecord(2, 1, "Com-Port", 1, 0, 3), decimalRecord(2, 2, "Baud.Rate", 12, 0, 255),
       decimalRecord(2, 3, "TimeOut", 1000, 1, 32000),
       hexRecord(3, 4, "PBufReg", monitor::kDefaultRegisterBlock, 4),
       hexRecord(3, 5, "SP", 0x9FF0, 4), hexRecord(5, 6, "Lo Port", 0x04, 2),
       hexRecord(5, 7, "Hi Port", 0x07, 2),
       hexRecord(3, 8, "Addr Rtg", monitor::kDefaultRealTimeStart, 4), box(4, 9, " Ld Par", true),
       hexRecord(5, 10, "Id Board", 0x04, 2), box(4, 11, " Color", true),
       // The built-in board's timer (period in T-states, 0 off; the data-bus byte of its
       // interrupt) and its console's data and status ports.
       wholeNumber(1, 12, "Timer T", 0), hexRecord(5, 13, "Int Bus", 0xFF, 2),
       hexRecord(5, 14, "Con.Data", 0x06, 2), hexRecord(5, 15, "Con.Stat", 0x07, 2)},
      {decimalRecord(3, 2, "History", 10000, 0, 32767)}};
}

std::string fileBytes(const Records& records) {
  std::string bytes;
  bytes.reserve(kFileBytes);
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    const FieldRecord::Bytes r = encodeRecord(recordAt(records, i));
    bytes.append(r.begin(), r.end());
  }
  return bytes;
}

bool accepts(const FieldRecord& builtIn, const FieldRecord& loaded, Interior interior) {
  // Compared first because the switch below reads the members that belong to the built-in kind.
  if (loaded.kind != builtIn.kind) return false;
  if (loaded.column < 1 || loaded.column > interior.width || loaded.row < 1 ||
      loaded.row > interior.height)
    return false;
  switch (builtIn.kind) {
    case FieldKind::kDecimal:
      // A file may narrow the limits but not widen them: for built-in limits 0 to 3, a record with
      // 1 to 2 and value 1 passes, and one with 0 to 4 is refused.
      return builtIn.minimum <= loaded.minimum && loaded.minimum <= loaded.maximum &&
             loaded.maximum <= builtIn.maximum && loaded.minimum <= loaded.number &&
             loaded.number <= loaded.maximum;
    case FieldKind::kHex:
      // Two digits allow values below 1 << 8, so up to FF. With four digits the 16-bit value
      // always fits.
      return loaded.digits == builtIn.digits &&
             (loaded.digits >= FieldRecord::kMaxDigits || loaded.hex < (1U << (4 * loaded.digits)));
    case FieldKind::kCheckBox:
      return true;
    case FieldKind::kReal: {
      // The program's only real field is a count: a whole number from 0 to its maximum.
      const double v = realValue(loaded.real);
      return loaded.decimals == builtIn.decimals && v >= 0 && v <= kMaxTimerPeriod &&
             v == std::floor(v);
    }
    default:
      return false;  // the program's own forms hold no other kind
  }
}

std::optional<Records> loadBytes(const Records& current, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> merged(kFileBytes);
  const std::string currentBytes = fileBytes(current);
  std::copy(currentBytes.begin(), currentBytes.end(), merged.begin());
  // A file of 8256 bytes covers 16 records of 516, so records 16 to 20 keep their current values.
  // If a file ends inside a record, that record mixes new and current bytes and must still pass
  // the checks.
  std::copy_n(bytes.begin(), std::min(bytes.size(), merged.size()), merged.begin());
  const Records builtIns = builtIn();
  Records loaded;
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    const std::span<const std::uint8_t, FieldRecord::kRecordSize> record(
        merged.data() + i * FieldRecord::kRecordSize, FieldRecord::kRecordSize);
    std::optional<FieldRecord> read = decodeRecord(record);
    if (!read || !accepts(recordAt(builtIns, i), *read, interiorOf(i))) return std::nullopt;
    recordAt(loaded, i) = std::move(*read);
  }
  return loaded;
}

std::optional<Records> loadFile(const Records& current, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(kFileBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end early sets the stream's fail state but not bad(), so a short file goes on and
  // only a real read error is refused.
  if (in.bad()) return std::nullopt;
  // Without this trim, the zeros behind a short file's contents would be laid over the current
  // records.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return loadBytes(current, bytes);
}

}  // namespace kavri::config
