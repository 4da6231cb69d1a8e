#pragma once
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "source/line_table.h"

namespace kavri {

// Text lines of the source, listing, label and object files. Characters are kept as bytes (the
// PC character set), never converted.

constexpr std::size_t kTextLineMax = 255;
constexpr std::string_view kDosError = "Dos Error";

// The source-file text of a line: label padded to 9, instruction padded to 13, then the
// message of a DEFM line in apostrophes or the comment after ";".
std::string sourceTextLine(const SourceLine& line);
// The listing line: line number in 4 columns, blank, address, ":", code padded to 9, then the
// source-file text.
std::string listingLine(int number, const SourceLine& line);
// Fills the (allocated, empty) line in `slot` from one text line of a source file. False when
// the line could not keep all of the text: a label, instruction or extension longer than its
// field, or a comment beside a DEFM message. A cut label or instruction, and a DEFM message that
// was cut or could not be stored, mark the line cut, so it does not assemble.
bool parseSourceLine(LineTable& lines, int slot, std::string_view text);

// Calls `line` for each text line of `in` without its CR LF or LF, cut to 255 characters, until
// the end or until `line` answers false. Returns the number of lines read.
int readTextLines(std::istream& in, const std::function<bool(std::string_view)>& line);

// Writes `content` as the file `path`: into a new file beside it that is renamed into place,
// so a failure part-way leaves the previous file as it was. False when anything fails.
bool writeFileReplacing(const std::filesystem::path& path, std::string_view content);

// Everything the Load-Mnem command reads: clears the source, then one line per text line, at
// most 3000 (an empty file gives one empty line). Stops quietly when the heap runs out. Returns
// false when the file cannot be opened.
bool loadSourceFile(LineTable& lines, const std::filesystem::path& path);
// The source-file text of lines first..last, each ended by CR LF.
std::string sourceFileText(const LineTable& lines, int first, int last);
// The listing of lines 1..line count, each ended by CR LF.
std::string listingFileText(const LineTable& lines);

}  // namespace kavri
