#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::importer {

// One line of an assembler source, taken apart: label, operation, operands, comment.
struct Statement {
  std::string label;      // without its colon
  std::string operation;  // as written ("ld", "DEFB", "#if", "=")
  std::string operands;   // the text after the operation, without the comment, trimmed
  std::string comment;    // the text after ";", tabs expanded, trailing blanks removed
  bool hasComment = false;
  bool blank() const { return label.empty() && operation.empty() && !hasComment; }
  bool commentOnly() const { return label.empty() && operation.empty() && hasComment; }
};

// Whether a word (upper case) is an operation: a mnemonic, a directive or a macro name. A word
// at the start of a line that is none of them is a label, with or without its colon.
using IsOperation = std::function<bool(std::string_view word)>;

// Takes one line apart. A quote in "AF'" is no string; ";" inside quotes is no comment.
Statement splitStatement(std::string_view line, const IsOperation& isOperation);

// The operands split at the commas outside parentheses and quotes, each trimmed.
std::vector<std::string> splitOperands(std::string_view text);

// The line with tabs expanded to blanks up to the next multiple of 8 and trailing blanks removed.
std::string expandTabs(std::string_view text);

// Directives that name a symbol in the label position (NAME EQU 5, NAME MACRO A,B).
bool namesSymbol(std::string_view operationUpper);

}  // namespace kavri::importer
