/*
 * Builds form field records and converts them to and from their fixed 516-byte layout, with a
 * separate pair of functions for the 6-byte real. Every record has the same head of position,
 * label, side and kind; the bytes from offset 260 on depend on the kind. encodeRecord() and
 * decodeRecord() must agree on these offsets, so a change to one needs the same change in the
 * other. Reals pass through both as raw bytes and are converted only by realValue() and
 * realBytes().
 */
#include "config/field_record.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/bytes.h"

namespace kavri {

namespace {
// Offsets inside a field record.
constexpr std::size_t kColumn = 0, kRow = 1, kLabel = 2, kSide = 258, kKind = 259, kValue = 260;

using RecordSpan = std::span<const std::uint8_t, FieldRecord::kRecordSize>;

// Words are stored low byte first, whatever the byte order of the host.
void putWord(FieldRecord::Bytes& r, std::size_t at, std::uint16_t v) {
  r[at] = lo(v);
  r[at + 1] = hi(v);
}
std::uint16_t getWord(RecordSpan r, std::size_t at) {
  return word(r[at], r[at + 1]);
}
}  // namespace

FieldRecord fieldRecord(int column, int row, std::string label, FieldKind kind) {
  FieldRecord f;
  f.column = static_cast<std::uint8_t>(column);
  f.row = static_cast<std::uint8_t>(row);
  f.label = std::move(label);
  f.kind = kind;
  return f;
}

FieldRecord checkBoxRecord(int column, int row, std::string label, char markSet, char markClear,
                           bool set) {
  FieldRecord f = fieldRecord(column, row, std::move(label), FieldKind::kCheckBox);
  f.set = set;
  f.markSet = markSet;
  f.markClear = markClear;
  return f;
}

FieldRecord decimalRecord(int column, int row, std::string label, std::int16_t value,
                          std::int16_t minimum, std::int16_t maximum) {
  FieldRecord f = fieldRecord(column, row, std::move(label), FieldKind::kDecimal);
  f.number = value;
  f.minimum = minimum;
  f.maximum = maximum;
  return f;
}

FieldRecord hexRecord(int column, int row, std::string label, std::uint16_t value, int digits) {
  FieldRecord f = fieldRecord(column, row, std::move(label), FieldKind::kHex);
  f.hex = value;
  f.digits = static_cast<std::uint8_t>(digits);
  return f;
}

FieldRecord::Bytes encodeRecord(const FieldRecord& f, std::uint8_t choiceCount) {
  // Starting from zeros gives the bytes behind a short label and behind the value a fixed content,
  // so equal fields encode to equal bytes.
  FieldRecord::Bytes r{};
  r[kColumn] = f.column;
  r[kRow] = f.row;
  // The cut at 255 lets the length fit its byte and keeps the text in offsets 3 to 257, just below
  // the side byte at 258.
  const std::size_t n = std::min(f.label.size(), FieldRecord::kLabelMax);
  r[kLabel] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) r[kLabel + 1 + i] = static_cast<std::uint8_t>(f.label[i]);
  r[kSide] = f.labelLeft ? 1 : 0;
  r[kKind] = static_cast<std::uint8_t>(f.kind);
  switch (f.kind) {
    case FieldKind::kCheckBox:
      r[kValue] = f.set ? 1 : 0;
      r[kValue + 1] = static_cast<std::uint8_t>(f.markSet);
      r[kValue + 2] = static_cast<std::uint8_t>(f.markClear);
      break;
    case FieldKind::kDecimal:
      // The casts keep the bit pattern, so -1 is stored as FF FF and decodes to -1 again. The
      // maximum comes before the minimum here, the reverse of decimalRecord()'s parameters.
      putWord(r, kValue, static_cast<std::uint16_t>(f.number));
      putWord(r, kValue + 2, static_cast<std::uint16_t>(f.maximum));
      putWord(r, kValue + 4, static_cast<std::uint16_t>(f.minimum));
      break;
    case FieldKind::kHex:
      putWord(r, kValue, f.hex);
      r[kValue + 2] = f.digits;
      break;
    case FieldKind::kHexReference:
      // The reference itself stays 0: it means nothing outside this run.
      r[kValue + 4] = f.digits;
      break;
    case FieldKind::kReal:
      std::copy(f.real.begin(), f.real.end(), r.begin() + kValue);
      r[kValue + 6] = f.decimals;
      break;
    case FieldKind::kChoice:
      // The list's place stays 0, like a reference; its length is kept.
      r[kValue] = f.choice;
      r[kValue + 5] = choiceCount;
      break;
  }
  return r;
}

