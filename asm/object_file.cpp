/*
 * Turns assembled lines into Intel HEX text, reads such text back, and writes the label list.
 * objectFileText gathers the lines' bytes into records of up to 16 and takes a new address at each
 * ORG line; readObjectRecords checks the records and hands the accepted ones to the caller's sink.
 * Output texts are built whole in memory before replaceFile gets them. objectFileText repeats the
 * byte rules of lineBytes in place, so a change to one must be made in both.
 */
#include "asm/object_file.h"

#include <array>
#include <fstream>

#include "asm/assembler.h"
#include "base/bytes.h"
#include "base/numfmt.h"
#include "source/source_file.h"

namespace kavri {

namespace {

constexpr AsmWindow kWriteWindow{AsmWindowKind::writingFile, 28, 10, 58, 12, " Writing A01 File "};

// A digit as parseHex reads it: anything that is no hex digit counts 0.
unsigned hexDigitValue(char c) {
  const int d = hexDigit(c);
  return d < 0 ? 0u : static_cast<unsigned>(d);
}

bool isOrg(const SourceLine& line) {
  return hasMnemonic(line.instruction(), "ORG");
}

}  // namespace

std::string lineBytes(const SourceLine& line) {
  if (hasMnemonic(line.instruction(), "DEFM") && line.hasExtension())
    return std::string(line.extension());
  std::string bytes;
  const std::string& code = line.code();
  // An odd last digit is dropped: "3E0" gives the one byte 3E.
  for (std::size_t i = 0; i + 1 < code.size(); i += 2)
    bytes += static_cast<char>(parseHex(std::string_view(code).substr(i, 2)));
  return bytes;
}

std::string objectFileText(const LineTable& lines, ProgressUi* ui) {
  if (ui) {
    ui->openWindow(kWriteWindow);
    ui->clearWindow();
    ui->writeAt(1, 1, "Line:");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A record of 16 bytes takes 45 characters; the code is at most half the source's lines' worth.
  out.reserve(static_cast<std::size_t>(lines.lineCount()) * 8 + 64);
  auto address = parseHex(lines.line(1).address());
  std::array<std::uint8_t, 16> pending{};  // data bytes of the record in progress
  std::size_t count = 0;
  auto writeRecord = [&] {
    // ":" count, address, type 00, the data and the checksum in hex, then CR LF.
    std::array<char, 1 + 2 + 4 + 2 + 2 * 16 + 2 + 2> record{};
    std::size_t n = 0;
    auto hex2 = [&](unsigned byte) {
      record[n++] = kHex[(byte >> 4) & 0xF];
      record[n++] = kHex[byte & 0xF];
    };
    const auto size = static_cast<std::uint8_t>(count);
    // The checksum makes the record's bytes add up to 0 modulo 256. For 3E 01 at address 4000, 02
    // + 40 + 00 + 3E + 01 = 81 hex, so the checksum is 7F and the record reads ":024000003E017F".
    // The type byte is 0 and adds nothing.
    unsigned sum = size + (address >> 8) + (address & 0xFF);
    record[n++] = ':';
    hex2(size);
    hex2(address >> 8);
    hex2(address & 0xFF);
    hex2(0);
    for (std::size_t i = 0; i < count; ++i) {
      sum += pending[i];
      hex2(pending[i]);
    }
    hex2(static_cast<std::uint8_t>(0u - sum));
    record[n++] = '\r';
    record[n++] = '\n';
    out.append(record.data(), n);
    address = static_cast<std::uint16_t>(address + size);
    count = 0;
  };
  auto put = [&](std::uint8_t b) {
    pending[count++] = b;
    if (count >= pending.size()) writeRecord();
  };
  for (int l = 1; l <= lines.lineCount(); ++l) {
    // The bytes of lineBytes, taken where they are.
    const SourceLine& line = lines.line(l);
    if (hasMnemonic(line.instruction(), "DEFM") && line.hasExtension()) {
      for (char c : line.extension()) put(static_cast<std::uint8_t>(c));
    } else {
      const std::string_view code = line.code();
      for (std::size_t i = 0; i + 1 < code.size(); i += 2)
        put(static_cast<std::uint8_t>(hexDigitValue(code[i]) * 16 + hexDigitValue(code[i + 1])));
    }
    if (ui) ui->writeAt(6, 1, decText(l, 4));
    if (l + 1 <= lines.lineCount() && isOrg(lines.line(l + 1))) {
      // The record is closed before the address changes, since writeRecord uses the address in
      // force. With no bytes pending this writes a record of length 00, which readObjectRecords
      // skips.
      writeRecord();
      address = parseHex(lines.line(l + 1).address());
    }
  }
  // Only a partly filled record can be left here; put has already written the full ones.
  if (count != 0) writeRecord();
  out += ":00000001FF\r\n";
  if (ui) ui->closeWindow();
  return out;
}

Opened<void> saveObjectFile(const LineTable& lines, const std::filesystem::path& path,
                            ProgressUi* ui) {
  return replaceFile(path, objectFileText(lines, ui));
}

std::string readObjectRecords(std::istream& in, const ObjectRecordSink& record,
                              ObjectReadReport* report) {
  std::string start;
  std::vector<std::uint8_t> data;
  int number = 0;
  readTextLines(in, [&](std::string_view line) {
    ++number;
    // The ":00" test drops the end record and empty records here, so they are not reported as bad.
    if (line.empty() || line[0] != ':' || line.find(":00") != std::string_view::npos) return true;
    if (line.size() < 9) return true;  // no address and type: nothing to take
    const std::size_t n = parseHex(line.substr(1, 2));
    const std::size_t present = (line.size() - 9) / 2;  // data bytes and checksum
    const std::uint16_t address = parseHex(line.substr(3, 4));
    const unsigned type = parseHex(line.substr(7, 2));
    data.clear();
    for (std::size_t i = 0; i < std::min(n, present); ++i)
      data.push_back(lo(parseHex(line.substr(9 + 2 * i, 2))));
    // A line that promises 10 hex (16) bytes but holds 5 after the type has 5 < 17, so it is cut:
    // its 5 bytes are taken without a checksum test. A type other than 00 still makes it bad.
    const bool cut = present < n + 1;
    bool good = type == 0;
    if (good && !cut) {
      std::size_t sum = n + (address >> 8) + (address & 0xFF) + parseHex(line.substr(9 + 2 * n, 2));
      for (std::uint8_t b : data) sum += b;
      good = (sum & 0xFF) == 0;
    }
    if (!good) {
      if (report) report->bad.push_back(number);
      return true;
    }
    if (cut && report) report->cut.push_back(number);
    if (start.empty()) start = hexText(address, 4);
    // The sink sees `data` itself, which the next record overwrites, so it must copy what it wants
    // to keep.
    record(address, data);
    return true;
  });
  return start.empty() ? "0000" : start;
}

std::optional<std::string> readObjectFile(const std::filesystem::path& path,
                                          const ObjectRecordSink& record,
                                          ObjectReadReport* report) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string start = readObjectRecords(in, record, report);
  // A read error is noticed only after the loop, so the sink may already have received records
  // when nullopt comes back.
  if (in.bad()) return std::nullopt;
  return start;
}

std::string labelFileText(const LabelTable& labels) {
  std::string out;
  for (int s = 1; s <= labels.count(); ++s) {
    if (labels.name(s).empty() || labels.name(s)[0] != '_') continue;
    out += padRight(labels.name(s), 13);
    out += "= ";
    out += labels.valueText(s);
    out += "H\r\n";
  }
  return out;
}

Opened<void> saveLabelFile(LabelTable& labels, const std::filesystem::path& path) {
  // This reorders the caller's table as well, so slot numbers taken before the call no longer
  // hold.
  labels.sortByName();
  return replaceFile(path, labelFileText(labels));
}

}  // namespace kavri
