// The source file reader (Load-Mnem) on any file, and the save/load round trip.
#include <string>

#include "editor/editor.h"
#include "fuzz/support.h"
#include "fuzz/toolkit.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri::fuzz {

namespace {

bool isBlankFree(std::string_view s) {
  return s.find(' ') == std::string_view::npos;
}

// Loads `contents` as a source file into `lines`, checking what every loaded line must satisfy.
void load(LineTable& lines, Input contents) {
  TempFile file(contents);
  if (!loadSourceFile(lines, file.path())) fail("loadSourceFile refused a readable file");
  if (lines.lineCount() < 1 || lines.lineCount() > LineTable::kLineLimit)
    fail("line count " + std::to_string(lines.lineCount()));
  for (int i = 1; i <= lines.lineCount(); ++i) {
    if (!lines.hasLine(i)) fail("line " + std::to_string(i) + " has no record");
    const SourceLine& l = lines.line(i);
    if (l.label().size() > SourceLine::kLabelMax || !isBlankFree(l.label()))
      fail("line " + std::to_string(i) + ": label " + escaped(l.label()));
    const std::string& ins = l.instruction();
    if (ins.size() > SourceLine::kInstructionMax ||
        (!ins.empty() && (ins.front() == ' ' || ins.back() == ' ')))
      fail("line " + std::to_string(i) + ": instruction " + escaped(ins));
    if (l.extension().size() > SourceLine::kExtensionMax)
      fail("line " + std::to_string(i) + ": extension of " + std::to_string(l.extension().size()));
  }
}

Input bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

void sourceFile(Input in) {
  Heap heap;
  LineTable lines(heap, [](std::string_view) {});
  load(lines, in);
  // The writers take whatever the reader produced.
  const std::string saved = sourceFileText(lines, 1, lines.lineCount());
  const std::string listing = listingFileText(lines);
  if (saved.size() < static_cast<std::size_t>(lines.lineCount()) * 2) fail("short source text");
  if (listing.size() < saved.size()) fail("listing shorter than the source text");
}

namespace {

// Lines as a user types them: the input is keys into the editor (Tab the next field, CR the
// previous one, LF Enter, Backspace itself, other controls dropped, every other byte a
// character), on a headless toolkit with the error boxes off.
void typeLines(LineTable& lines, Input in) {
  Toolkit tk;
  tk.menus.setErrorBoxesEnabled(false);
  EditorView editor(tk.screen, tk.keyboard, tk.menus, lines);
  constexpr std::size_t kMaxKeys = 1000;
  for (std::size_t i = 0; i < in.size() && i < kMaxKeys; ++i) {
    const std::uint8_t b = in[i];
    if (b == '\t')
      tk.platform.keys.press(key::kRight);
    else if (b == '\r')
      tk.platform.keys.press(key::kLeft);
    else if (b == '\n')
      tk.platform.keys.press(key::kEnter);
    else if (b == 8)
      tk.platform.keys.press(key::kBackspace);
    else if (b >= 32)
      tk.platform.keys.press(key::forChar(b));
  }
  editor.redrawEditorWindow();
  try {
    for (;;) editor.step();
  } catch (const ScriptEnded&) {
  }
}

// Every line of `first`, saved with sourceFileText and loaded again, has the same label,
// instruction and extension.
void checkRoundTrip(Heap& heap, const LineTable& first, std::string_view made) {
  const std::string saved = sourceFileText(first, 1, first.lineCount());
  LineTable second(heap, [](std::string_view) {});
  load(second, bytesOf(saved));
  if (second.lineCount() != first.lineCount())
    fail("round trip: " + std::to_string(first.lineCount()) + " lines read back as " +
         std::to_string(second.lineCount()));
  for (int i = 1; i <= first.lineCount(); ++i) {
    const SourceLine& a = first.line(i);
    const SourceLine& b = second.line(i);
    auto field = [&](std::string_view name, std::string_view was, std::string_view now) {
      if (was == now) return;
      fail("round trip of lines " + std::string(made) + ", line " + std::to_string(i) + ": " +
           std::string(name) + " " + escaped(was) + " read back as " + escaped(now) +
           " from the saved line " + escaped(sourceTextLine(a)));
    };
    field("label", a.label(), b.label());
    field("instruction", a.instruction(), b.instruction());
    field("extension", a.extension(), b.extension());
  }
}

}  // namespace

void sourceRoundTrip(Input in) {
  Heap heap;
  LineTable first(heap, [](std::string_view) {});
  load(first, in);
  checkRoundTrip(heap, first, "read from a file");
  // The same bytes typed into the editor.
  LineTable typed(heap, [](std::string_view) {});
  typed.clearSource();
  typeLines(typed, in);
  checkRoundTrip(heap, typed, "typed in the editor");
}

}  // namespace kavri::fuzz
