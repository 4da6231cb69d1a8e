#pragma once
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "base/opened.h"
#include "source/line_table.h"

namespace kavri {

// Text lines of the source, listing, label and object files. Characters are kept as bytes (the
// PC character set), never converted.

constexpr std::size_t kTextLineMax = 255;
constexpr std::string_view kDosError = "Dos Error";
// The " Dos Error " message with the system's reason, which names the file:
// "Dos Error: cannot read T.MSA: No such file or directory".
std::string dosError(std::string_view reason);
// The same for a file that could not be read: why it cannot be read now, or, when it can, that
// its contents were refused.
std::string dosReadError(const std::filesystem::path& path);

// The source-file text of a line: label padded to 9, instruction padded to 13, then the
// message of a DEFM line in apostrophes or the comment after ";".
std::string sourceTextLine(const SourceLine& line);
// The listing line: line number in 4 columns, blank, address, ":", code padded to 9, then the
// source-file text.
std::string listingLine(int number, const SourceLine& line);
// Fills the (allocated, empty) line in `slot` from one text line of a source file. A tab (from
// another editor) stands for blanks up to the next multiple of 8 columns, as it showed there. False
// when the line could not keep all of the text: a label, instruction or extension longer than its
// field, or a comment beside a DEFM message. A cut label or instruction, and a DEFM message that
// was cut or could not be stored, mark the line cut, so it does not assemble.
bool parseSourceLine(LineTable& lines, int slot, std::string_view text);

// What the editor stores must read back from the file as it was typed. The reason a typed label
// or instruction could not, as the editor says it; empty when the file keeps the text. A label
// ends at its first blank and a ";" in it starts a comment; a ";" in the instruction starts the
// comment, and an apostrophe after DEFM starts its message.
std::string_view labelFileProblem(std::string_view label);
std::string_view instructionFileProblem(std::string_view instruction);
// The instruction as the file gives it back: without the blanks before it.
std::string_view storedInstruction(std::string_view typed);

// The longest text line the source writer makes: a full label field, a 15-character instruction
// and a 255-character message in apostrophes.
constexpr std::size_t kSourceLineMax =
    9 + SourceLine::kInstructionMax + 1 + SourceLine::kExtensionMax + 1;

// Calls `line` for each text line of `in` without its CR LF or LF, cut to `maxLength`
// characters (`cut` says whether it was), until the end or until `line` answers false. Returns
// the number of lines read.
int readTextLines(std::istream& in, std::size_t maxLength,
                  const std::function<bool(std::string_view text, bool cut)>& line);
// The same with lines cut to 255 characters, unmarked.
int readTextLines(std::istream& in, const std::function<bool(std::string_view)>& line);

// Writes `content` as the file `path` (for a symbolic link, the file it names): into a new file
// beside it, uniquely named, with the old file's mode and owner, synced and renamed into place,
// so a failure part-way leaves the previous file as it was. A file the user could not write in
// place is left alone. A file whose owner cannot be kept, or in a folder that takes no new
// file, is rewritten in place, its old content kept in memory and written back when the write
// fails. The failure names the file and the system's reason ("cannot write out/P.A01:
// Permission denied").
Opened<void> replaceFile(const std::filesystem::path& path, std::string_view content);
// The same without the syncs, for a file built from others that a run can build again (the
// object, listing and label files of `kavri asm`): readers still see the old file or the new one
// whole, but a crash of the system may lose the new one (docs/DECISIONS.md, "Output files").
Opened<void> replaceBuiltFile(const std::filesystem::path& path, std::string_view content);
// The same as replaceFile, answering only whether it succeeded.
bool writeFileReplacing(const std::filesystem::path& path, std::string_view content);

// The lines a read did not keep whole: that did not keep all of their text (see
// parseSourceLine), or that were longer than any line the writer makes.
struct TextCuts {
  int lines = 0;  // how many
  int first = 0;  // the first of them, 0 when none
};

// What loading a source file did. True when the file could be read.
struct SourceLoad {
  bool read = false;
  std::string reason;  // why the file could not be read
  TextCuts cuts;
  bool linesLeftOut = false;  // the file has more lines than the table holds
  explicit operator bool() const { return read; }
};

// Everything the Load-Mnem command reads: clears the source, then one line per text line, at
// most 3000 (an empty file gives one empty line). Stops when the heap runs out (the line table
// says " Out of Memory "). A text line is read up to kSourceLineMax characters, so every line
// the writer makes comes back whole; what is cut from a longer line, or does not fit the line's
// fields, is counted in the answer, and `onCut`, when given, is called with each such line.
SourceLoad loadSourceFile(LineTable& lines, const std::filesystem::path& path,
                          const std::function<void(int line)>& onCut = {});
// The help topic of every report cutReport() and insertReport() make (their texts hold numbers).
inline constexpr std::string_view kCutReportTopic = "Lines cut or left out";
// The message for cut text, e.g. "Text cut in line 12" or "Text cut in 3 lines, the first is
// line 12"; empty when nothing was cut.
std::string cutReport(const TextCuts& cuts);
// The message for a load that left lines out ("Only the first 3000 lines were loaded") or cut
// text (as above); empty when it did neither.
std::string cutReport(const SourceLoad& load);
// What inserting a source file did (block read, Ctrl-K R). True when the file could be read.
struct SourceInsert {
  bool read = false;
  std::string reason;    // why the file could not be read
  int inserted = 0;      // lines inserted
  bool stopped = false;  // lines were left out: the table is full or the heap ran out
  TextCuts cuts;         // counted among the inserted lines
  explicit operator bool() const { return read; }
};
// Inserts the lines of a source file before line `at` (1 to line count + 1), as many as the
// line limit and the heap allow; an empty file inserts one empty line. Sets needs-compile.
SourceInsert insertSourceFile(LineTable& lines, int at, const std::filesystem::path& path);
// The message for an insert that left lines out or cut text; empty when it did neither.
std::string insertReport(const SourceInsert& insert);

// The source-file text of lines first..last, each ended by CR LF.
std::string sourceFileText(const LineTable& lines, int first, int last);
// The listing of lines 1..line count, each ended by CR LF.
std::string listingFileText(const LineTable& lines);

}  // namespace kavri
