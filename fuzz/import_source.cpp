// The importer's reader on any source: the main file is the input up to its first NUL byte;
// every file it includes (INCLUDE, INCBIN) reads as what follows that byte.
#include <string>

#include "fuzz/support.h"
#include "import/importer.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::fuzz {

namespace {

bool printable(std::string_view s) {
  for (char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

void importSource(Input in) {
  const std::string_view all = text(in);
  const std::size_t nul = all.find('\0');
  const std::string main(all.substr(0, nul));
  const std::string included(nul == std::string_view::npos ? std::string_view()
                                                           : all.substr(nul + 1));
  const std::filesystem::path mainPath = "fuzz/main.asm";
  const importer::ImportResult r =
      importer::importSource(shippedDatabase(), mainPath,
                             [&](const std::filesystem::path& p) -> std::optional<std::string> {
                               return p == mainPath ? main : included;
                             });
  if (!r.read) fail("the main file was not read");
  if (r.lines.empty()) fail("no line written, not even the ORG of line 1");
  if (r.lines.front().instruction.rfind("ORG ", 0) != 0)
    fail("line 1 is no ORG: " + escaped(r.lines.front().instruction));
  int labels = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const importer::ConvertedLine& l = r.lines[i];
    const std::string at = "line " + std::to_string(i + 1) + ": ";
    if (l.label.size() > SourceLine::kLabelMax ||
        l.label.find_first_of(" ;\t") != std::string::npos)
      fail(at + "label " + escaped(l.label));
    if (!l.label.empty()) ++labels;
    if (l.instruction.size() > SourceLine::kInstructionMax ||
        (!l.instruction.empty() && (l.instruction.front() == ' ' || l.instruction.back() == ' ')))
      fail(at + "instruction " + escaped(l.instruction));
    if (l.extension.size() > 70) fail(at + "comment of " + std::to_string(l.extension.size()));
    if (l.instruction == "DEFM" && (l.extension.empty() || !printable(l.extension)))
      fail(at + "message " + escaped(l.extension));
  }
  // A program far over the limit keeps only its first lines; the counts cover them all.
  if (r.lineCount < static_cast<int>(r.lines.size()))
    fail("line count " + std::to_string(r.lineCount));
  if (r.lineCount == static_cast<int>(r.lines.size()) && labels != r.labels)
    fail("label count " + std::to_string(r.labels));
  for (const importer::ImportMessage& m : r.messages) {
    if (m.text.empty()) fail("a message without text");
  }
  if (!r.fits()) return;
  // The program assembles in KAVRI to the bytes the import worked out for every line.
  if (r.settled && !r.checkFailure.empty()) fail("the converted program: " + r.checkFailure);
  // And it reads back from its source file as it was written.
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  if (!importer::fillLineTable(r, lines)) fail("no heap for the converted lines");
  for (int n = 1; n <= lines.lineCount(); ++n) {
    LineTable back(heap, [](std::string_view) {});
    back.clearSource();
    const std::string written = sourceTextLine(lines.line(n));
    if (!parseSourceLine(back, 1, written) || back.line(1).label() != lines.line(n).label() ||
        back.line(1).instruction() != lines.line(n).instruction() ||
        back.line(1).extension() != lines.line(n).extension())
      fail("line " + std::to_string(n) + " does not read back: " + escaped(written));
  }
}

}  // namespace kavri::fuzz
