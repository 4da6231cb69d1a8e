/*
 * Sends the lines' bytes to the target block by block. They collect in the buffer from position 1,
 * with f the next free position; an ORG line ahead sends the block and starts another, and the end
 * sends the last. A failed write makes the result false but does not stop the run.
 */
#include "asm/object_output.h"

#include "asm/assembler.h"
#include "asm/object_file.h"
#include "base/numfmt.h"

namespace kavri {

namespace {
constexpr AsmWindow kTransferWindow{AsmWindowKind::transfer,  28, 10, 58, 12,
                                    " Writing Obj to memory "};
constexpr std::string_view kOverflow = "Trabocco";
}  // namespace

bool writeObjectToTarget(const LineTable& lines,
                         std::span<std::uint8_t, kTargetDataBufferSize> buffer,
                         ObjectTarget& target, CompileUi& ui) {
  ui.openWindow(kTransferWindow);
  ui.clearWindow();
  ui.writeAt(1, 1, "Line:");
  bool whole = true;
  std::size_t f = 1;
  int blockStart = 1;
  auto sendBlock = [&] {
    // No bytes were gathered, so nothing is written and the "verified" field stays as it is.
    if (f <= 1) return;
    const bool verified =
        target.writeBlock(parseHex(lines.line(blockStart).address()), buffer.subspan(1, f - 1));
    ui.writeAt(12, 1, verified ? "verified" : "        ");
    whole &= verified;
  };
  for (int l = 1; l <= lines.lineCount(); ++l) {
    const SourceLine& line = lines.line(l);
    const std::string_view mnemonic = mnemonicOf(line.instruction());
    if (mnemonic == "EXTOGG") {
      // This load comes before the bytes already gathered for the current block, which wait for
      // the next ORG line or the end.
      whole &= target.loadExternal(operandOf(line.instruction()));
    } else if (mnemonic == "DEFM" && line.hasExtension()) {
      const std::string_view text = line.extension();
      // A text goes in whole or not at all: with 8000 positions and f at 7990, 10 characters fill
      // 7990 to 7999 and 11 are refused.
      if (f + text.size() > buffer.size()) {
        ui.errorBox(kOverflow, {});
      } else {
        for (char c : text) buffer[f++] = static_cast<std::uint8_t>(c);
      }
    } else {
      for (char b : lineBytes(line)) {
        if (f >= buffer.size()) {
          ui.errorBox(kOverflow, {});
          continue;
        }
        buffer[f++] = static_cast<std::uint8_t>(b);
      }
    }
    ui.writeAt(6, 1, decText(l, 4));
    if (l + 1 <= lines.lineCount() && hasMnemonic(lines.line(l + 1).instruction(), "ORG")) {
      sendBlock();
      blockStart = l + 1;
      f = 1;
    }
  }
  sendBlock();
  ui.closeWindow();
  return whole;
}

}  // namespace kavri
