// The object file (Intel-HEX) reader as Load-Intel uses it.
#include <array>
#include <sstream>
#include <string>

#include "asm/object_file.h"
#include "fuzz/support.h"

namespace kavri::fuzz {

void objectFile(Input in) {
  std::istringstream stream{std::string(text(in))};
  // A full 64 KB image takes the data, and the 16-bit cast on the index wraps a record that runs
  // past its end: four bytes at FFFEh fill FFFEh, FFFFh, 0000h and 0001h.
  std::array<std::uint8_t, 0x10000> memory{};
  std::size_t records = 0;
  const std::string start =
      readObjectRecords(stream, [&](std::uint16_t address, std::span<const std::uint8_t> data) {
        if (data.size() > 0xFF) fail("record of " + std::to_string(data.size()) + " bytes");
        for (std::size_t i = 0; i < data.size(); ++i)
          memory[static_cast<std::uint16_t>(address + i)] = data[i];
        ++records;
      });
  if (start.size() != 4) fail("start address text " + escaped(start));
  // Input that delivers no data must still give a start text, and then only the default 0000 is
  // accepted.
  if (records == 0 && start != "0000") fail("start address " + escaped(start) + " without records");
  // The file reader gives the same as the stream reader.
  TempFile file(in);
  std::size_t fileRecords = 0;
  const auto fromFile = readObjectFile(
      file.path(), [&](std::uint16_t, std::span<const std::uint8_t>) { ++fileRecords; });
  // The empty result is tested first, so the optional is read only when it holds a text.
  if (!fromFile || *fromFile != start || fileRecords != records)
    fail("readObjectFile differs from readObjectRecords");
}

}  // namespace kavri::fuzz
