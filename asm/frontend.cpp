#include "asm/frontend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "asm/assembler.h"
#include "asm/database.h"
#include "asm/disassembler.h"
#include "asm/labels.h"
#include "asm/object_file.h"
#include "base/file_check.h"
#include "base/file_name.h"
#include "base/numfmt.h"
#include "base/target_buffer.h"
#include "platform/datafiles.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"
#include "symbols/symbol_table.h"

namespace kavri {

namespace fs = std::filesystem;

namespace {

using Value = OptionSpec::Value;

enum AsmOption { kObject = 1, kListing, kLabels, kMaxErrors };

constexpr OptionSpec kAsmOptions[] = {
    {kObject, "object", 'o', Value::required, "FILE", "the object file (default: SOURCE.A01)"},
    {kListing, "listing", 0, Value::required, "FILE", "the listing file (default: SOURCE.LST)"},
    {kLabels, "labels", 0, Value::optional, "FILE",
     "write the label file too (default: SOURCE.LBL)"},
    {kMaxErrors, "max-errors", 0, Value::required, "N",
     "report at most N errors (default 20, 0: all)"},
    kHelpSpec,
    kVersionSpec,
};

constexpr CommandHelp kAsmHelp{
    "kavri asm", "kavri asm [OPTION]... FILE.MSA",
    "Assembles FILE.MSA as the program's Compile does and writes its object file (Intel HEX) and\n"
    "its listing, and with --labels its label file; SOURCE stands for the source's path up to\n"
    "the first \".\" of its file name. Every error is reported as FILE:LINE: error: TEXT with\n"
    "the source line below it, and then nothing is written; text the program could not keep\n"
    "is FILE:LINE: warning: TEXT.\n"
    "\n"
    "Exit status: 0 assembled, 1 the source has errors, 2 the command could not do its work\n"
    "(arguments, files, the instruction database).\n",
    kAsmOptions};

enum DisasmOption { kSymbols = 1 };

constexpr OptionSpec kDisasmOptions[] = {
    {kSymbols, "symbols", 's', Value::required, "FILE",
     "name addresses from FILE (.LBL, SDCC .map or .noi, z88dk .map); repeatable"},
    kHelpSpec,
    kVersionSpec,
};

constexpr CommandHelp kDisasmHelp{
    "kavri disasm", "kavri disasm [OPTION]... FILE.BIN START LENGTH",
    "Disassembles LENGTH bytes of FILE.BIN from offset START (both hex, up to 4 digits, an H\n"
    "after them allowed) and prints them as a source file, led by ORG START, that assembles\n"
    "back to the same bytes. At most 8000 bytes are taken. With --symbols, a line at a named\n"
    "address takes the name as its label and an operand naming a line uses it; a name that\n"
    "cannot stand there goes into the comment. The first file to give a name keeps it; what\n"
    "each file gave, and its bad lines, are said on standard error.\n"
    "\n"
    "Exit status: 0 done, 1 the output ends before the bytes asked for (it says where),\n"
    "2 the command could not do its work.\n",
    kDisasmOptions};

// The alert of the line table: an out-of-memory stop is a message, not an abort.
LineTable::Alert alertTo(std::ostream& err, std::string_view command) {
  return [&err, command](std::string_view message) {
    err << "kavri " << command << ":" << message << "\n";
  };
}

// Loads the delivered instruction database; a failure says where it was looked for or why the
// file found could not be taken.
bool loadDatabase(InstructionDatabase& db, std::ostream& err, std::string_view command) {
  const DataFiles files = DataFiles::standard();
  const fs::path path = files.find(InstructionDatabase::kFileName);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    err << "kavri " << command << ": " << InstructionDatabase::kNotFoundMessage << ": no "
        << InstructionDatabase::kFileName << " in ";
    std::vector<fs::path> named;  // a folder reached two ways is named once
    for (const fs::path& dir : files.dirs()) {
      if (std::find(named.begin(), named.end(), dir) != named.end()) continue;
      err << (named.empty() ? "" : ", ")
          << (dir == fs::path(".") ? std::string("the current directory") : dir.string());
      named.push_back(dir);
    }
    err << "\n";
    return false;
  }
  if (const Opened<void> readable = readableFile(path); !readable) {
    err << "kavri " << command << ": " << InstructionDatabase::kNotFoundMessage << ": "
        << readable.reason() << "\n";
    return false;
  }
  if (InstructionDatabase::usable(db.loadFile(path))) return true;
  err << "kavri " << command << ": " << InstructionDatabase::kNotFoundMessage << ": "
      << path.string()
      << " is not an instruction database (a table too long, or a number missing or outside "
         "its table)\n";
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

// One line of the report of `kavri asm`.
struct Diagnostic {
  int line;
  bool error;  // else a warning
  std::string text;
};

std::string errorText(const LineError& e) {
  std::string text(asmErrorMessage(e.code));
  if (const std::string cause = compileErrorCause(e.cause); !cause.empty()) text += " " + cause;
  return text;
}

// The text lines of the file with the given numbers (ascending), whole, as the file holds them.
std::vector<std::string> fileLines(const fs::path& file, const std::vector<int>& numbers) {
  std::vector<std::string> texts(numbers.size());
  if (numbers.empty()) return texts;
  std::ifstream in(file, std::ios::binary);
  int n = 0;
  std::size_t next = 0;
  readTextLines(in, std::string::npos, [&](std::string_view text, bool) {
    ++n;
    for (; next < numbers.size() && numbers[next] == n; ++next) texts[next] = text;
    return next < numbers.size();
  });
  return texts;
}

// Prints the diagnostics in line order, each with its source line, up to `maxErrors` errors (0:
// all); answers how many errors were printed.
int report(std::vector<Diagnostic> diags, const std::string& name, const fs::path& file,
           int maxErrors, std::ostream& err) {
  std::stable_sort(diags.begin(), diags.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.line != b.line ? a.line < b.line : a.error > b.error;
  });
  int errors = 0;
  std::size_t shown = 0;
  for (; shown < diags.size(); ++shown) {
    if (diags[shown].error && maxErrors > 0 && errors == maxErrors) break;
    if (diags[shown].error) ++errors;
  }
  diags.resize(shown);
  std::vector<int> numbers;
  for (const Diagnostic& d : diags)
    if (numbers.empty() || numbers.back() != d.line) numbers.push_back(d.line);
  const std::vector<std::string> texts = fileLines(file, numbers);
  std::size_t at = 0;
  for (const Diagnostic& d : diags) {
    while (numbers[at] != d.line) ++at;
    err << name << ":" << d.line << ": " << (d.error ? "error: " : "warning: ") << d.text << "\n"
        << decText(d.line, 5) << " | " << texts[at] << "\n";
  }
  return errors;
}

// A file a run writes, with what it is called in messages.
struct Output {
  enum class Kind { object, listing, labels } kind;
  std::string_view what;
  std::string path;
};

// Refuses outputs that would land on the source or on each other.
bool outputsApart(const std::vector<Output>& outputs, const std::string& source,
                  std::ostream& err) {
  // Each path's canonical form found once (empty when it cannot be found: then it is none of
  // the others).
  auto canonical = [](const std::string& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? fs::path() : c;
  };
  const fs::path sourcePath = canonical(source);
  std::vector<fs::path> paths;
  for (const Output& o : outputs) paths.push_back(canonical(o.path));
  auto same = [](const fs::path& a, const fs::path& b) { return !a.empty() && a == b; };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (same(paths[i], sourcePath)) {
      err << "kavri asm: the " << outputs[i].what << " file " << outputs[i].path
          << " is the source file itself\n";
      return false;
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (same(paths[i], paths[k])) {
        err << "kavri asm: the " << outputs[k].what << " file and the " << outputs[i].what
            << " file are both " << outputs[i].path << "\n";
        return false;
      }
    }
  }
  return true;
}

