#include "asm/object_file.h"

#include <fstream>

#include "asm/assembler.h"
#include "base/bytes.h"
#include "base/numfmt.h"
#include "source/source_file.h"

namespace kavri {

namespace {

constexpr AsmWindow kWriteWindow{AsmWindowKind::writingFile, 28, 10, 58, 12, " Writing A01 File "};

bool isOrg(const SourceLine& line) {
  return mnemonicOf(line.instruction()) == "ORG";
}

}  // namespace

std::string lineBytes(const SourceLine& line) {
  if (mnemonicOf(line.instruction()) == "DEFM" && line.hasExtension())
    return std::string(line.extension());
  std::string bytes;
  const std::string& code = line.code();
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
  std::string out;
  auto address = parseHex(lines.line(1).address());
  std::string pending;  // data bytes of the record in progress
  auto writeRecord = [&] {
    const auto n = static_cast<std::uint8_t>(pending.size());
    unsigned sum = n + (address >> 8) + (address & 0xFF);
    out += ':';
    out += hexText(n, 2);
    out += hexText(address, 4);
    out += "00";
    for (char c : pending) {
      auto b = static_cast<std::uint8_t>(c);
      sum += b;
      out += hexText(b, 2);
    }
    out += hexText(static_cast<std::uint8_t>(0u - sum), 2);
    out += "\r\n";
    address = static_cast<std::uint16_t>(address + n);
    pending.clear();
  };
  for (int l = 1; l <= lines.lineCount(); ++l) {
    for (char b : lineBytes(lines.line(l))) {
      pending += b;
      if (pending.size() >= 16) writeRecord();
    }
    if (ui) ui->writeAt(6, 1, decText(l, 4));
    if (l + 1 <= lines.lineCount() && isOrg(lines.line(l + 1))) {
      writeRecord();
      address = parseHex(lines.line(l + 1).address());
    }
  }
  if (!pending.empty()) writeRecord();
  out += ":00000001FF\r\n";
  if (ui) ui->closeWindow();
  return out;
}

bool saveObjectFile(const LineTable& lines, const std::filesystem::path& path, ProgressUi* ui) {
  return writeFileReplacing(path, objectFileText(lines, ui));
}

std::string readObjectRecords(std::istream& in, const ObjectRecordSink& record,
                              ObjectReadReport* report) {
  std::string start;
  std::vector<std::uint8_t> data;
  int number = 0;
  readTextLines(in, [&](std::string_view line) {
    ++number;
    if (line.empty() || line[0] != ':' || line.find(":00") != std::string_view::npos) return true;
    if (line.size() < 9) return true;  // no address and type: nothing to take
    const std::size_t n = parseHex(line.substr(1, 2));
    const std::size_t present = (line.size() - 9) / 2;  // data bytes and checksum
    const std::uint16_t address = parseHex(line.substr(3, 4));
    const unsigned type = parseHex(line.substr(7, 2));
    data.clear();
    for (std::size_t i = 0; i < std::min(n, present); ++i)
      data.push_back(lo(parseHex(line.substr(9 + 2 * i, 2))));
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

bool saveLabelFile(LabelTable& labels, const std::filesystem::path& path) {
  labels.sortByName();
  return writeFileReplacing(path, labelFileText(labels));
}

}  // namespace kavri
