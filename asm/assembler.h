#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "asm/asm_ui.h"
#include "asm/database.h"
#include "asm/labels.h"
#include "source/line_table.h"

namespace kavri {

// Assembly error codes and the messages the error box shows for them.
enum AsmError : int {
  kIstCode = 1,         // "Ist. code"
  kFirstOperand = 2,    // "1st operand"
  kSecondOperand = 3,   // "2nd operand"
  kBothOperands = 4,    // "1st and 2nd operand"
  kNumRange = 5,        // "Num. range"
  kDuplicateLabel = 6,  // "Duplicate Label"
};
std::string_view asmErrorMessage(int code);

// What a line holds that assembles but is likely not what was meant: a label stored with its
// colon, whose uses then find no label of that name, and a message with a doubled apostrophe,
// which gives both apostrophes where other assemblers give one.
inline constexpr std::string_view kLabelColonWarning = "a label ends in ':'";
inline constexpr std::string_view kDoubledApostropheWarning =
    "a message holds a doubled apostrophe";
// The line's warning, empty when it has none.
std::string_view lineWarning(const SourceLine& line);

struct AsmResult {
  bool error = false;
  int code = 0;
};

// What Compile does to the rest of the program.
struct CompileHooks {
  // Removes the breakpoints the new code makes wrong; run after a Compile that went through
  // without a key interrupting it, once its window has closed.
  std::function<void()> pruneBreakpoints;
  // Sets the object transfer flag; run at the end of every Compile not ended by an error.
  std::function<void()> setObjectTransfer;
};

// Why a line failed, beyond its error code: the text was cut when stored, its values still
// changed in the last pass the bound allows, or the label table was full (the message then says
// "Duplicate Label").
enum class ErrorCause { code, cut, unsettled, labelTableFull };

// One failing line of a Compile.
struct LineError {
  int line = 0;
  int code = 0;
  ErrorCause cause = ErrorCause::code;
};

// How many errors a Compile reports: the first (the program's Compile, which then shows the
// line), or every one it can tell (the command line).
enum class ErrorReport { first, every };

struct CompileResult {
  enum class Outcome { notRun, ok, error, interrupted };
  using Cause = ErrorCause;
  Outcome outcome = Outcome::notRun;
  int line = 0;  // the failing line of an error
  int code = 0;  // its error code
  Cause cause = Cause::code;
  // With ErrorReport::every, every error in line order (the first is the one above).
  std::vector<LineError> errors;
  int warningLine = 0;  // the first line with a warning (lineWarning), 0 when none
  int warnings = 0;     // the lines with a warning
};

// The cause of a Compile error in words, in parentheses, empty when the message says it all:
// "(the label table holds 400 labels)" for a full table reported as "Duplicate Label".
std::string compileErrorCause(CompileResult::Cause cause);

// The table-driven assembler over the source line table: every line's address text and code
// text come from here.
class Assembler {
 public:
  Assembler(const InstructionDatabase& db, LineTable& lines, LabelTable& labels)
      : db_(db), lines_(lines), labels_(labels) {}

  // Numbers (decimal, hex with H, binary with B), labels, sums and differences.
  std::optional<std::uint16_t> evaluate(std::string_view text) const;
  // Line L (at least 2) follows line L-1: its address text is L-1's address plus L-1's size.
  void addressFromPrevious(int line);
  // Encodes one instruction into line L; also sets the value of L's label.
  AsmResult assembleInstruction(int line, std::string_view mnemonic, std::string_view operands);
  // Assembles one line, directives included: the editor's single-line assembly and the passes.
  AsmResult assembleLine(int line);
  // The Compile command: label pass, then assembly passes until one changes nothing (at most
  // the label count plus two); the first error of that last pass is reported. With
  // ErrorReport::every the label pass goes on past a cut line (the assembly passes report it)
  // and past a duplicate label (the passes do not run then: the label's value is in doubt), and
  // every error of the last pass is reported; a value that does not settle is reported alone.
  CompileResult compile(CompileUi& ui, const CompileHooks& hooks = {},
                        ErrorReport report = ErrorReport::first);

 private:
  bool fits(std::string_view operand, int templ, std::uint16_t& value) const;
  // fits for a template with a value (a blank at `blank`) past the quick refusals.
  bool fitsValue(std::string_view operand, std::string_view templ, std::size_t blank,
                 std::uint16_t& value) const;
  int encode(int line, int entry, const std::uint16_t* values);
  // The end of assembleInstruction once the form is chosen: the code, or the error.
  AsmResult finishInstruction(int line, int current, bool firstMismatch, bool secondMismatch,
                              const std::array<std::uint16_t, 2>& values);
  // Writes a line's code text (cut to its field) when it differs, and says so in textChanged_.
  void setLineCode(SourceLine& line, std::string_view code);
  // Writes line L's address text and remembers the value for the pass.
  std::uint16_t setLineAddress(int line, std::uint16_t address);
  // addressFromPrevious, answering the address given.
  std::uint16_t followPrevious(int line);
  // Sets a label's value; within compile notes a change and whether this pass read the label
  // before it changed.
  void setLabelValue(std::string_view name, std::string_view valueText);

  // The last line given an address, and that address.
  int addressedLine_ = 0;
  std::uint16_t addressed_ = 0;
  // Within a pass of compile only: the address after line afterLine_ (its address plus its
  // size), so that the next line need not read it back from the line's text. 0: none known.
  int afterLine_ = 0;
  std::uint16_t after_ = 0;
  // Within compile only (empty otherwise): per line, the form its first pass chose.
  struct Choice {
    bool known = false;
    std::int16_t entry = 0;
    bool firstMismatch = false;
    bool secondMismatch = false;
    bool firstValue = false;   // the first operand gave a value
    bool secondValue = false;  // the second operand gave a value
    bool constant = false;     // no label was read: the values below hold for every pass
    std::array<std::uint16_t, 2> values{0, 0};
  };
  std::vector<Choice> choices_;
  // Within compile only (empty otherwise): per line, the address last written as its text, -1
  // before the first.
  std::vector<std::int32_t> written_;
  // Set by fits when a template chose by comparing a label's value.
  mutable bool valueCompared_ = false;
  // Set when an address or code text changed since compile last cleared it.
  bool textChanged_ = false;
  // Counts evaluate's reads of label values.
  mutable unsigned labelReads_ = 0;
  // Within compile only (empty otherwise): per label slot, the last pass that read its value.
  mutable std::vector<int> readInPass_;
  int pass_ = 0;
  // Set when a label changed its value after the pass had read it: the next pass may differ.
  bool readThenChanged_ = false;
  // Set when a label changed its value since compile last cleared it.
  bool labelChanged_ = false;

  const InstructionDatabase& db_;
  LineTable& lines_;
  LabelTable& labels_;
};

// The mnemonic of an instruction text: the text up to its first blank.
std::string_view mnemonicOf(std::string_view instruction);
// The operand of an instruction text: everything after its first blank.
std::string_view operandOf(std::string_view instruction);
// mnemonicOf(instruction) == mnemonic (a name without a blank), without a scan for the blank.
inline bool hasMnemonic(std::string_view instruction, std::string_view mnemonic) {
  return instruction.starts_with(mnemonic) &&
         (instruction.size() == mnemonic.size() || instruction[mnemonic.size()] == ' ');
}

}  // namespace kavri
