#include "asm/frontend.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "asm/object_file.h"
#include "base/file_name.h"
#include "base/numfmt.h"
#include "base/target_buffer.h"
#include "platform/datafiles.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri {

namespace {

// The alert of the line table: an out-of-memory stop is a message, not an abort.
LineTable::Alert alertTo(std::ostream& err, std::string_view command) {
  return [&err, command](std::string_view message) {
    err << "kavri " << command << ":" << message << "\n";
  };
}

bool loadDatabase(InstructionDatabase& db, std::ostream& err, std::string_view command) {
  if (InstructionDatabase::usable(
          db.loadFile(DataFiles::standard().find(InstructionDatabase::kFileName))))
    return true;
  err << "kavri " << command << ": " << InstructionDatabase::kNotFoundMessage << "\n";
  return false;
}

std::optional<std::uint16_t> hexArgument(std::string_view s) {
  if (!s.empty() && (s.back() == 'H' || s.back() == 'h')) s.remove_suffix(1);
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint16_t>(v);
}

}  // namespace

int runAsmCommand(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  std::optional<std::string> file;
  bool labels = false;
  for (const std::string& a : args) {
    if (a == "--labels") {
      labels = true;
    } else if (!file) {
      file = a;
    } else {
      file.reset();
      break;
    }
  }
  if (!file || args.size() > 2) {
    err << "usage: kavri asm FILE.MSA [--labels]\n";
    return 2;
  }
  const std::filesystem::path source(*file);

  InstructionDatabase db;
  if (!loadDatabase(db, err, "asm")) return 2;
  Heap heap;
  LineTable lines(heap, alertTo(err, "asm"));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) {
    err << "kavri asm: cannot read " << *file << "\n";
    return 2;
  }
  const SourceLoad load = loadSourceFile(lines, source);
  if (!load) {
    err << "kavri asm: cannot read " << *file << "\n";
    return 2;
  }
  // The program keeps at most 3000 lines: a longer source would be assembled without its end.
  if (load.linesLeftOut) {
    err << *file << ": more than " << LineTable::kLineLimit
        << " lines; the program cannot hold them\n";
    return 2;
  }

  LabelTable labelTable(heap);
  Assembler assembler(db, lines, labelTable);
  NullCompileUi ui;
  CompileResult r = assembler.compile(ui);
  // Warnings name every line; they do not stop the assembly.
  for (int i = 1; i <= lines.lineCount() && lines.line(i).instruction() != "END"; ++i) {
    if (const std::string_view w = lineWarning(lines.line(i)); !w.empty())
      err << *file << ":" << i << ": warning: " << w << "\n";
  }
  if (r.outcome == CompileResult::Outcome::error) {
    err << *file << ":" << r.line << ": " << asmErrorMessage(r.code);
    if (const std::string cause = compileErrorCause(r.cause); !cause.empty()) err << " " << cause;
    err << "\n";
    return 1;
  }
  if (lines.needsCompile() || lines.line(1).instruction().empty()) {
    // The program's Save-Intel and Save-List write nothing for such a program either.
    err << *file << ": nothing to assemble (a program needs more than one line and an "
        << "instruction on line 1)\n";
    return 1;
  }

  auto write = [&](const std::filesystem::path& path, const std::string& text) {
    if (writeFileReplacing(path, text)) return true;
    err << "kavri asm: " << path.string() << ": " << kDosError << "\n";
    return false;
  };
  if (!write(nameWithExtension(source.string(), "A01"), objectFileText(lines))) return 2;
  if (!write(nameWithExtension(source.string(), "LST"), listingFileText(lines))) return 2;
  if (labels) {
    labelTable.sortByName();
    if (!write(nameWithExtension(source.string(), "LBL"), labelFileText(labelTable))) return 2;
  }
  return 0;
}

int runDisasmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::optional<std::uint16_t> start, length;
  if (args.size() == 3) {
    start = hexArgument(args[1]);
    length = hexArgument(args[2]);
  }
  if (!start || !length) {
    err << "usage: kavri disasm FILE.BIN START LENGTH   (START and LENGTH in hex)\n";
    return 2;
  }
  if (*length == 0) {
    err << "kavri disasm: a LENGTH of 0 gives nothing to disassemble\n";
    return 2;
  }
  const std::string& file = args[0];
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    err << "kavri disasm: " << file << ": is a directory\n";
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "kavri disasm: cannot read " << file << "\n";
    return 2;
  }
  // The target data buffer: at most 8000 bytes are taken.
  std::array<std::uint8_t, kTargetDataBufferSize> buffer{};
  const std::size_t wanted = std::min<std::size_t>(*length, buffer.size());
  in.seekg(*start);
  std::size_t got = 0;
  if (in) {
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(wanted));
    got = static_cast<std::size_t>(in.gcount());
  }
  if (in.bad()) {
    err << "kavri disasm: cannot read " << file << "\n";
    return 2;
  }
  if (got == 0) {
    err << "kavri disasm: " << file << ": no byte at offset " << hexText(*start, 4)
        << "H (the file is shorter)\n";
    return 2;
  }
  // More bytes asked for and present than the buffer holds.
  const bool bufferCut =
      got == wanted && *length > wanted && in.peek() != std::ifstream::traits_type::eof();

  InstructionDatabase db;
  if (!loadDatabase(db, err, "disasm")) return 2;
  Heap heap;
  LineTable lines(heap, alertTo(err, "disasm"));
  lines.clearSource();
  // An ORG of the start address first, so that the output assembles back as it is.
  lines.line(1).setInstruction("ORG " + hexLiteral(*start, 4));
  if (!lines.allocateLine(2)) return 2;  // the line table has said why
  lines.setLineCount(2);
  lines.setCurrentLine(2);
  Disassembler disassembler(db, lines);
  NullCompileUi ui;
  // Only the bytes read are the file's: an instruction cut by the end of the read shows as
  // unknown bytes rather than being completed from the empty rest of the buffer.
  const Disassembly d =
      disassembler.disassemble(std::span<const std::uint8_t>(buffer.data(), got), *start,
                               static_cast<std::uint16_t>(got), LineTable::kLineLimit, ui);
  out << sourceFileText(lines, 1, lines.lineCount());
  if (!out) return 2;
  // Output that does not cover every byte asked for is written as far as it goes and said so.
  const auto stop = static_cast<std::uint16_t>(*start + d.bytesUsed);
  if (d.bytesUsed < got) {
    err << "kavri disasm: "
        << (d.end == Disassembly::End::lineLimit
                ? "the program holds at most " + std::to_string(LineTable::kLineLimit) + " lines"
                : std::string("out of memory"))
        << "; the output ends before address " << hexText(stop, 4) << "H (" << d.bytesUsed << " of "
        << got << " bytes)\n";
    return 1;
  }
  if (bufferCut) {
    err << "kavri disasm: at most " << kTargetDataBufferSize
        << " bytes are taken; the output ends before address " << hexText(stop, 4) << "H\n";
    return 1;
  }
  return 0;
}

}  // namespace kavri