std::optional<FieldRecord> decodeRecord(RecordSpan r) {
  FieldRecord f;
  f.column = r[kColumn];
  f.row = r[kRow];
  // A length byte is at most 255, so the label ends by offset 257 and cannot run past the record.
  const std::size_t n = r[kLabel];
  f.label.assign(reinterpret_cast<const char*>(r.data() + kLabel + 1), n);
  if (r[kSide] > 1) return std::nullopt;
  f.labelLeft = r[kSide] == 1;
  // The raw byte is compared instead of being cast to FieldKind first, so a number that is no kind
  // falls to the default and is refused.
  switch (r[kKind]) {
    case static_cast<std::uint8_t>(FieldKind::kCheckBox):
      if (r[kValue] > 1) return std::nullopt;
      f.kind = FieldKind::kCheckBox;
      f.set = r[kValue] == 1;
      f.markSet = static_cast<char>(r[kValue + 1]);
      f.markClear = static_cast<char>(r[kValue + 2]);
      return f;
    case static_cast<std::uint8_t>(FieldKind::kDecimal):
      f.kind = FieldKind::kDecimal;
      f.number = static_cast<std::int16_t>(getWord(r, kValue));
      f.maximum = static_cast<std::int16_t>(getWord(r, kValue + 2));
      f.minimum = static_cast<std::int16_t>(getWord(r, kValue + 4));
      return f;
    case static_cast<std::uint8_t>(FieldKind::kHex):
      f.kind = FieldKind::kHex;
      f.hex = getWord(r, kValue);
      f.digits = r[kValue + 2];
      return f;
    case static_cast<std::uint8_t>(FieldKind::kReal):
      f.kind = FieldKind::kReal;
      std::copy(r.begin() + kValue, r.begin() + kValue + 6, f.real.begin());
      f.decimals = r[kValue + 6];
      return f;
    default:
      // Hex reference and choice fields refer to memory of the run that wrote them.
      return std::nullopt;
  }
}

// The 6-byte real: exponent byte (bias 129, 0 = zero), then 39 mantissa bits below an implied 1,
// the sign in the top bit of the last byte.
double realValue(const std::array<std::uint8_t, 6>& r) {
  // With exponent byte 0 the value is zero, whatever the other bytes hold.
  if (r[0] == 0) return 0;
  double mantissa = r[5] & 0x7F;
  // Collects the mantissa from its highest byte, r[5] without the sign, down to r[1]. Its 39 bits
  // fit a double exactly.
  for (int i = 4; i >= 1; --i) mantissa = mantissa * 256 + r[static_cast<std::size_t>(i)];
  // For the bytes 84 00 00 00 00 20 the mantissa is 2^37, a fraction of 0.25, and the exponent is
  // 132 - 129 = 3, so the value is 1.25 * 8 = 10.
  const double v = std::ldexp(1.0 + std::ldexp(mantissa, -39), r[0] - 129);
  return (r[5] & 0x80) ? -v : v;
}

std::array<std::uint8_t, 6> realBytes(double value) {
  std::array<std::uint8_t, 6> r{};
  // Infinities and NaN have no form in this format and become zero, as does zero itself, which
  // frexp() could not normalise.
  if (value == 0 || !std::isfinite(value)) return r;
  const bool negative = value < 0;
  int e = 0;
  const double f = std::frexp(std::fabs(value), &e);  // 0.5 <= f < 1
  // Doubling f brings it to 1 or more and below 2, and the 1 is left implied. For 10, f is 0.625
  // and e is 4: the fraction 0.25 becomes 2^37 and the exponent byte 4 + 128 = 132.
  auto mantissa = static_cast<std::uint64_t>(std::llround(std::ldexp(f * 2 - 1, 39)));
  int exponent = e + 128;
  // Rounding can lift the fraction to a full 1, which needs a 40th bit; the value is then the next
  // power of two with an empty mantissa.
  if (mantissa >> 39) {
    mantissa = 0;
    ++exponent;
  }
  // A magnitude too small for the exponent byte becomes zero, and returning before the sign is set
  // avoids a negative zero.
  if (exponent < 1) return r;
  // A magnitude too large is held at the largest the format can express, and its sign is still
  // applied below.
  if (exponent > 255) {
    exponent = 255;
    mantissa = (std::uint64_t{1} << 39) - 1;
  }
  r[0] = static_cast<std::uint8_t>(exponent);
  for (std::size_t i = 1; i <= 5; ++i) {
    r[i] = static_cast<std::uint8_t>(mantissa & 0xFF);
    mantissa >>= 8;
  }
  // The mantissa's 39 bits leave the top bit of the last byte clear, so the sign can be ORed in.
  if (negative) r[5] |= 0x80;
  return r;
}

}  // namespace kavri
