#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kavri {

// The kinds of field, numbered as the field record stores them.
enum class FieldKind : std::uint8_t {
  kCheckBox = 0,
  kDecimal = 1,
  kHex = 2,
  kHexReference = 3,
  kReal = 4,
  kChoice = 5,
};

// What a form field's 516-byte record holds, typed. The record layout is a file format (the
// configuration file is a raw copy of record arrays); encodeRecord() and decodeRecord() are its
// only writer and reader, so no byte of a file is ever taken as a reference in this process.
struct FieldRecord {
  static constexpr std::size_t kRecordSize = 516;
  static constexpr std::size_t kLabelMax = 255;
  static constexpr int kMaxDigits = 4;
  using Bytes = std::array<std::uint8_t, kRecordSize>;

  std::uint8_t column = 1, row = 1;  // of the value, 1-based inside the form's interior
  std::string label;                 // at most kLabelMax characters
  bool labelLeft = false;            // label left of the value, else right of it
  FieldKind kind = FieldKind::kCheckBox;

  // Check box.
  bool set = false;
  char markSet = 'X', markClear = ' ';
  // Decimal field.
  std::int16_t number = 0, maximum = 0, minimum = 0;
  // Hex field: its value; hex field and hex reference: the digits shown.
  std::uint16_t hex = 0;
  std::uint8_t digits = 4;
  // Real field: the value as the record stores it (a 6-byte real) and its decimals.
  std::array<std::uint8_t, 6> real{};
  std::uint8_t decimals = 0;
  // Choice field: the 1-based selection.
  std::uint8_t choice = 1;
};

// A record of `kind` with its place and label; the ones below also fill in their kind's values.
FieldRecord fieldRecord(int column, int row, std::string label, FieldKind kind);
FieldRecord checkBoxRecord(int column, int row, std::string label, char markSet, char markClear,
                           bool set);
FieldRecord decimalRecord(int column, int row, std::string label, std::int16_t value,
                          std::int16_t minimum, std::int16_t maximum);
FieldRecord hexRecord(int column, int row, std::string label, std::uint16_t value, int digits);

// The record bytes of `field`. A hex reference's variable is written as 0; a choice field's
// record holds the length of its list, `choiceCount`, which only the form knows.
FieldRecord::Bytes encodeRecord(const FieldRecord& field, std::uint8_t choiceCount = 0);
// A field read from record bytes; nullopt for a kind that refers to memory (hex reference,
// choice) or is no kind at all, a label side other than 0 or 1 and a check box value other than
// 0 or 1. Labels longer than their length byte allows cannot occur; the bytes after the label
// are not read.
std::optional<FieldRecord> decodeRecord(
    std::span<const std::uint8_t, FieldRecord::kRecordSize> bytes);

// The 6-byte real of a real field, as a double and back.
double realValue(const std::array<std::uint8_t, 6>& r);
std::array<std::uint8_t, 6> realBytes(double value);

}  // namespace kavri