// A command's tables on the heap, released when it ends or left to the process's end (a
// sanitized build releases them always, so that its leak check sees only real leaks).
template <typename Work>
class WorkAtEnd {
 public:
  template <typename... Args>
  WorkAtEnd(AtEnd atEnd, Args&&... args)
      : work_(std::make_unique<Work>(std::forward<Args>(args)...)), atEnd_(atEnd) {}
  ~WorkAtEnd() {
#ifndef KAVRI_SANITIZED
    if (atEnd_ == AtEnd::leaveToProcessEnd) static_cast<void>(work_.release());
#endif
  }
  WorkAtEnd(const WorkAtEnd&) = delete;
  WorkAtEnd& operator=(const WorkAtEnd&) = delete;
  Work& operator*() {
    return *work_;
  }

 private:
  std::unique_ptr<Work> work_;
  AtEnd atEnd_;
};

struct AsmWork {
  explicit AsmWork(std::ostream& err) : lines(heap, alertTo(err, "asm")), labels(heap) {}
  InstructionDatabase db;
  Heap heap;
  LineTable lines;
  LabelTable labels;
};

struct DisasmWork {
  explicit DisasmWork(std::ostream& err) : lines(heap, alertTo(err, "disasm")) {}
  InstructionDatabase db;
  Heap heap;
  LineTable lines;
};

}  // namespace

int runAsmCommandOfProcess(std::span<const std::string> args, std::ostream& out,
                           std::ostream& err) {
  return runAsmCommand(args, out, err, AtEnd::leaveToProcessEnd);
}

