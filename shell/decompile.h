#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "asm/disassembler.h"
#include "link/mem_link.h"
#include "ui/forms.h"

namespace kavri {

// The address range of the Decompile commands: Start and Length as the form last left them.
struct DecompileSettings {
  std::uint16_t start = 0;
  std::uint16_t length = 0;
};

// The "Decompile" form as the program starts: Start and Length, 4-digit hex fields at 0000.
Form decompileForm(const StatusLine* status);
// Its Start and Length, and back.
DecompileSettings decompileRange(const Form& form);
void setDecompileRange(Form& form, const DecompileSettings& range);

// The bytes of a Length that the target data buffer takes: all of them up to its size; the rest
// is cut.
std::size_t bufferedLength(std::uint16_t length);

// What one Decompile did, for the note that follows it.
struct DecompileResult {
  enum class From { kMemory, kFile };
  From from = From::kFile;
  DecompileSettings range;          // Start and the Length asked for
  std::size_t read = 0;             // bytes that came into the buffer
  bool lineFault = false;           // the memory read failed on the line
  std::optional<Disassembly> made;  // none when no byte came
};

// Reads the range of target memory into the link's data buffer and disassembles the bytes that
// arrived into the source from the current line. After a fault on the line only those are the
// target's; the rest of the buffer still holds what an earlier use left there.
DecompileResult decompileTarget(MemoryAccessLink& link, Disassembler& disassembler,
                                const DecompileSettings& range, ProgressUi& ui);

// Reads the range of a binary file (the byte at offset n stands for address n) into the buffer,
// as many bytes as the file holds, and disassembles them into the source from the current line.
// nullopt, with the source unchanged, when the file cannot be opened or read.
std::optional<DecompileResult> decompileFile(const std::filesystem::path& path,
                                             std::span<std::uint8_t> buffer,
                                             Disassembler& disassembler,
                                             const DecompileSettings& range, ProgressUi& ui);

// The note shown after a Decompile that took fewer bytes than its Length asked for, or ""
// when it took them all (or the file simply ended, which the lines show).
std::string decompileReport(const DecompileResult& result);

}  // namespace kavri
