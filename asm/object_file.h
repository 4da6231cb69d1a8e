#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asm/asm_ui.h"
#include "asm/labels.h"
#include "base/opened.h"
#include "source/line_table.h"

namespace kavri {

// The bytes of a line as object output takes them: the message of a DEFM line that has one,
// else the code text read two hex digits per byte.
std::string lineBytes(const SourceLine& line);

// The object file (".A01") of lines 1..line count: 16-byte data records, a record closed at
// every ORG line, the end record ":00000001FF"; every line ended by CR LF. `ui`, when given,
// shows the " Writing A01 File " window with the line number.
std::string objectFileText(const LineTable& lines, ProgressUi* ui = nullptr);
// Writes the object file; the system's reason ("Dos Error") when it cannot be written. The
// previous file stays untouched on failure.
Opened<void> saveObjectFile(const LineTable& lines, const std::filesystem::path& path,
                            ProgressUi* ui = nullptr);

// What a read of an object file left out or cut: the file's line numbers (from 1).
struct ObjectReadReport {
  std::vector<int> bad;  // a type other than 00 or a wrong checksum: not written
  std::vector<int> cut;  // promised more data than the line holds: its complete bytes taken
};

// Reads an object file's records the way Load-Intel takes them: lines that start with ":" and do
// not hold ":00", the length, the address and the data bytes (lines cut to 255 characters). A
// record whose type is not 00, or whose checksum does not match, is left out and named in
// `report`; one that promises more data than its line holds (so its checksum is missing) gives
// only its complete bytes and is named as cut. Each record taken goes to `record`. Returns the
// start address text: the address of the first record taken, "0000" when there is none.
using ObjectRecordSink = std::function<void(std::uint16_t address, std::span<const std::uint8_t>)>;
std::string readObjectRecords(std::istream& in, const ObjectRecordSink& record,
                              ObjectReadReport* report = nullptr);
// The same from a file; nullopt ("Dos Error") when it cannot be opened or read.
std::optional<std::string> readObjectFile(const std::filesystem::path& path,
                                          const ObjectRecordSink& record,
                                          ObjectReadReport* report = nullptr);

// The label file: the labels that begin with "_", in the table's order, each as the name padded
// to 13, "= ", four hex digits and "H", ended by CR LF.
std::string labelFileText(const LabelTable& labels);
// Save-Label: sorts the table by name, then writes the label file; the system's reason ("Dos
// Error") when it cannot be written.
Opened<void> saveLabelFile(LabelTable& labels, const std::filesystem::path& path);

}  // namespace kavri