int runDisasmCommandOfProcess(std::span<const std::string> args, std::ostream& out,
                              std::ostream& err) {
  return runDisasmCommand(args, out, err, AtEnd::leaveToProcessEnd);
}

const CommandHelp& asmCommandHelp() {
  return kAsmHelp;
}

const CommandHelp& disasmCommandHelp() {
  return kDisasmHelp;
}

int runAsmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                  AtEnd atEnd) {
  const ParsedArgs parsed = parseOptions(args, kAsmOptions);
  if (auto end = standardOutcome(parsed, kAsmHelp, out, err)) return *end;
  if (parsed.operands.empty()) return usageError(kAsmHelp, "no source file named", err);
  if (parsed.operands.size() > 1)
    return usageError(kAsmHelp,
                      "one source file at a time ('" + parsed.operands[1] + "' is a second)", err);
  for (const ParsedOption& o : parsed.options)
    if (o.hasValue && o.value.empty())
      return usageError(kAsmHelp, "option '" + o.spelling + "' needs a file name", err);
  int maxErrors = kDefaultMaxErrors;
  if (auto n = parsed.last(kMaxErrors)) {
    const auto [end, ec] = std::from_chars(n->data(), n->data() + n->size(), maxErrors);
    if (ec != std::errc() || end != n->data() + n->size() || maxErrors < 0)
      return usageError(kAsmHelp, "--max-errors needs a whole number, 0 or more: '" + *n + "'",
                        err);
  }
  const std::string& file = parsed.operands[0];
  const fs::path source(file);

  using Kind = Output::Kind;
  std::vector<Output> outputs{
      {Kind::object, "object", parsed.last(kObject).value_or(nameWithExtension(file, "A01"))},
      {Kind::listing, "listing", parsed.last(kListing).value_or(nameWithExtension(file, "LST"))}};
  if (auto labels = parsed.last(kLabels))
    outputs.push_back(
        {Kind::labels, "label", labels->empty() ? nameWithExtension(file, "LBL") : *labels});
  if (!outputsApart(outputs, file, err)) return 2;

  if (const Opened<void> readable = readableFile(source); !readable) {
    err << "kavri asm: " << readable.reason() << "\n";
    return 2;
  }
  WorkAtEnd<AsmWork> work(atEnd, err);
  InstructionDatabase& db = (*work).db;
  if (!loadDatabase(db, err, "asm")) return 2;
  LineTable& lines = (*work).lines;
  std::vector<int> cutLines;
  errno = 0;
  const SourceLoad load =
      loadSourceFile(lines, source, [&](int line) { cutLines.push_back(line); });
  if (!load) {
    err << "kavri asm: " << fileFailure("read", source, errno ? errno : EIO).reason << "\n";
    return 2;
  }
  // The program keeps at most 3000 lines: a longer source would be assembled without its end.
  if (load.linesLeftOut) {
    err << file << ":" << LineTable::kLineLimit + 1 << ": error: more than "
        << LineTable::kLineLimit << " lines; the program cannot hold them\n";
    return 2;
  }

  LabelTable& labelTable = (*work).labels;
  Assembler assembler(db, lines, labelTable);
  NullCompileUi ui;
  CompileResult r = assembler.compile(ui, {}, ErrorReport::every);

  std::vector<Diagnostic> diags;
  std::set<int> errorLines;
  for (const LineError& e : r.errors) {
    diags.push_back({e.line, true, errorText(e)});
    errorLines.insert(e.line);
  }
  // Lines that assemble but likely say something else than was meant (after END none is looked
  // at, as none is assembled).
  for (int i = 1; i <= lines.lineCount() && lines.line(i).instruction() != "END"; ++i) {
    if (const std::string_view w = lineWarning(lines.line(i)); !w.empty())
      diags.push_back({i, false, std::string(w)});
  }
  // Text a line did not keep: a comment (the line assembles without it), or a label or
  // instruction, which makes the line an error unless it stands after END.
  for (int line : cutLines) {
    if (!lines.line(line).cut())
      diags.push_back({line, false, "Text cut (the comment is not kept whole)"});
    else if (!errorLines.count(line))
      diags.push_back(
          {line, false, "Text cut (the label or instruction is longer than its field)"});
  }
  const int shown = report(diags, file, source, maxErrors, err);
  if (r.outcome == CompileResult::Outcome::error) {
    const std::size_t total = r.errors.size();
    err << "kavri asm: " << file << ": " << total << (total == 1 ? " error" : " errors");
    if (static_cast<std::size_t>(shown) < total)
      err << ", the first " << shown << " shown (--max-errors=N shows more)";
    err << "; nothing written\n";
    return 1;
  }
  if (lines.needsCompile() || lines.line(1).instruction().empty()) {
    // The program's Save-Intel and Save-List write nothing for such a program either.
    err << file << ":1: error: nothing to assemble (a program needs more than one line and an "
        << "instruction on line 1)\n";
    return 1;
  }

  for (const Output& o : outputs) {
    std::string text;
    switch (o.kind) {
      case Kind::object:
        text = objectFileText(lines);
        break;
      case Kind::listing:
        text = listingFileText(lines);
        break;
      case Kind::labels:
        labelTable.sortByName();
        text = labelFileText(labelTable);
        break;
    }
    // Built again from the source at will: no sync (docs/DECISIONS.md, "Output files").
    if (const Opened<void> written = replaceBuiltFile(o.path, text); !written) {
      err << "kavri asm: " << written.reason() << "\n";
      return 2;
    }
  }
  return 0;
}

int runDisasmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                     AtEnd atEnd) {
  const ParsedArgs parsed = parseOptions(args, kDisasmOptions);
  if (auto end = standardOutcome(parsed, kDisasmHelp, out, err)) return *end;
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 3)
    return usageError(kDisasmHelp, "FILE.BIN, START and LENGTH are needed", err);
  const std::optional<std::uint16_t> start = hexArgument(operands[1]);
  const std::optional<std::uint16_t> length = hexArgument(operands[2]);
  if (!start || !length) {
    const std::string& bad = start ? operands[2] : operands[1];
    return usageError(kDisasmHelp,
                      std::string(start ? "LENGTH" : "START") +
                          " is not a hex number of 1 to 4 digits: '" + bad + "'",
                      err);
  }
  if (*length == 0) {
    err << "kavri disasm: a LENGTH of 0 gives nothing to disassemble\n";
    return 2;
  }
  SymbolTable symbols;
  for (const ParsedOption& o : parsed.options) {
    if (o.id != kSymbols) continue;
    const Opened<SymbolFile> read = readSymbolFile(o.value);
    if (!read) {
      err << "kavri disasm: " << read.reason() << "\n";
      return 2;
    }
    for (const std::string& note : symbolLoadNotes(symbols.add(o.value, *read)))
      err << "kavri disasm: " << o.value << ": " << note << "\n";
  }
  const std::string& file = operands[0];
  if (const Opened<void> readable = readableFile(file); !readable) {
    err << "kavri disasm: " << readable.reason() << "\n";
    return 2;
  }
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "kavri disasm: " << fileFailure("read", file, errno ? errno : EIO).reason << "\n";
    return 2;
  }
  // A linker's Intel HEX file given for an image: said, since its text would pass as bytes.
  {
    constexpr std::size_t kMaxRecordLine = 1 + 2 * (5 + 255);  // ':', then 255 data bytes
    std::string first(kMaxRecordLine, '\0');
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(static_cast<std::size_t>(in.gcount()));
    first.resize(std::min(first.find_first_of("\r\n"), first.size()));
    if (first.size() >= 11 && first[0] == ':' &&
        std::all_of(first.begin() + 1, first.end(), [](char c) { return hexDigit(c) >= 0; }))
      err << "kavri disasm: " << file
          << ": its first line is an Intel HEX record; the bytes are the text's (makebin or "
             "objcopy -I ihex -O binary make an image)\n";
    in.clear();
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
    err << "kavri disasm: " << fileFailure("read", file, errno ? errno : EIO).reason << "\n";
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

  WorkAtEnd<DisasmWork> work(atEnd, err);
  InstructionDatabase& db = (*work).db;
  if (!loadDatabase(db, err, "disasm")) return 2;
  LineTable& lines = (*work).lines;
  lines.clearSource();
  // An ORG of the start address first, so that the output assembles back as it is.
  lines.line(1).setInstruction("ORG " + hexLiteral(*start, 4));
  if (!lines.allocateLine(2)) return 2;  // the line table has said why
  lines.setLineCount(2);
  lines.setCurrentLine(2);
  Disassembler disassembler(db, lines);
  if (symbols.size() > 0) disassembler.setSymbols(&symbols);
  NullCompileUi ui;
  // Only the bytes read are the file's: an instruction cut by the end of the read shows as
  // unknown bytes rather than being completed from the empty rest of the buffer.
  const Disassembly d =
      disassembler.disassemble(std::span<const std::uint8_t>(buffer.data(), got), *start,
                               static_cast<std::uint16_t>(got), LineTable::kLineLimit, ui);
  // Flushed here, so that a failed write is said rather than lost at the process's end.
  errno = 0;
  out << sourceFileText(lines, 1, lines.lineCount());
  out.flush();
  if (!out) {
    err << "kavri disasm: cannot write the disassembly: "
        << (errno ? std::strerror(errno) : "the output stream failed") << "\n";
    return 2;
  }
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
