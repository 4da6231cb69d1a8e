#include "shell/decompile.h"

#include <algorithm>
#include <fstream>

#include "base/numfmt.h"
#include "source/line_table.h"

namespace kavri {

namespace {
constexpr WindowRect kDecompileWindow{20, 2, 40, 10};
constexpr int kStartField = 1, kLengthField = 2;
}  // namespace

Form decompileForm(const StatusLine* status) {
  return Form{kDecompileWindow,
              "Decompile",
              1,
              {FormField::hexField(5, 2, "Start", 0, 4), FormField::hexField(5, 4, "Length", 0, 4)},
              status,
              {}};
}

DecompileSettings decompileRange(const Form& form) {
  return {form.field(kStartField).hexValue(), form.field(kLengthField).hexValue()};
}

void setDecompileRange(Form& form, const DecompileSettings& range) {
  form.field(kStartField).setHexValue(range.start);
  form.field(kLengthField).setHexValue(range.length);
}

std::size_t bufferedLength(std::uint16_t length) {
  return std::min<std::size_t>(length, kTargetDataBufferSize);
}

namespace {

// The file's bytes from offset `start` into dest, as many as the file holds up to dest.size();
// nullopt when the file cannot be opened or read.
std::optional<std::size_t> readBinaryFile(const std::filesystem::path& path, std::uint16_t start,
                                          std::span<std::uint8_t> dest) {
  // The error code is ignored: a path that cannot be examined goes on to the open, which fails by
  // itself.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Seeking past the end of a file is no error; the read then gets nothing, so the result is 0 and
  // not nullopt.
  in.seekg(start);
  if (!in) return std::nullopt;
  in.read(reinterpret_cast<char*>(dest.data()), static_cast<std::streamsize>(dest.size()));
  // Reaching the end of the file sets eof and fail but not bad, so a short read counts: 10 bytes
  // left for a 64-byte dest return 10.
  if (in.bad()) return std::nullopt;
  return static_cast<std::size_t>(in.gcount());
}

// The disassembler always decodes one item, so no bytes must not reach it: it would turn
// whatever the buffer held before into lines.
std::optional<Disassembly> disassembleRead(Disassembler& disassembler,
                                           std::span<const std::uint8_t> bytes, std::uint16_t start,
                                           ProgressUi& ui) {
  if (bytes.empty()) return std::nullopt;
  // The cast loses nothing, as both callers cut the bytes to a 16-bit length.
  return disassembler.disassemble(bytes, start, static_cast<std::uint16_t>(bytes.size()),
                                  LineTable::kLineLimit, ui);
}

}  // namespace

DecompileResult decompileTarget(MemoryAccessLink& link, Disassembler& disassembler,
                                const DecompileSettings& range, ProgressUi& ui) {
  DecompileResult result;
  result.from = DecompileResult::From::kMemory;
  result.range = range;
  const std::span<std::uint8_t> buffer = link.dataBuffer().first(bufferedLength(range.length));
  // A Length of 0 ends here, before the link is asked for anything.
  if (buffer.empty()) return result;
  result.read = link.readMemoryBlock(range.start, buffer);
  // A fault does not discard the read: the bytes that came before it are still disassembled.
  result.lineFault = link.failed();
  result.made = disassembleRead(disassembler, buffer.first(result.read), range.start, ui);
  return result;
}

std::optional<DecompileResult> decompileFile(const std::filesystem::path& path,
                                             std::span<std::uint8_t> buffer,
                                             Disassembler& disassembler,
                                             const DecompileSettings& range, ProgressUi& ui) {
  buffer = buffer.first(std::min(buffer.size(), bufferedLength(range.length)));
  const std::optional<std::size_t> read = readBinaryFile(path, range.start, buffer);
  if (!read) return std::nullopt;
  DecompileResult result;
  result.range = range;
  result.read = *read;
  result.made = disassembleRead(disassembler, buffer.first(*read), range.start, ui);
  return result;
}

std::string decompileReport(const DecompileResult& r) {
  const bool memory = r.from == DecompileResult::From::kMemory;
  // Tested before `made`, which a zero Length leaves empty as well.
  if (r.range.length == 0) return "Nothing decompiled: the Length is 0000";
  if (!r.made) {
    if (memory) return "Nothing decompiled: no byte arrived from the target";
    return "Nothing decompiled: the file has no byte at " + hexText(r.range.start, 4) + "H";
  }
  const std::string counts =
      std::to_string(r.made->bytesUsed) + " of " + std::to_string(r.read) + " bytes decompiled";
  // A disassembly that stopped early is reported ahead of a short read.
  switch (r.made->end) {
    case Disassembly::End::lineLimit:
      return "Source full at line " + std::to_string(LineTable::kLineLimit - 1) + ": " + counts;
    case Disassembly::End::memory:
      return "Out of memory: " + counts;
    case Disassembly::End::done:
    case Disassembly::End::maxLines:
      break;
  }
  if (memory && r.lineFault)
    return "Only " + std::to_string(r.read) + " of " +
           std::to_string(bufferedLength(r.range.length)) +
           " bytes arrived from the target; those were decompiled";
  // A smaller read means the source ran out before the buffer did.
  if (r.range.length > kTargetDataBufferSize && r.read == kTargetDataBufferSize)
    return "Only the first " + std::to_string(kTargetDataBufferSize) +
           " bytes were decompiled: the buffer holds no more";
  return {};
}

}  // namespace kavri
