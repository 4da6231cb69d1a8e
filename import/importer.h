#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/database.h"
#include "source/line_table.h"

namespace kavri::importer {

// One line of the converted program, as the structured editor holds it.
struct ConvertedLine {
  std::string label;
  std::string instruction;
  std::string extension;  // the comment, or the message of a DEFM line
  bool hasExtension = false;
  std::string code;  // the bytes the line must assemble to (hex pairs), for the check
};

// What the import says about a place in the source.
struct ImportMessage {
  enum class Kind { renamed, notConverted, warning };
  Kind kind = Kind::warning;
  std::string file;  // the source file as it was named
  int line = 0;
  std::string text;
  int convertedLine = 0;  // the line of the converted program it refers to, 0 for none
};

struct ImportResult {
  bool read = false;      // the main file could be read
  std::string readError;  // why not
  std::vector<ConvertedLine> lines;
  std::vector<ImportMessage> messages;
  int linesRead = 0;  // text lines read, included files counted each time they are included
  // The converted program's lines: `lines` holds them all while there are not many more than
  // the editor takes (a program far over the limit keeps only its first ones, counted here).
  int lineCount = 0;
  int labels = 0;        // labels of the converted program
  int commentLines = 0;  // lines of it that hold only a comment
  // The values settled from one pass to the next; when they did not, the lines hold those of
  // the last pass.
  bool settled = true;
  // The converted program did not assemble to the bytes the import worked out (the message names
  // the line): a fault of the import when the values settled.
  std::string checkFailure;

  int count(ImportMessage::Kind kind) const;
  // The program fits the editor: at most 3000 lines and 400 labels.
  bool fits() const;
};

// The text of a file (bytes as they are); nullopt when it cannot be read. INCLUDE and INCBIN
// read through it too.
using ReadFile = std::function<std::optional<std::string>(const std::filesystem::path&)>;
std::optional<std::string> readFromDisk(const std::filesystem::path& path);

// Converts the source `main`, written for one of the common Zilog-syntax assemblers, into lines of
// the structured editor. Values are worked out in passes as the original assembler would; each
// line is then written in the form KAVRI's assembler reads to the same bytes.
ImportResult importSource(const InstructionDatabase& db, const std::filesystem::path& main,
                          const ReadFile& read = readFromDisk);

// "FILE:LINE: text" for a message.
std::string messageText(const ImportMessage& m);
// The closing summary: lines read, lines written, renames, lines not converted, warnings.
std::string summaryText(const ImportResult& r);
// Why a program that does not fit cannot be written, with the numbers and what to do.
std::string limitsText(const ImportResult& r);

// Makes the converted lines the program in `lines` (cleared first); false when the heap ran out.
bool fillLineTable(const ImportResult& r, LineTable& lines);

}  // namespace kavri::importer
