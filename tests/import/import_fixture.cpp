/*
 * Turns a small test program into two memory images and compares them. One image comes from
 * importing the source and running KAVRI's own assembler over the converted lines, the other from
 * running pasmo or z80asm on the same source. importFiles has to come first, because the oracle
 * assembles the files it leaves in the folder. Trouble on KAVRI's side is recorded as a test
 * failure, while an oracle that refuses the program gives an empty result and its log. Other
 * helpers give the converted lines and the messages as text for direct comparison.
 */
#include "import_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "asm/assembler.h"
#include "asm/labels.h"
#include "asm/object_file.h"
#include "base/numfmt.h"
#include "platform/heap.h"
#include "source/source_file.h"

namespace kavri::test {

const InstructionDatabase& database() {
  // The static is set up on the first call, so a load that fails is reported in whichever test
  // asks first.
  static const InstructionDatabase db = [] {
    InstructionDatabase d;
    const auto r = d.loadFile(std::filesystem::path(KAVRI_TEST_DATA_DIR) / "mnemcom.z80");
    EXPECT_EQ(r, InstructionDatabase::LoadResult::ok);
    return d;
  }();
  return db;
}

ImportResult importFiles(const TempDir& dir, const Files& files) {
  for (const auto& [name, text] : files) {
    // Folders in a name must exist before the file is written. `files` must not be empty, as its
    // first entry is imported.
    std::filesystem::create_directories((dir.path() / name).parent_path());
    dir.write(name, text);
  }
  return importer::importSource(database(), dir.path() / files.front().first);
}

// Maps address to byte for the converted program. The lines go out as source text and are parsed
// back before assembly, so an error in the written form shows up here too. A failure returns an
// empty image as well as failing the test.
Image kavriImage(const ImportResult& r) {
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  Image image;
  if (!importer::fillLineTable(r, lines)) {
    ADD_FAILURE() << "the lines do not fit";
    return image;
  }
  // Through the source file, as the program reads it.
  const std::string text = sourceFileText(lines, 1, lines.lineCount());
  lines.clearSource();
  std::istringstream in(text);
  int n = 0;
  readTextLines(in, kSourceLineMax, [&](std::string_view line, bool) {
    // Lines are allocated from the second on; the cleared table is used as it stands for the
    // first.
    if (++n > 1) lines.allocateLine(n);
    lines.setLineCount(n);
    parseSourceLine(lines, n, line);
    return true;
  });
  LabelTable labels(heap);
  Assembler assembler(database(), lines, labels);
  NullCompileUi ui;
  const CompileResult c = assembler.compile(ui);
  if (c.outcome != CompileResult::Outcome::ok) {
    ADD_FAILURE() << "KAVRI's assembler stops at line " << c.line << " ("
                  << lines.line(c.line).instruction() << "): " << asmErrorMessage(c.code);
    return image;
  }
  for (int i = 1; i <= lines.lineCount(); ++i) {
    const SourceLine& l = lines.line(i);
    // Assembly stops at END, so the lines after it have no bytes to collect.
    if (l.instruction() == "END") break;
    auto at = parseHex(l.address());
    for (char b : lineBytes(l)) image[at++] = static_cast<std::uint8_t>(b);
  }
  return image;
}

std::vector<std::string> sourceLines(const ImportResult& r) {
  std::vector<std::string> out;
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  importer::fillLineTable(r, lines);
  for (int i = 1; i <= lines.lineCount(); ++i) {
    // Column padding is cut from the end, so expected lines can be written without trailing
    // spaces.
    std::string t = sourceTextLine(lines.line(i));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    out.push_back(t);
  }
  return out;
}

std::vector<std::string> messagesOf(const ImportResult& r, ImportMessage::Kind kind) {
  std::vector<std::string> out;
  for (const ImportMessage& m : r.messages) {
    if (m.kind == kind) out.push_back(std::to_string(m.line) + ": " + m.text);
  }
  return out;
}

const char* oracleName(Oracle o) {
  return o == Oracle::pasmo ? "pasmo" : "z80asm";
}

// The shell's exit status answers: `command -v` gives 0 when the name can be run.
bool haveOracle(Oracle o) {
  const std::string cmd = std::string("command -v ") + oracleName(o) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

namespace {

std::string readAll(const std::filesystem::path& p) {
  // Binary mode matters for z80asm's output, whose bytes must arrive unchanged.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shellQuoted(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}

}  // namespace

std::optional<Image> oracleImage(Oracle o, const TempDir& dir, const std::string& main,
                                 std::uint16_t start, std::string& log) {
  const std::filesystem::path out = dir.path() / "oracle.out";
  const std::filesystem::path messages = dir.path() / "oracle.log";
  // An output left by an earlier run in this folder would otherwise pass for the result of this
  // one.
  std::filesystem::remove(out);
  // Run where the main file is, with its folders on the include path, as its author would.
  std::string includes;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (e.is_directory()) includes += " -I " + shellQuoted(e.path());
  }
  const std::string cmd =
      "cd " + shellQuoted(dir.path()) + " && " +
      (o == Oracle::pasmo
           ? "pasmo --hex" + includes + " " + shellQuoted(main) + " " + shellQuoted(out)
           : "timeout 10 z80asm" + includes + " -o " + shellQuoted(out) + " " + shellQuoted(main)) +
      " >" + shellQuoted(messages) + " 2>&1";
  // Both output streams went to the log file, so the log is read before the status is judged and
  // is there for a refusal too.
  const int status = std::system(cmd.c_str());
  log = readAll(messages);
  if (status != 0 || !std::filesystem::exists(out)) return std::nullopt;
  Image image;
  const std::string data = readAll(out);
  // The raw binary carries no addresses: byte i belongs at start + i, wrapping at 64K.
  if (o == Oracle::z80asm) {
    for (std::size_t i = 0; i < data.size(); ++i)
      image[static_cast<std::uint16_t>(start + i)] = static_cast<std::uint8_t>(data[i]);
    return image;
  }
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    // The shortest record has 11 characters: the colon, count 2, address 4, type 2, checksum 2.
    // :020100003E01BE puts 3E at 0100H and 01 at 0101H. Records of a type other than 0 hold no
    // program bytes and are skipped.
    if (line.size() < 11 || line[0] != ':') continue;
    const unsigned n = parseHex(line.substr(1, 2));
    std::uint16_t at = parseHex(line.substr(3, 4));
    if (parseHex(line.substr(7, 2)) != 0) continue;
    for (unsigned i = 0; i < n; ++i)
      image[at++] = static_cast<std::uint8_t>(parseHex(line.substr(9 + 2 * i, 2)));
  }
  return image;
}

std::string compareImages(const Image& kavri, const Image& oracle) {
  std::ostringstream out;
  int differences = 0;
  // Counts every difference but writes out the first 8, so a shifted program does not flood the
  // test log.
  auto note = [&](std::uint16_t at, const std::string& what) {
    if (++differences <= 8) out << hexText(at, 4) << "H: " << what << "; ";
  };
  for (const auto& [at, b] : kavri) {
    auto it = oracle.find(at);
    if (it == oracle.end())
      note(at, "KAVRI " + hexText(b, 2) + ", the oracle nothing");
    else if (it->second != b)
      note(at, "KAVRI " + hexText(b, 2) + ", the oracle " + hexText(it->second, 2));
  }
  for (const auto& [at, b] : oracle) {
    // A zero that only the oracle has is accepted as open space. The reverse is not: a byte that
    // only KAVRI writes counts even when it is 0.
    if (!kavri.contains(at) && b != 0) note(at, "KAVRI nothing, the oracle " + hexText(b, 2));
  }
  if (differences == 0) return {};
  out << differences << " differences";
  return out.str();
}

}  // namespace kavri::test
