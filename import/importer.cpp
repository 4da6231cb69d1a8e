/*
 * Converts an assembler source into KAVRI's lines by running the whole source several times. Value
 * passes repeat until no symbol changes, then the labels get their KAVRI names, and one output
 * pass writes lines and messages. A pass goes from runFile through runBlock to statement, which
 * moves address_ and defines symbols; a statement has to count the same bytes in a value pass as
 * in the output pass, since labels take their values from that count. Last, a leading ORG is put
 * in place and KAVRI's own assembler checks the bytes.
 */
#include "import/importer.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "asm/assembler.h"
#include "asm/labels.h"
#include "base/numfmt.h"
#include "import/expression.h"
#include "import/seed_encoder.h"
#include "import/statement.h"
#include "platform/heap.h"
#include "source/source_file.h"

namespace kavri::importer {

namespace fs = std::filesystem;

namespace {

// A chain of forward equates gains one link per pass. With A EQU B, B EQU C, C EQU 1 in this
// order, pass 1 knows C, pass 2 knows B, pass 3 knows A, and pass 4 finds nothing changed and ends
// the value passes.
constexpr int kPassLimit = 12;   // value passes before the output pass
constexpr int kDepthLimit = 32;  // nested INCLUDEs and macro expansions
// Lines one pass may run through (outside false IF branches), macro and REPT expansions counted:
// a program that expands beyond it (a macro that uses itself twice over) is cut there.
constexpr int kRunLimit = 10000;
constexpr std::size_t kFieldMax = 70;  // the editor's comment and message field
// Lines kept of a program far over the editor's limit (the others are only counted).
constexpr std::size_t kKeptLines = 2 * LineTable::kLineLimit;
// The largest size a DS may have: 10000H, the whole address space once, is accepted and 10001H is
// refused.
constexpr std::int64_t kSpaceLimit = 0x10000;

struct Location {
  int file = -1;
  int line = 0;
};

// A line together with the place it was written. Lines of a macro expansion keep the place of the
// definition, so a message points into the macro body, and the use is added from expansions_.
struct BodyLine {
  std::string text;
  Location where;
};

struct SourceFileText {
  fs::path path;
  std::string name;
  std::vector<BodyLine> lines;
};

// `params` are compared as written, with their case, while the macro itself is found by its
// upper-case name. The body holds the lines up to the closing ENDM, not the ENDM line itself.
struct Macro {
  std::string name;
  std::vector<std::string> params;
  std::vector<BodyLine> body;
};

// A symbol's record, which stays in the map through all passes. Being in the map therefore does
// not mean being defined: that is told by `definitions`, which pass() sets back to 0. An entry
// with 0 definitions may still carry a value from the pass before.
struct Symbol {
  std::string name;  // as written at its first definition
  std::optional<std::int64_t> value;
  std::optional<std::int64_t> previous;  // at the end of the last pass
  int definitions = 0;                   // in this pass
  bool variable = false;                 // given a value more than once (DEFL, "=")
  // Whether the last pass gave the name more than one value. The output pass needs to know this at
  // the first definition already, when `variable` is still false.
  bool wasVariable = false;
  bool equate = false;
  Location where;
  // The rank of the first definition within the pass. nameSymbols sorts by it because the map has
  // no order of its own, and the choice of names must follow the source.
  int order = 0;
  // The label in KAVRI's program. Empty for a name that is undefined or has several values;
  // chain() then refuses the symbolic text and the use is written as a number.
  std::string seedName;
};

// A region with names of its own. Ids are handed out in running order and start again at 0 in each
// pass, so the same expansion gets the same id as long as the passes take the same path. A forward
// reference depends on this: its key must match the one made in the pass before.
struct Scope {
  int id = 0;
  bool ownsDotLabels = false;    // a file or a macro expansion: z80asm's ".name" labels are its own
  std::set<std::string> locals;  // names LOCAL made its own
};

// One open IF. A block runs when `active` holds for every level around it, so an inner IF cannot
// switch on lines that an outer one switched off.
struct IfState {
  bool active = false;
  bool done = false;       // a branch was taken
  bool commented = false;  // the condition could not be worked out: its lines become comments
};

// The registers, conditions and index halves, as operand texts.
bool isRegisterName(std::string_view u) {
  // Looked up with upper-case text. The transparent comparison lets a string_view be searched
  // without building a string first.
  static const std::set<std::string, std::less<>> kNames = {
      "A",   "B",   "C",   "D",  "E",  "H",  "L",  "I",  "R",  "F",  "AF", "AF'", "BC",
      "DE",  "HL",  "SP",  "IX", "IY", "NZ", "Z",  "NC", "PO", "PE", "P",  "M",   "IXH",
      "IXL", "IYH", "IYL", "XH", "XL", "YH", "YL", "HX", "LX", "HY", "LY"};
  return kNames.contains(u);
}

// Names KAVRI's assembler reads as something else than a label.
bool reservedSeedName(std::string_view u) {
  return isRegisterName(u) || u == "DEFM" || u == "END";
}

// The result is only compared with register names, never written out. That is why a single quote
// protects nothing here: "AF '" has to become "AF'" and not start a quoted text.
std::string withoutBlanks(std::string_view s) {
  std::string out;
  char quote = 0;
  for (char c : s) {
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"') quote = c;
    if (c == ' ' || c == '\t') continue;
    out += c;
  }
  return out;
}

std::string trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// The position of the bracket that closes the one at 0, npos when it is not closed.
std::size_t matchingBracket(std::string_view s) {
  // Round and square brackets share one depth. The caller compares the result with the last
  // position: "(1)+(2)" gives 2, which is not the end, so that text is a plain value and no memory
  // operand, while "(1+2)" gives 4, its last character.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"') quote = c;
    // An apostrophe right after an F, with at least one more character before it, belongs to AF'.
    // Taken as an opening quote it would hide the closing bracket in "(AF')".
    if (c == '\'' && !(i >= 2 && (s[i - 1] == 'F' || s[i - 1] == 'f'))) quote = c;
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

// Values up to 0FFH get two digits, larger ones four, so a byte and a word can be told apart by
// their length.
std::string hexNumber(std::uint16_t v) {
  return hexLiteral(v, v > 0xFF ? 4 : 2);
}

// The directive an operation names, in one spelling; empty when it is none. ".DB", "#if" and
// "if" are the same; the names only some assemblers have are taken with their "." only.
std::string directiveOf(std::string_view op) {
  // Several spellings fall together where the later handling is the same. NOTE stands for
  // directives that yield no bytes and stay in the program as comment lines; IRPC joins IRP
  // because neither is expanded.
  static const std::map<std::string, std::string, std::less<>> kPlain = {
      {"ORG", "ORG"},     {"EQU", "EQU"},         {"DEFL", "DEFL"},     {"=", "="},
      {"DB", "DB"},       {"DEFB", "DB"},         {"DEFM", "DB"},       {"DM", "DB"},
      {"DW", "DW"},       {"DEFW", "DW"},         {"DS", "DS"},         {"DEFS", "DS"},
      {"END", "END"},     {"INCLUDE", "INCLUDE"}, {"INCBIN", "INCBIN"}, {"IF", "IF"},
      {"IFDEF", "IFDEF"}, {"IFNDEF", "IFNDEF"},   {"ELSE", "ELSE"},     {"ELSEIF", "ELSEIF"},
      {"ENDIF", "ENDIF"}, {"MACRO", "MACRO"},     {"ENDM", "ENDM"},     {"EXITM", "EXITM"},
      {"LOCAL", "LOCAL"}, {"REPT", "REPT"},       {"IRP", "IRP"},       {"IRPC", "IRP"},
      {"PROC", "PROC"},   {"ENDP", "ENDP"},       {"PUBLIC", "NOTE"},   {"GLOBAL", "NOTE"},
      {"TITLE", "NOTE"},  {"SUBTTL", "NOTE"},     {"EJECT", "NOTE"},    {"PAGE", "NOTE"}};
  static const std::map<std::string, std::string, std::less<>> kDotted = {
      {"BYTE", "DB"},      {"TEXT", "DB"},     {"ASCII", "DB"},    {"ASCIZ", "ASCIZ"},
      {"WORD", "DW"},      {"BLOCK", "DS"},    {"ERROR", "ERROR"}, {"WARNING", "WARNING"},
      {"LIST", "NOTE"},    {"NOLIST", "NOTE"}, {"Z80", "NOTE"},    {"ELIF", "ELSEIF"},
      {"DEFINE", "DEFINE"}};
  // The name must already be in upper case. ".DB" loses its mark and is found in the plain table.
  // ".BYTE" is found in the dotted one, but "BYTE" without a mark gives an empty result and is
  // left free to be a macro's name.
  const bool marked = !op.empty() && (op[0] == '.' || op[0] == '#');
  const std::string_view name = marked ? op.substr(1) : op;
  if (auto it = kPlain.find(name); it != kPlain.end()) return it->second;
  if (marked) {
    if (auto it = kDotted.find(name); it != kDotted.end()) return it->second;
  }
  return {};
}

bool isConditional(std::string_view d) {
  return d == "IF" || d == "IFDEF" || d == "IFNDEF" || d == "ELSE" || d == "ELSEIF" || d == "ENDIF";
}

// The comment split into pieces that fit the field, broken at blanks where it can be.
std::vector<std::string> wrap(std::string_view text) {
  // At least one piece comes back, even for an empty text, so a blank comment still makes a line.
  // A blank before position 35 is not used for a break, as it would leave a very short piece; the
  // text is then cut after 70 characters. At least 35 characters go in each round, so the loop
  // ends.
  std::vector<std::string> pieces;
  while (text.size() > kFieldMax) {
    std::size_t cut = text.rfind(' ', kFieldMax);
    if (cut == std::string_view::npos || cut < kFieldMax / 2) cut = kFieldMax;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    if (!text.empty() && text[0] == ' ' && cut != kFieldMax) text.remove_prefix(1);
  }
  pieces.emplace_back(text);
  return pieces;
}

// An operand of an instruction.
struct Operand {
  // `fixed` is complete as text and has no expression. `indirect` is an expression in brackets and
  // `value` a bare one. An `index` expression includes its sign: (IX-3) has reg IX and the
  // expression -3.
  enum class Kind { fixed, indirect, index, value };
  Kind kind = Kind::fixed;
  std::string fixed;  // register, condition or fixed indirect text, upper case
  std::string reg;    // IX or IY of an index operand
  std::optional<Expression> expr;
};

// One way of writing a value: the text and the labels it needs.
struct Rendering {
  std::string text;
  // The values the encoder needs for the names in `text`, which it is handed along with the text
  // to be tried.
  std::vector<std::pair<std::string, std::uint16_t>> labels;
  bool exact = true;  // the text says what the source said (numbers in their own base, labels)
};

// One conversion. The database and the read function are held by reference and must outlive the
// object. It serves a single run: pass() clears the state of a pass but neither the loaded files
// nor the messages.
class Importer {
 public:
  Importer(const InstructionDatabase& db, const ReadFile& read)
      : db_(db), read_(read), encoder_(db) {}

  ImportResult run(const fs::path& main);

 private:
  // Passes ----------------------------------------------------------------------------------
  void pass(bool output);
  bool settled() const;
  void nameSymbols();

  // Files and blocks of lines ---------------------------------------------------------------
  int loadFile(const fs::path& path);
  std::optional<fs::path> resolve(std::string_view name);
  void runFile(int file);
  void runBlock(const std::vector<BodyLine>& lines);
  void statement(const std::vector<BodyLine>& lines, std::size_t& i, const Statement& written,
                 const std::string& dir);
  void conditional(const Statement& st, const std::string& dir, std::vector<IfState>& ifs);
  std::vector<BodyLine> collectBody(const std::vector<BodyLine>& lines, std::size_t& i);
  void expandMacro(const Macro& m, const Statement& st);
  void defineMacro(const Statement& st, const std::vector<BodyLine>& lines, std::size_t& i);
  void repeat(const Statement& st, const std::vector<BodyLine>& lines, std::size_t& i);
  void include(const Statement& st);
  void includeBinary(const Statement& st);

  // Directives and instructions -------------------------------------------------------------
  void origin(const Statement& st);
  void equate(const Statement& st, bool redefinable);
  void data(const Statement& st, bool words, bool zeroEnd);
  void space(const Statement& st);
  void instruction(const std::string& mnemonic, const Statement& st);
  std::optional<Operand> operand(std::string_view text, std::string& error);
  void emitBytes(std::string_view bytes);
  void gap(std::int64_t size);

  // Symbols ---------------------------------------------------------------------------------
  std::string keyFor(std::string_view name, bool defining) const;
  std::optional<std::int64_t> valueOf(std::string_view name);
  bool definedNow(std::string_view name) const;
  Symbol* define(std::string_view name, std::int64_t value, bool equate, bool redefinable);
  std::optional<Rendering> chain(const Expression& e, bool signedForm);
  Evaluation evaluate(const Expression& e);
  // The operand of a directive read and worked out; nothing when it cannot be (in the output
  // pass the line is listed as not converted, a name not defined said as names + name +
  // undefined).
  std::optional<std::pair<Expression, Evaluation>> operandValue(const Statement& st,
                                                                std::string_view names,
                                                                std::string_view undefined);
  std::optional<std::int64_t> value(std::string_view text, std::string& problem);
  bool isOperation(std::string_view word) const;

  // Output ----------------------------------------------------------------------------------
  void emit(ConvertedLine line, bool takesLabel, const std::string& note = {});
  void emitComment(std::string_view text);
  void emitStatement(const Statement& st);
  void flushLabel();
  void keep(ConvertedLine line);
  void notConverted(const std::string& reason);
  void warn(const std::string& text);
  void message(ImportMessage::Kind kind, Location where, std::string text);
  std::string sourceText() const;  // the statement as written, tabs expanded
  std::string codeText(const Statement& st) const;
  bool chooseRendering(const Expression& e, std::int64_t value, bool negative,
                       const std::string& prefix, const std::string& label,
                       const std::function<bool(const LineEncoder::Result&)>& accept,
                       std::string& text, bool& exact);
  void finish(ImportResult& r);
  void check(ImportResult& r);

  const InstructionDatabase& db_;
  const ReadFile& read_;
  LineEncoder encoder_;
  fs::path main_;

  std::deque<SourceFileText> files_;      // a deque: the lines being run stay where they are
  // Maps a normalized path to its place in files_, so a file included many times, and in many
  // passes, is read once.
  std::map<std::string, int> fileIndex_;  // by path

  std::unordered_map<std::string, Symbol> symbols_;
  // Filled again in each pass, in the order of the source. A later definition of the same name
  // replaces the earlier one for the uses after it.
  std::map<std::string, Macro> macros_;  // by upper-case name
  std::vector<Scope> scopes_;
  std::vector<std::string> expansions_;  // "NAME at FILE:LINE" of the expansions in progress
  int nextScope_ = 0;
  int order_ = 0;
  int depth_ = 0;

  // The pass in progress.
  bool output_ = false;
  // Kept unwrapped so that sizes can simply be added; it is cut to 16 bits where a label, the
  // encoder or an ORG needs an address.
  std::int64_t address_ = 0;  // where the next byte goes, unwrapped
  // Set once at the start of a statement and not moved while its bytes are counted. In DW $,$ both
  // words therefore have the same value, although address_ has moved by 2 between them.
  std::int64_t here_ = 0;     // "$": the address of the statement's first byte
  bool ended_ = false;        // END was read
  bool exitMacro_ = false;    // EXITM was read
  // The line being run, used for messages, for the text of comments and for finding included
  // files. It may point into a macro's or REPT's temporary body, so the code that runs such a body
  // sets it back before the body is gone.
  const BodyLine* current_ = nullptr;
  int linesRead_ = 0;
  int linesRun_ = 0;
  // Lines past kKeptLines: counted, not kept.
  int droppedLines_ = 0, droppedLabels_ = 0, droppedComments_ = 0;

  // Output of the last pass.
  std::vector<ConvertedLine> lines_;
  std::vector<ImportMessage> messages_;
  // The label of the present address, waiting for a line that can carry it. At most one waits:
  // statement() writes an earlier one out before it stores the next.
  std::string pendingLabel_;
  // The comment of the statement in progress. The first line written for it takes the comment and
  // empties this; what is still here at the statement's end is written as a comment line.
  std::optional<std::string> pendingComment_;
};

// ---------------------------------------------------------------------------------------------
// Passes

ImportResult Importer::run(const fs::path& main) {
  ImportResult r;
  main_ = main;
  const int file = loadFile(main);
  // The main file must be the first one loaded, since runFile(0) and the test for an END in an
  // included file both take index 0 to be the main file.
  if (file < 0) {
    r.readError = "cannot read " + main.string();
    return r;
  }
  r.read = true;
  for (int p = 1; p <= kPassLimit; ++p) {
    pass(false);
    // The first pass has no earlier values to be compared with, so a second one is needed before
    // the values can count as settled.
    if (p > 1 && settled()) break;
    // Values that keep changing do not end the conversion. The fault is listed, `settled` is
    // cleared, and the lines are still written with the last values.
    if (p == kPassLimit) {
      r.settled = false;
      message(ImportMessage::Kind::notConverted, {file, 0},
              "not converted: the values still change from one pass to the next (a value that "
              "depends on itself?); the lines are written with those of the last pass");
    }
  }
  // This has to come between the two kinds of pass. It reads the definition counts that the next
  // pass resets, and the output pass reads the names it gives when it writes labels and sums.
  nameSymbols();
  pass(true);
  finish(r);
  check(r);
  return r;
}

void Importer::pass(bool output) {
  output_ = output;
  // The values just found become the fallback for forward references in the new pass. A symbol
  // that the last pass did not define loses its older value too, so a label in a branch that is
  // now skipped does not linger.
  for (auto& [key, s] : symbols_) {
    s.previous = s.definitions > 0 ? s.value : std::nullopt;
    s.wasVariable = s.variable;
    s.value.reset();
    s.definitions = 0;
    s.variable = false;
  }
  // Without this, a use before the definition would be unknown in the first pass and expanded in
  // the second, and the passes would count different bytes for it.
  macros_.clear();
  scopes_.clear();
  expansions_.clear();
  nextScope_ = 0;
  order_ = 0;
  depth_ = 0;
  address_ = 0;
  here_ = 0;
  ended_ = false;
  exitMacro_ = false;
  linesRead_ = 0;
  linesRun_ = 0;
  droppedLines_ = droppedLabels_ = droppedComments_ = 0;
  // messages_ is left alone here: the renames, and the message about values that do not settle,
  // are stored before the output pass starts.
  lines_.clear();
  pendingLabel_.clear();
  pendingComment_.reset();
  runFile(0);
  // A label after the last instruction has found no line to stand on and gets one of its own.
  flushLabel();
}

// Both the value and the fact of being defined count. A symbol that appeared or vanished since the
// pass before is compared as a value against none, and asks for a further pass. For a name with
// several values the last one of each pass is compared.
bool Importer::settled() const {
  for (const auto& [key, s] : symbols_) {
    const std::optional<std::int64_t> now = s.definitions > 0 ? s.value : std::nullopt;
    if (now != s.previous) return false;
  }
  return true;
}

// KAVRI's names for the labels: the name in upper case where it is free and fits 8 characters,
// else its first characters with a number.
void Importer::nameSymbols() {
  std::vector<Symbol*> byOrder;
  for (auto& [key, s] : symbols_) {
    s.seedName.clear();
    // Names with several values get no label, since a label in KAVRI's program holds one.
    if (s.definitions > 0 && !s.variable) byOrder.push_back(&s);
  }
  std::sort(byOrder.begin(), byOrder.end(),
            [](const Symbol* a, const Symbol* b) { return a->order < b->order; });
  std::set<std::string> taken;
  // Names that fit as they stand are settled in a round of their own. Otherwise a long name
  // defined earlier could be shortened to one that a later short label has by right, and both
  // would have to be renamed.
  for (Symbol* s : byOrder) {
    const std::string u = upper(s->name);
    if (u.size() <= SourceLine::kLabelMax && !reservedSeedName(u) && !taken.contains(u)) {
      s->seedName = u;
      taken.insert(u);
    }
  }
  for (Symbol* s : byOrder) {
    if (!s->seedName.empty()) continue;
    const std::string u = upper(s->name);
    // A name that ends in a number keeps it (ROUTINE_12 becomes ROUTIN12).
    const std::size_t digits = u.size() - (u.find_last_not_of("0123456789") + 1);
    // A name with no number at its end, or with so many digits that no letter would be left, goes
    // on to the numbered candidates below.
    if (digits > 0 && digits < SourceLine::kLabelMax) {
      const std::string candidate =
          u.substr(0, SourceLine::kLabelMax - digits) + u.substr(u.size() - digits);
      if (!reservedSeedName(candidate) && !taken.contains(candidate)) {
        s->seedName = candidate;
        taken.insert(candidate);
        message(ImportMessage::Kind::renamed, s->where,
                "renamed " + s->name + " to " + s->seedName);
        continue;
      }
    }
    // The first try is the plain cut, later ones make room for a number. PRINTLINE becomes
    // PRINTLIN; PRINTLINES then finds that taken and becomes PRINTLI1. Names that differ only in
    // case meet here too: with LOOP taken, loop becomes LOOP1. The set of taken names is finite,
    // so a free one is reached.
    for (int n = 0;; ++n) {
      const std::string suffix = n == 0 ? "" : std::to_string(n);
      const std::string candidate = u.substr(0, SourceLine::kLabelMax - suffix.size()) + suffix;
      if (!reservedSeedName(candidate) && !taken.contains(candidate)) {
        s->seedName = candidate;
        taken.insert(candidate);
        break;
      }
    }
    message(ImportMessage::Kind::renamed, s->where, "renamed " + s->name + " to " + s->seedName);
  }
}

// ---------------------------------------------------------------------------------------------
// Files

int Importer::loadFile(const fs::path& path) {
  // The normalized path is the key, so "lib/../io.asm" and "io.asm" are one file. A file that
  // cannot be read gives -1 and is not remembered, so a later request tries to read it again.
  const std::string key = path.lexically_normal().string();
  if (auto it = fileIndex_.find(key); it != fileIndex_.end()) return it->second;
  std::optional<std::string> text = read_(path);
  if (!text) return -1;
  SourceFileText f;
  f.path = path;
  f.name = path.string();
  const int index = static_cast<int>(files_.size());
  std::size_t start = 0;
  int number = 0;
  // A newline at the very end of the text does not open another line, and a carriage return before
  // a newline is dropped: "A\r\nB\n" gives the two lines A and B. Blank lines stay, because the
  // line numbers in the messages depend on them.
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f.lines.push_back({std::move(line), {index, ++number}});
    start = end + 1;
  }
  // The index was taken before the lines were built and is stored in each of them, so nothing may
  // be added to files_ in between.
  files_.push_back(std::move(f));
  fileIndex_.emplace(key, index);
  return index;
}

// INCLUDE "name": beside the including file first, then beside the main file.
std::optional<fs::path> Importer::resolve(std::string_view name) {
  const fs::path given(name);
  std::vector<fs::path> tries;
  if (given.is_absolute()) {
    tries.push_back(given);
  } else {
    // The place of the current line decides, not the file being run. An INCLUDE inside a macro is
    // thus looked for beside the file that defines the macro.
    if (current_ && current_->where.file >= 0)
      tries.push_back(files_[static_cast<std::size_t>(current_->where.file)].path.parent_path() /
                      given);
    tries.push_back(main_.parent_path() / given);
  }
  for (const fs::path& p : tries) {
    // The test is the loading itself. include() calls loadFile again for the path returned here
    // and gets the index from the map without reading twice.
    if (loadFile(p) >= 0) return p;
  }
  return std::nullopt;
}

void Importer::runFile(int file) {
  const std::vector<BodyLine>& lines = files_[static_cast<std::size_t>(file)].lines;
  // Counted once per inclusion and in the output pass only: a file of 100 lines included twice
  // adds 200.
  if (output_) linesRead_ += static_cast<int>(lines.size());
  // A new scope for each inclusion keeps the dot labels of a file that is included twice apart.
  scopes_.push_back({nextScope_++, true, {}});
  runBlock(lines);
  scopes_.pop_back();
}

void Importer::runBlock(const std::vector<BodyLine>& lines) {
  // The list of open IFs belongs to this block. A file, a macro body or a REPT body has to close
  // its own IFs; an ENDIF in a macro cannot end an IF of its caller.
  std::vector<IfState> ifs;
  auto active = [&] {
    return std::all_of(ifs.begin(), ifs.end(), [](const IfState& s) { return s.active; });
  };
  auto commented = [&] {
    return std::any_of(ifs.begin(), ifs.end(), [](const IfState& s) { return s.commented; });
  };
  const IsOperation isOp = [this](std::string_view w) { return isOperation(w); };
  // statement() may move `i` itself: for MACRO, REPT and IRP it is left on the closing ENDM, and
  // the loop goes on after it.
  for (std::size_t i = 0; i < lines.size() && !ended_ && !exitMacro_; ++i) {
    current_ = &lines[i];
    // The count rises only for lines that run, because the increment is not reached when active()
    // is false. Value passes stop at the limit as the output pass does, without a message, so both
    // see the same part of the program.
    if (active() && ++linesRun_ > kRunLimit) {
      if (output_)
        notConverted("the program runs to more than " + std::to_string(kRunLimit) +
                     " lines with its macros and repeats; the rest is left out");
      ended_ = true;
      break;
    }
    // The split asks isOperation about words, and the answer depends on the macros defined so far.
    // The same text can therefore be split differently before and after a MACRO of that name.
    const Statement st = splitStatement(lines[i].text, isOp);
    const std::string dir = directiveOf(upper(st.operation));
    // Conditionals are handled before the test for an active block: inside a false block a nested
    // IF and its ENDIF must still be paired, or the inner ENDIF would close the outer IF.
    if (isConditional(dir)) {
      if (commented() && output_) emitComment(sourceText());
      conditional(st, dir, ifs);
      continue;
    }
    if (!active()) {
      if (commented() && output_) emitComment(sourceText());
      continue;
    }
    statement(lines, i, st, dir);
  }
  // END and EXITM may leave a block from inside an IF, so an open one is no mistake then. When a
  // message is due it names the last line of the block.
  if (!ifs.empty() && output_ && !ended_ && !exitMacro_)
    message(ImportMessage::Kind::notConverted, lines.empty() ? Location{} : lines.back().where,
            "IF without ENDIF: the lines after it were taken as its block");
}

void Importer::conditional(const Statement& st, const std::string& dir, std::vector<IfState>& ifs) {
  const bool outerActive =
      std::all_of(ifs.begin(), ifs.end(), [](const IfState& s) { return s.active; });
  const bool outerCommented =
      std::any_of(ifs.begin(), ifs.end(), [](const IfState& s) { return s.commented; });
  // The value of a condition: nullopt when it cannot be worked out (said in the output pass).
  auto decide = [&]() -> std::optional<bool> {
    // IFDEF looks at definitions made so far in this pass, not at those of the pass before. A name
    // defined further down is undefined here in each pass. The lookup is among the symbols, so a
    // macro's name does not count.
    if (dir == "IFDEF" || dir == "IFNDEF") {
      const std::string name = trimmed(st.operands);
      if (name.empty() || !isNameStart(name[0])) {
        if (output_) notConverted(dir + " needs a name");
        return std::nullopt;
      }
      return definedNow(name) == (dir == "IFDEF");
    }
    std::string problem;
    std::optional<Expression> e = Expression::parse(st.operands, problem);
    if (!e) {
      if (output_) notConverted("the condition is no expression (" + problem + ")");
      return std::nullopt;
    }
    // A value not yet found in this pass is taken from the last one. An IF that compares a label
    // further down may thus be undecided in the first pass and decided from the second on.
    const Evaluation v = e->condition([this](std::string_view n) { return valueOf(n); },
                                      [this](std::string_view n) { return definedNow(n); }, here_);
    if (v.ok()) return v.value != 0;
    if (output_)
      notConverted(v.state == Evaluation::State::unknown
                       ? "the condition names " + v.detail + ", which is not defined before it"
                       : v.detail);
    return std::nullopt;
  };
  // An IF whose condition cannot be worked out counts as done, so its ELSE does not run in its
  // place, and in the output pass its lines are kept as comments. An IF within a skipped block is
  // not evaluated at all, so names it uses there raise no message.
  if (dir == "IF" || dir == "IFDEF" || dir == "IFNDEF") {
    IfState s;
    if (outerActive) {
      const std::optional<bool> c = decide();
      s.active = c.value_or(false);
      s.done = true;
      s.commented = !c && output_;
      if (c) s.done = *c;
    } else {
      s.done = true;
      s.commented = outerCommented;
    }
    ifs.push_back(s);
    return;
  }
  if (ifs.empty()) {
    if (output_) notConverted(dir + " without IF");
    return;
  }
  IfState& top = ifs.back();
  ifs.pop_back();
  const bool parentActive =
      std::all_of(ifs.begin(), ifs.end(), [](const IfState& s) { return s.active; });
  if (dir == "ENDIF") return;
  // An ELSEIF after a branch was taken is false as the rest of a false block is.
  if (top.commented || !parentActive || (dir == "ELSEIF" && top.done)) {
    top.active = false;
  } else if (dir == "ELSE") {
    top.active = !top.done;
    top.done = true;
  } else {
    const std::optional<bool> c = decide();
    top.active = c.value_or(false);
    top.done = c.value_or(true);
    top.commented = !c && output_;
  }
  ifs.push_back(top);
}

// Returns the lines between the present one and its ENDM and leaves `i` on that ENDM. When the
// block is not closed, `i` ends at lines.size(), which defineMacro uses to tell so.
std::vector<BodyLine> Importer::collectBody(const std::vector<BodyLine>& lines, std::size_t& i) {
  std::vector<BodyLine> body;
  int depth = 1;
  const IsOperation isOp = [this](std::string_view w) { return isOperation(w); };
  for (++i; i < lines.size(); ++i) {
    const Statement st = splitStatement(lines[i].text, isOp);
    const std::string dir = directiveOf(upper(st.operation));
    // Nested blocks share the closing word ENDM, so each opening one must be counted, or the body
    // would end at the first inner ENDM. The inner lines stay in the body and are worked out when
    // it runs.
    if (dir == "MACRO" || dir == "REPT" || dir == "IRP") ++depth;
    if (dir == "ENDM" && --depth == 0) {
      // z80asm's ".finish: endm" keeps a label on the closing line.
      if (!st.label.empty()) body.push_back({st.label + ":", lines[i].where});
      return body;
    }
    body.push_back(lines[i]);
  }
  return body;
}

void Importer::defineMacro(const Statement& st, const std::vector<BodyLine>& lines,
                           std::size_t& i) {
  const BodyLine* start = current_;
  std::string name = st.label;
  std::string params = st.operands;
  // With no label before MACRO the name leads the operands. "MACRO PUT, A, B" and "MACRO PUT A,B"
  // both give the name PUT and the parameters A and B: the name is cut off, then one comma after
  // it is dropped.
  if (name.empty()) {
    // MACRO NAME, A, B  or  MACRO NAME A,B
    std::size_t end = 0;
    while (end < params.size() && isNameChar(params[end])) ++end;
    name = params.substr(0, end);
    params = trimmed(std::string_view(params).substr(end));
    if (!params.empty() && params[0] == ',') params = trimmed(std::string_view(params).substr(1));
  }
  Macro m;
  m.name = name;
  for (const std::string& p : splitOperands(params)) m.params.push_back(p);
  const std::size_t first = i;
  m.body = collectBody(lines, i);
  if (output_) {
    // The definition stays in the program as comment lines; its uses are written out.
    pendingComment_.reset();
    for (std::size_t k = first; k <= i && k < lines.size(); ++k)
      emitComment(trimmed(expandTabs(lines[k].text)));
  }
  current_ = start;
  if (name.empty() || !isNameStart(name[0])) {
    if (output_) message(ImportMessage::Kind::notConverted, start->where, "a MACRO without a name");
    return;
  }
  if (i >= lines.size() && output_)
    message(ImportMessage::Kind::notConverted, start->where,
            "MACRO " + name + " has no ENDM: the rest of the file was taken as its body");
  // Stored in value passes and in the output pass alike. From here on isOperation answers true for
  // the name, and later lines are split accordingly.
  macros_[upper(name)] = std::move(m);
}

// Replaces the parameters, where they stand as whole names outside quotes, by the arguments.
std::string substitute(std::string_view text, const std::vector<std::string>& params,
                       const std::vector<std::string>& args) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    // A comment is copied as it is: parameter names in it are words of prose, not uses.
    if (c == ';') {
      out += text.substr(i);
      break;
    }
    // The apostrophe of AF' opens no quote. If it did, parameters after it, as in EX AF',AF, would
    // not be replaced.
    if (c == '"' || (c == '\'' && !(i >= 2 && upper(text.substr(i - 2, 2)) == "AF"))) {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    if (isNameStart(c)) {
      std::size_t end = i;
      while (end < text.size() && isNameChar(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      bool replaced = false;
      for (std::size_t p = 0; p < params.size(); ++p) {
        if (word == params[p]) {
          // A parameter without an argument is replaced by nothing. The replacement is not scanned
          // again, so an argument that holds another parameter's name stays as the caller wrote
          // it.
          out += p < args.size() ? args[p] : std::string();
          replaced = true;
          break;
        }
      }
      if (!replaced) out += word;
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

void Importer::expandMacro(const Macro& m, const Statement& st) {
  // A macro that uses itself without end is stopped here. INCLUDE counts in the same depth_, so
  // the limit holds for any mixture of the two.
  if (depth_ >= kDepthLimit) {
    if (output_) notConverted("macros nested more than " + std::to_string(kDepthLimit) + " deep");
    return;
  }
  const std::vector<std::string> args = splitOperands(st.operands);
  if (output_) {
    if (args.size() > m.params.size())
      warn("MACRO " + m.name + " takes " + std::to_string(m.params.size()) +
           " arguments: the others are left out");
    // The use is written as a comment line before the lines it expands to. A label on the use goes
    // onto that comment line, which is right since no bytes lie between them.
    emitStatement(st);
  }
  std::vector<BodyLine> body;
  for (const BodyLine& b : m.body) {
    BodyLine e{substitute(b.text, m.params, args), b.where};
    // Comment lines of the body are in the definition; the uses keep the code and its comments.
    const Statement s = splitStatement(e.text, [](std::string_view) { return true; });
    if (s.commentOnly() || s.blank()) continue;
    body.push_back(std::move(e));
  }
  const Location call = current_->where;
  // The text is kept while the body runs, and message() appends the innermost one. Without it a
  // message would name the line in the definition but not which use led to it.
  expansions_.push_back(m.name + " at " + files_[static_cast<std::size_t>(call.file)].name + ":" +
                        std::to_string(call.line));
  scopes_.push_back({nextScope_++, true, {}});
  ++depth_;
  const BodyLine* back = current_;
  // Afterwards everything set for the expansion is undone in turn. The current line has to go back
  // because `body` ends with this function, and EXITM is cleared because it leaves this macro, not
  // its caller.
  runBlock(body);
  current_ = back;
  --depth_;
  scopes_.pop_back();
  expansions_.pop_back();
  exitMacro_ = false;
}

void Importer::repeat(const Statement& st, const std::vector<BodyLine>& lines, std::size_t& i) {
  const BodyLine* start = current_;
  std::string problem;
  // The count is worked out before the body is collected, and the body is collected even when the
  // count is no good. Otherwise the lines of the block would be run once as ordinary ones.
  const std::optional<std::int64_t> count = value(st.operands, problem);
  const std::size_t first = i;
  std::vector<BodyLine> body = collectBody(lines, i);
  if (!count || *count < 0 || *count > 0xFFFF) {
    if (output_) {
      current_ = start;
      // The REPT line itself is written by notConverted, so the comment lines start with the line
      // after it and include the ENDM.
      notConverted(count ? "REPT " + std::to_string(*count) + " is no count" : problem);
      for (std::size_t k = first + 1; k <= i && k < lines.size(); ++k)
        emitComment(trimmed(expandTabs(lines[k].text)));
    }
    return;
  }
  if (output_) emitStatement(st);
  // Each round gets its own scope, so a dot label in the body is a new label every time. END stops
  // the rounds, and EXITM leaves the REPT without ending the block around it.
  for (std::int64_t n = 0; n < *count && !ended_; ++n) {
    scopes_.push_back({nextScope_++, true, {}});
    runBlock(body);
    scopes_.pop_back();
    if (exitMacro_) break;
  }
  exitMacro_ = false;
  current_ = start;
}

// The file name of INCLUDE and INCBIN: in quotes, in <>, or up to the first blank.
std::string fileOperand(std::string_view text) {
  const std::string t = trimmed(text);
  // A quoted or bracketed name may contain blanks. Without a closing mark the text is cut at its
  // first blank instead, with the opening mark still in front.
  if (t.size() >= 2 && (t[0] == '"' || t[0] == '\'' || t[0] == '<')) {
    const char close = t[0] == '<' ? '>' : t[0];
    const std::size_t end = t.find(close, 1);
    if (end != std::string::npos) return t.substr(1, end - 1);
  }
  return t.substr(0, t.find_first_of(" \t"));
}

void Importer::include(const Statement& st) {
  const std::string name = fileOperand(st.operands);
  if (depth_ >= kDepthLimit) {
    if (output_) notConverted("INCLUDE nested more than " + std::to_string(kDepthLimit) + " deep");
    return;
  }
  const std::optional<fs::path> p = name.empty() ? std::nullopt : resolve(name);
  if (!p) {
    if (output_) notConverted("cannot read the file " + name);
    return;
  }
  if (output_) emitStatement(st);
  const BodyLine* back = current_;
  // The file runs within the same depth count as macros, so a file that includes itself comes to
  // an end. current_ moves through the included lines and is set back for the rest of this one.
  ++depth_;
  runFile(loadFile(*p));
  --depth_;
  current_ = back;
}

void Importer::includeBinary(const Statement& st) {
  const std::string name = fileOperand(st.operands);
  std::optional<fs::path> p;
  if (!name.empty()) {
    const fs::path given(name);
    // The same two places as for INCLUDE, but through read_ and not loadFile: the bytes must
    // arrive unchanged, not cut into lines with carriage returns removed.
    for (const fs::path& dir :
         {current_ && current_->where.file >= 0
              ? files_[static_cast<std::size_t>(current_->where.file)].path.parent_path()
              : fs::path(),
          main_.parent_path()}) {
      if (read_(dir / given)) {
        p = dir / given;
        break;
      }
    }
  }
  const std::optional<std::string> bytes = p ? read_(*p) : std::nullopt;
  if (!bytes) {
    if (output_) notConverted("cannot read the file " + name);
    return;
  }
  if (output_) emitStatement(st);
  // Runs in value passes as well, because the number of bytes moves the labels after it.
  emitBytes(*bytes);
}

// ---------------------------------------------------------------------------------------------
// One statement

bool Importer::isOperation(std::string_view word) const {
  // The word is expected in upper case, as the macro and directive names are stored that way.
  if (!directiveOf(word).empty()) return true;
  if (db_.findMnemonic(word) != 0) return true;
  return macros_.contains(std::string(word));
}

void Importer::statement(const std::vector<BodyLine>& lines, std::size_t& i,
                         const Statement& written, const std::string& dir) {
  // pasmo ignores "$" inside names (LAB$EL is LABEL).
  Statement st = written;
  std::erase(st.label, '$');
  here_ = address_;
  if (output_) pendingComment_ = st.hasComment ? std::optional(st.comment) : std::nullopt;
  const std::string op = upper(st.operation);

  // An address label (not the name of an equate or a macro).
  if (!st.label.empty() && !namesSymbol(op) && dir != "MACRO") {
    // A label gets its value before the operation moves the address. define() returns null for a
    // second definition, so the repeated label is not written. flushLabel first gives an earlier
    // label at the same address a line of its own, since a line holds one label.
    if (Symbol* s = define(st.label, address_ & 0xFFFF, false, false); s && output_) {
      flushLabel();
      pendingLabel_ = s->seedName;
    }
  }

  // A line with just a label writes nothing yet: the label waits for the next line and can share
  // it with an instruction. If there is a comment, the comment line takes the label at once.
  if (st.operation.empty()) {
    if (output_ && pendingComment_) {
      emitComment(*pendingComment_);
      pendingComment_.reset();
    }
    return;
  }
  if (dir == "MACRO") {
    defineMacro(st, lines, i);
  } else if (dir == "REPT") {
    repeat(st, lines, i);
  } else if (dir == "IRP") {
    const BodyLine* start = current_;
    const std::size_t first = i;
    // The body is skipped in each pass alike. It adds no bytes, and its labels are never defined.
    collectBody(lines, i);
    if (output_) {
      current_ = start;
      notConverted("IRP is not converted: write the block out once per argument");
      for (std::size_t k = first + 1; k <= i && k < lines.size(); ++k)
        emitComment(trimmed(expandTabs(lines[k].text)));
    }
    current_ = start;
  } else if (dir == "ENDM") {
    if (output_) notConverted("ENDM without MACRO");
  } else if (dir == "EXITM") {
    if (depth_ > 0 || !expansions_.empty()) {
      exitMacro_ = true;
    } else if (output_) {
      notConverted("EXITM outside a macro");
    }
  } else if (dir == "LOCAL") {
    // The names become the macro's (or PROC's) own: each use gets labels of its own.
    for (const std::string& n : splitOperands(st.operands)) {
      // The name goes into the innermost scope and changes the key under which it is stored from
      // this line on, so LOCAL has to stand before the label it names.
      if (!scopes_.empty()) scopes_.back().locals.insert(n);
    }
  } else if (dir == "PROC") {
    scopes_.push_back({nextScope_++, false, {}});
  } else if (dir == "ENDP") {
    // A PROC scope is known by not owning dot labels. The test keeps ENDP from closing the scope
    // of a file or a macro expansion, which runFile and expandMacro close themselves.
    if (scopes_.size() > 1 && !scopes_.back().ownsDotLabels) {
      scopes_.pop_back();
    } else if (output_) {
      notConverted("ENDP without PROC");
    }
  } else if (dir == "INCLUDE") {
    include(st);
  } else if (dir == "INCBIN") {
    includeBinary(st);
  } else if (dir == "ORG") {
    origin(st);
  } else if (dir == "EQU") {
    equate(st, false);
  } else if (dir == "DEFL" || dir == "=") {
    equate(st, true);
  } else if (dir == "DEFINE") {
    // #define NAME [VALUE]: an equate, 1 without a value.
    Statement e = st;
    // "DEFINE SIZE 20" is cut after the name and passed on as an equate with label SIZE and
    // operand 20. It cannot be given a second value, unlike a DEFL.
    std::size_t end = 0;
    while (end < st.operands.size() && isNameChar(st.operands[end])) ++end;
    e.label = st.operands.substr(0, end);
    e.operands = trimmed(std::string_view(st.operands).substr(end));
    if (e.operands.empty()) e.operands = "1";
    equate(e, false);
  } else if (dir == "DB" || dir == "ASCIZ") {
    data(st, false, dir == "ASCIZ");
  } else if (dir == "DW") {
    data(st, true, false);
  } else if (dir == "DS") {
    space(st);
  } else if (dir == "END") {
    if (output_) {
      if (current_->where.file != 0) warn("END in an included file ends the whole program here");
      // KAVRI stops at the END line before its label: a label there stands on a line before it.
      emit({"", "END", "", false, ""}, false);
    }
    ended_ = true;
  } else if (dir == "ERROR") {
    if (output_) notConverted("the source stops its own assembly here");
  } else if (dir == "WARNING") {
    if (output_) {
      warn("the source warns: " + st.operands);
      emitStatement(st);
    }
  } else if (dir == "NOTE") {
    // From here the order decides: directives come before macros and macros before instructions,
    // so a macro named like an instruction is used in its place.
    if (output_) emitStatement(st);
  } else if (auto m = macros_.find(op); m != macros_.end()) {
    const Macro macro = m->second;  // the macro may be redefined while it runs
    expandMacro(macro, st);
  } else if (db_.findMnemonic(op) != 0) {
    instruction(op, st);
  } else if (output_) {
    // The undocumented shift has other names in other assemblers; KAVRI has none of them.
    const bool undocumented = op == "SLL" || op == "SLI" || op == "SL1";
    notConverted(undocumented ? "KAVRI's instruction set has no " + op
                              : "unknown instruction or directive " + st.operation);
  }
  // Directives that wrote no line, such as LOCAL or PROC, have left the statement's comment
  // behind; it is kept on a line of its own.
  if (output_ && pendingComment_) {
    emitComment(*pendingComment_);
    pendingComment_.reset();
  }
}

std::optional<std::pair<Expression, Evaluation>> Importer::operandValue(
    const Statement& st, std::string_view names, std::string_view undefined) {
  std::string problem;
  std::optional<Expression> e = Expression::parse(st.operands, problem);
  // Text that cannot be read as an expression is turned into a failed evaluation, so both failures
  // share the message below.
  Evaluation v = e ? evaluate(*e) : Evaluation{Evaluation::State::error, 0, problem};
  if (v.ok()) return std::pair{std::move(*e), std::move(v)};
  if (output_)
    notConverted(v.state == Evaluation::State::unknown
                     ? std::string(names) + v.detail + std::string(undefined)
                     : v.detail);
  return std::nullopt;
}

void Importer::origin(const Statement& st) {
  const auto operand = operandValue(st, "ORG names ", ", which is not defined before it");
  if (!operand) return;
  const auto& [e, v] = *operand;
  // Set before the output pass is singled out, since labels after the ORG need the new address in
  // value passes too. When the operand cannot be worked out the address stays where it was.
  address_ = v.value & 0xFFFF;
  if (!output_) return;
  // A label on the ORG line has the address from before the ORG. It must be written on a line
  // ahead of it or it would take the new address.
  flushLabel();
  std::string text;
  bool exact = true;
  const auto wanted = static_cast<std::uint16_t>(v.value & 0xFFFF);
  // The encoder has to report the wanted address back. A text that KAVRI reads with another value
  // is passed over and the plain number is tried.
  if (!chooseRendering(
          e, v.value, v.value < 0, "ORG ", "",
          [&](const LineEncoder::Result& r) { return r.address == wanted; }, text, exact)) {
    notConverted("the value does not fit the instruction field");
    return;
  }
  emit({"", text, "", false, ""}, false, exact ? "" : codeText(st));
}

void Importer::equate(const Statement& st, bool redefinable) {
  if (st.label.empty()) {
    if (output_) notConverted(upper(st.operation) + " without a name");
    return;
  }
  const auto operand = operandValue(st, "the value names ", ", which is not defined");
  if (!operand) return;
  const auto& [e, v] = *operand;
  Symbol* s = define(st.label, v.value, true, redefinable);
  if (!s || !output_) return;
  // Tested at the first definition already, by what the last pass found, so all the definitions of
  // such a name become comments and none is written as a label.
  if (s->wasVariable) {
    // A name given several values: KAVRI's labels hold one, so its uses are written as numbers.
    emitComment(sourceText());
    pendingComment_.reset();
    return;
  }
  flushLabel();
  std::string text;
  bool exact = true;
  const auto wanted = static_cast<std::uint16_t>(v.value & 0xFFFF);
  if (!chooseRendering(
          e, v.value, v.value < 0, "= ", s->seedName,
          [&](const LineEncoder::Result& r) { return r.labelValue == wanted; }, text, exact)) {
    notConverted("the value does not fit the instruction field");
    return;
  }
  emit({s->seedName, text, "", false, ""}, false, exact ? "" : codeText(st));
}

void Importer::data(const Statement& st, bool words, bool zeroEnd) {
  const std::vector<std::string> items = splitOperands(st.operands);
  if (items.empty()) {
    if (output_) notConverted("a data directive without values");
    return;
  }
  for (const std::string& item : items) {
    // A string counts as text only when its closing quote ends the item. 'A'+1 starts with a quote
    // but goes on, so it is worked out as an expression below. In a word directive a quoted item
    // is always an expression.
    if (!words && !item.empty() && (item[0] == '"' || item[0] == '\'')) {
      std::optional<StringLiteral> s = readStringLiteral(item);
      if (s && s->end == item.size()) {
        if (s->backslashInSingle) {
          // A lone escape ('\n') reads as the character, as in a value; a longer text keeps its
          // backslashes. The other assemblers' reading is named.
          std::string problem;
          std::optional<Expression> ch = Expression::parse(item, problem);
          const bool lone = ch && evaluate(*ch).ok();
          if (output_)
            warn(lone ? "'\\' in single quotes is read as an escape, as z80asm reads it (pasmo "
                        "keeps the backslash)"
                      : "a backslash in single quotes is kept as it is, as pasmo keeps it "
                        "(z80asm reads an escape)");
          // The value is worked out again here, and the single character is written in place of
          // the two that the literal holds.
          if (lone) {
            emitBytes(std::string(1, static_cast<char>(evaluate(*ch).value)));
            continue;
          }
        }
        emitBytes(s->bytes);
        continue;
      }
    }
    std::string problem;
    std::optional<Expression> e = Expression::parse(item, problem);
    Evaluation v = e ? evaluate(*e) : Evaluation{Evaluation::State::error, 0, problem};
    const int size = words ? 2 : 1;
    if (!v.ok()) {
      if (output_)
        notConverted(v.state == Evaluation::State::unknown ? v.detail + " is not defined"
                                                           : v.detail);
      // The place of the value is kept although it is not known, so that the items and labels
      // after it have the addresses they have in the source.
      gap(size);
      continue;
    }
    if (output_) {
      const bool fits =
          words ? v.value >= -32768 && v.value <= 0xFFFF : v.value >= -128 && v.value <= 0xFF;
      // A value out of range is cut, not refused. DB 300 gives the warning, and its low byte 44
      // (2CH) is written.
      if (!fits)
        warn("the value " + std::to_string(v.value) + " does not fit " +
             (words ? "16 bits" : "a byte") + ": its low " + (words ? "16 bits are" : "byte is") +
             " written");
      const auto word = static_cast<std::uint16_t>(v.value & 0xFFFF);
      // The bytes as hex text in memory order, low byte first: the word 1234H is compared as
      // "3412". check() compares the same text with what the assembler makes of the line.
      const std::string code =
          words ? hexText(word & 0xFF, 2) + hexText(word >> 8, 2) : hexText(word & 0xFF, 2);
      std::string text;
      bool exact = true;
      if (!chooseRendering(
              *e, words ? v.value : (v.value & 0xFF), v.value < 0, words ? "DEFW " : "DEFB ", "",
              [&](const LineEncoder::Result& r) { return r.code == code; }, text, exact)) {
        notConverted("the value does not fit the instruction field");
        gap(size);
        continue;
      }
      // Each value gets a line of its own. The first takes the statement's label and comment. When
      // the text differs from what the source wrote, the source item goes into the comment.
      emit({"", text, "", false, code}, true, exact ? "" : item);
    }
    // Moved after the line is written, because the encoder is given address_ as the place of this
    // item.
    address_ += size;
  }
  if (zeroEnd) emitBytes(std::string(1, '\0'));
}

void Importer::space(const Statement& st) {
  const std::vector<std::string> items = splitOperands(st.operands);
  std::string problem;
  const std::optional<std::int64_t> count = items.empty() ? std::nullopt : value(items[0], problem);
  std::optional<std::int64_t> fill = 0;
  if (items.size() > 1) fill = value(items[1], problem);
  // `problem` holds the reason when the count or the fill has no value; a count that is known but
  // out of range gets a message of its own.
  if (!count || !fill || *count < 0 || *count > kSpaceLimit) {
    if (output_)
      notConverted(count && fill ? "DEFS " + std::to_string(*count) + " is no size" : problem);
    return;
  }
  // A fill byte other than zero has to be written out, since an ORG leaves nothing in the object.
  // DS 3,41H becomes a DEFM with AAA.
  if ((*fill & 0xFF) != 0) {
    emitBytes(std::string(static_cast<std::size_t>(*count), static_cast<char>(*fill & 0xFF)));
    return;
  }
  // Space left as it is: an ORG past it, so the object has a gap where the original has zeros.
  const std::int64_t target = address_ + *count;
  if (output_ && *count > 0) {
    const auto wanted = static_cast<std::uint16_t>(target & 0xFFFF);
    std::string text = "ORG " + hexNumber(wanted);
    // After a label of its own the ORG reads as that label plus the size.
    std::string label = pendingLabel_;
    if (!label.empty()) {
      // A buffer named BUF with DS 32 reads as ORG BUF+32, which stays right when lines are added
      // before it. The form is used only when the encoder accepts it and comes to the wanted
      // address; else the number stands.
      const std::string symbolic = "ORG " + label + "+" + std::to_string(*count);
      const LineEncoder::Result r =
          encoder_.encode("", symbolic, static_cast<std::uint16_t>(address_ & 0xFFFF),
                          {{label, static_cast<std::uint16_t>(address_ & 0xFFFF)}});
      if (r.ok() && r.address == wanted) text = symbolic;
    }
    // The ORG may refer to the label, and the label means the start of the space. It therefore
    // goes on a line before the ORG.
    flushLabel();
    emit({"", text, "", false, ""}, false, codeText(st));
  }
  address_ = target;
}

void Importer::emitBytes(std::string_view bytes) {
  // Runs of printable characters become DEFM lines of at most 70 characters, the width of the
  // field; other bytes become one DEFB each. "AB" with a line feed after it gives DEFM with AB,
  // then DEFB with the value 0AH.
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
    if (printable(bytes[i])) {
      std::size_t end = i;
      while (end < bytes.size() && end - i < kFieldMax && printable(bytes[end])) ++end;
      // The code is left empty, so check() does not compare the bytes of a DEFM line by
      // themselves.
      if (output_) emit({"", "DEFM", std::string(bytes.substr(i, end - i)), true, ""}, true);
      address_ += static_cast<std::int64_t>(end - i);
      i = end;
      continue;
    }
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (output_) emit({"", "DEFB " + hexNumber(b), "", false, hexText(b, 2)}, true);
    ++address_;
    ++i;
  }
}

// The space of a line that was not converted, kept with an ORG after it.
void Importer::gap(std::int64_t size) {
  // Moved in value passes too, where no line is written, so that both kinds of pass agree on the
  // addresses.
  address_ += size;
  if (output_ && size > 0)
    emit({"", "ORG " + hexNumber(static_cast<std::uint16_t>(address_ & 0xFFFF)), "", false, ""},
         false, "the space of the line not converted above");
}

std::optional<Operand> Importer::operand(std::string_view text, std::string& error) {
  Operand o;
  // Register names are tested before anything is parsed, as A, B or HL would otherwise be read as
  // symbols. A symbol with such a name cannot be reached as a bare operand.
  const std::string compact = upper(withoutBlanks(text));
  if (isRegisterName(compact)) {
    o.fixed = compact;
    return o;
  }
  // Brackets make a memory operand only when they span the whole text. (A1+2)*3 is a value; [HL]
  // is taken as (HL).
  if (!text.empty() && (text[0] == '(' || text[0] == '[') &&
      matchingBracket(text) == text.size() - 1) {
    const std::string inner = trimmed(text.substr(1, text.size() - 2));
    const std::string innerCompact = upper(withoutBlanks(inner));
    if (innerCompact == "HL" || innerCompact == "BC" || innerCompact == "DE" ||
        innerCompact == "SP" || innerCompact == "C" || innerCompact == "IX" ||
        innerCompact == "IY") {
      o.fixed = "(" + innerCompact + ")";
      return o;
    }
    const std::string head = upper(inner.substr(0, 2));
    if ((head == "IX" || head == "IY") && inner.size() > 2) {
      // Only a sign after IX or IY makes an index operand. (IXTAB+1) starts with the same letters,
      // but the next one is a T, so it is an address given by a symbol. The sign stays in `rest`
      // and is parsed as part of the displacement.
      const std::string rest = trimmed(std::string_view(inner).substr(2));
      if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        o.kind = Operand::Kind::index;
        o.reg = head;
        o.expr = Expression::parse(rest, error);
        if (!o.expr) return std::nullopt;
        return o;
      }
    }
    o.kind = Operand::Kind::indirect;
    o.expr = Expression::parse(inner, error);
    if (!o.expr) return std::nullopt;
    return o;
  }
  o.kind = Operand::Kind::value;
  o.expr = Expression::parse(text, error);
  if (!o.expr) return std::nullopt;
  return o;
}

std::string operandProblem(std::string_view operand, std::string_view error) {
  std::string text = "the operand ";
  text += operand;
  text += " is not understood (";
  text += error;
  text += ")";
  return text;
}

void Importer::instruction(const std::string& mnemonic, const Statement& st) {
  std::vector<Operand> ops;
  for (const std::string& t : splitOperands(st.operands)) {
    std::string error;
    std::optional<Operand> o = operand(t, error);
    if (!o) {
      if (output_) notConverted(operandProblem(t, error));
      return;
    }
    ops.push_back(std::move(*o));
  }
  // Spellings other assemblers take that KAVRI's instruction set writes in one way.
  auto isFixed = [&](std::size_t k, std::string_view text) {
    return k < ops.size() && ops[k].kind == Operand::Kind::fixed && ops[k].fixed == text;
  };
  // Both operands may have been written AF; the second is given the apostrophe that KAVRI's
  // spelling has.
  if (mnemonic == "EX" && ops.size() == 2 && isFixed(0, "AF") && isFixed(1, "AF"))
    ops[1].fixed = "AF'";
  // The accumulator is dropped where KAVRI leaves it out and added where KAVRI wants it: SUB A,5
  // becomes SUB 5, and ADD 5 becomes ADD A,5. ADD HL alone is not completed, so it ends as an
  // instruction with wrong operands.
  if ((mnemonic == "SUB" || mnemonic == "AND" || mnemonic == "OR" || mnemonic == "XOR" ||
       mnemonic == "CP") &&
      ops.size() == 2 && isFixed(0, "A"))
    ops.erase(ops.begin());
  if ((mnemonic == "ADD" || mnemonic == "ADC" || mnemonic == "SBC") && ops.size() == 1 &&
      !isFixed(0, "HL") && !isFixed(0, "IX") && !isFixed(0, "IY")) {
    Operand a;
    a.fixed = "A";
    ops.insert(ops.begin(), std::move(a));
  }

  // The values, as the original assembler works them out. A value that cannot be worked out
  // leaves the size to stand-in values, in every pass alike, so the layout does not depend on
  // which pass writes the program.
  std::vector<std::int64_t> values(ops.size(), 0);
  std::string problem;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    if (!ops[k].expr) continue;
    const Evaluation v = evaluate(*ops[k].expr);
    if (!v.ok()) {
      // The first problem is the one reported. The loop goes on, because the other values are
      // still needed to find the size of the instruction.
      if (problem.empty())
        problem = v.state == Evaluation::State::unknown ? v.detail + " is not defined" : v.detail;
      continue;
    }
    values[k] = v.value;
    if (ops[k].kind == Operand::Kind::index && (v.value < -128 || v.value > 255)) {
      if (problem.empty())
        problem = "the index displacement " + std::to_string(v.value) + " is out of range";
      values[k] = 0;
    }
  }
  const bool known = problem.empty();

  auto number = [](std::int64_t v, bool decimal) {
    return decimal ? std::to_string(v) : hexNumber(static_cast<std::uint16_t>(v));
  };
  // The text with every value a number: `narrow` picks the byte (not the word) of value k.
  auto numeric = [&](const std::vector<std::int64_t>& vals, unsigned narrow, bool decimal) {
    std::string text = mnemonic;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      text += k == 0 ? " " : ",";
      const Operand& o = ops[k];
      const std::int64_t v = vals[k];
      const std::int64_t masked = (narrow >> k) & 1 ? (v & 0xFF) : (v & 0xFFFF);
      switch (o.kind) {
        case Operand::Kind::fixed:
          text += o.fixed;
          break;
        case Operand::Kind::index:
          // The sign is written apart from the number, as the displacement -3 must read (IX-3) and
          // not as a 16-bit value.
          text += "(" + o.reg + (v < 0 ? "-" : "+") + number(v < 0 ? -v : v, decimal) + ")";
          break;
        case Operand::Kind::indirect:
          text += "(" + number(masked, decimal) + ")";
          break;
        case Operand::Kind::value:
          text += number(masked, decimal);
          break;
      }
    }
    return text;
  };
  const auto at = static_cast<std::uint16_t>(address_ & 0xFFFF);
  // The bytes: the word of each value first, then its byte where the instruction takes one.
  unsigned narrowMask = 0;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const bool value =
        ops[k].kind == Operand::Kind::value || ops[k].kind == Operand::Kind::indirect;
    // Only values whose word and byte differ need a second try. For 5 both are 05H, while -1 is
    // 0FFFFH as a word and 0FFH as a byte.
    if (value && (values[k] & 0xFF) != (values[k] & 0xFFFF)) narrowMask |= 1u << k;
  }
  // In hex, or in decimal where hex makes the text longer than the field (LD (IX-128),255).
  auto encodeNumeric = [&](const std::vector<std::int64_t>& vals, unsigned narrowing) {
    LineEncoder::Result r = encoder_.encode("", numeric(vals, narrowing, false), at);
    if (r.error == kNumRange) {
      LineEncoder::Result d = encoder_.encode("", numeric(vals, narrowing, true), at);
      if (d.ok()) return d;
    }
    return r;
  };
  // The word comes first because LD HL,-1 has to load 0FFFFH; trying the byte first would load
  // 00FFH. LD B,-1 fails as a word and is found in the loop below as 0FFH.
  LineEncoder::Result first = encodeNumeric(values, 0);
  LineEncoder::Result found = first;
  unsigned narrow = 0;
  // Steps through the non-empty subsets of the mask, largest first: 11, 10, 01 in binary for two
  // values. `narrow` keeps the subset that worked, for the warnings and for the text.
  for (unsigned m = narrowMask; !found.ok() && m != 0; m = (m - 1) & narrowMask) {
    found = encodeNumeric(values, m);
    narrow = m;
  }
  if (!found.ok() && !known) {
    // Values not known yet: the size from stand-in values (none, or a jump to itself).
    for (std::int64_t standIn : {std::int64_t{0}, address_ & 0xFFFF}) {
      found = encodeNumeric(std::vector<std::int64_t>(ops.size(), standIn), 0);
      if (found.ok()) break;
    }
  }
  if (!known) {
    // Not written; the space the original gives it is kept, so the lines after it stay where
    // they were.
    if (output_) notConverted(problem);
    if (found.ok()) gap(static_cast<std::int64_t>(found.code.size() / 2));
    return;
  }
  if (!found.ok()) {
    if (!output_) return;
    // The error of the first attempt is reported, as the later ones were made with shortened
    // values and may fail for another reason.
    switch (first.error) {
      case kIstCode:
        notConverted("KAVRI's instruction set has no " + mnemonic);
        break;
      case kNumRange:
        notConverted("a value is out of range for " + mnemonic);
        break;
      default:
        notConverted("KAVRI's instruction set has no " + mnemonic + " with these operands");
    }
    return;
  }
  // The code is hex text, so two characters are one byte: "3E05" moves the address by 2. Value
  // passes are done after this step.
  address_ += static_cast<std::int64_t>(found.code.size() / 2);
  if (!output_) return;

  for (std::size_t k = 0; k < ops.size(); ++k) {
    if (!ops[k].expr || ops[k].kind == Operand::Kind::index) continue;
    const std::int64_t v = values[k];
    // The permitted range covers signed and unsigned readings. As a byte -128 to 255 passes
    // without a warning; 256 is warned of and taken as 0.
    if ((narrow >> k) & 1 ? (v < -128 || v > 0xFF) : (v < -32768 || v > 0xFFFF))
      warn("the value " + std::to_string(v) + " does not fit: its low " +
           ((narrow >> k) & 1 ? "byte is" : "16 bits are") + " taken");
  }
  // The same bytes written as the source wrote them where KAVRI reads that, else as numbers.
  std::vector<std::string> texts;
  bool exact = true;
  if (std::optional<std::string> symbolic = [&]() -> std::optional<std::string> {
        std::string text = mnemonic;
        std::vector<std::pair<std::string, std::uint16_t>> labels;
        for (std::size_t k = 0; k < ops.size(); ++k) {
          text += k == 0 ? " " : ",";
          const Operand& o = ops[k];
          if (o.kind == Operand::Kind::fixed) {
            text += o.fixed;
            continue;
          }
          std::optional<Rendering> r = chain(*o.expr, o.kind == Operand::Kind::index);
          if (!r) return std::nullopt;
          labels.insert(labels.end(), r->labels.begin(), r->labels.end());
          if (!r->exact) exact = false;
          text += o.kind == Operand::Kind::index      ? "(" + o.reg + r->text + ")"
                  : o.kind == Operand::Kind::indirect ? "(" + r->text + ")"
                                                      : r->text;
        }
        const LineEncoder::Result r = encoder_.encode("", text, at, labels);
        // The symbolic text counts only when it gives the very bytes found from the numbers. Any
        // difference in how KAVRI reads it sends the instruction to the numeric form.
        if (!r.ok() || r.code != found.code) return std::nullopt;
        return text;
      }()) {
    texts.push_back(*symbolic);
  } else {
    exact = ops.empty();
    // Decimal where the source wrote only decimal numbers (LD B,10*2 as LD B,20).
    // A negative value reads best in hex (-1 as 0FFH).
    bool decimalFirst = true;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (ops[k].expr && (!ops[k].expr->decimalOnly() || values[k] < 0)) decimalFirst = false;
    }
    // Both bases are tried, the preferred one first, since one of them may be too long for the
    // field or read differently.
    for (bool decimal : {decimalFirst, !decimalFirst}) {
      const std::string text = numeric(values, narrow, decimal);
      const LineEncoder::Result r = encoder_.encode("", text, at);
      if (r.ok() && r.code == found.code) {
        texts.push_back(text);
        break;
      }
    }
  }
  if (texts.empty()) {
    notConverted("the instruction does not fit the instruction field");
    // Its size is counted already: the ORG keeps the lines after it where they belong.
    address_ -= static_cast<std::int64_t>(found.code.size() / 2);
    gap(static_cast<std::int64_t>(found.code.size() / 2));
    return;
  }
  // When the text says something else than the source did, such as a computed number, the source's
  // code goes into the comment.
  emit({"", texts.front(), "", false, found.code}, true, exact ? "" : codeText(st));
}

// ---------------------------------------------------------------------------------------------
// Symbols

std::string Importer::keyFor(std::string_view name, bool defining) const {
  const std::string n(name);
  if (!n.empty() && n[0] == '.') {
    // z80asm's local labels: the innermost file or macro expansion that has one of that name.
    std::string innermost;
    // Scopes are searched from the inside out. A definition takes the innermost scope that owns
    // dot labels; a use takes the first scope where the name is known, so a macro can refer to a
    // dot label of its file. PROC scopes are passed over.
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
      if (!s->ownsDotLabels) continue;
      const std::string key = "#" + std::to_string(s->id) + n;
      if (defining || symbols_.contains(key)) return key;
      // A name found nowhere gets the innermost key. In the first pass this is how a forward
      // reference comes out as unknown; once the label is defined, the same key finds it.
      if (innermost.empty()) innermost = key;
    }
    if (!innermost.empty()) return innermost;
  }
  for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
    // The ":" keeps these keys apart from the dot labels of the same scope. Other names are stored
    // as written, so case matters: Loop and LOOP are two symbols.
    if (s->locals.contains(n)) return "#" + std::to_string(s->id) + ":" + n;
  }
  return n;
}

std::optional<std::int64_t> Importer::valueOf(std::string_view name) {
  auto it = symbols_.find(keyFor(name, false));
  if (it == symbols_.end()) return std::nullopt;
  const Symbol& s = it->second;
  // Before its definition in this pass a symbol has the value of the last pass, or none in the
  // first. For a name with several values that is the last of them.
  return s.definitions > 0 ? s.value : s.previous;
}

bool Importer::definedNow(std::string_view name) const {
  auto it = symbols_.find(keyFor(name, false));
  return it != symbols_.end() && it->second.definitions > 0;
}

Symbol* Importer::define(std::string_view name, std::int64_t value, bool equate, bool redefinable) {
  const std::string key = keyFor(name, true);
  // The pointer returned later stays valid while further symbols are added, as the map does not
  // move its elements.
  auto [it, added] = symbols_.try_emplace(key);
  Symbol& s = it->second;
  if (added) s.name = std::string(name);
  if (s.definitions > 0) {
    // A new value is accepted for a name that began as an equate and is given again by DEFL or
    // "=". An address label keeps its first value, and a second EQU is refused.
    if (redefinable && s.equate) {
      s.variable = true;
      s.value = value;
      ++s.definitions;
      return &s;
    }
    if (output_) {
      const SourceFileText& f = files_[static_cast<std::size_t>(s.where.file)];
      notConverted(std::string(name) + " is defined twice (first at " + f.name + ":" +
                   std::to_string(s.where.line) + ")");
    }
    return nullptr;
  }
  s.definitions = 1;
  s.value = value;
  s.equate = equate;
  s.where = current_ ? current_->where : Location{};
  // Numbered only at the first definition of the pass, so a later value does not change the place
  // of the name in the order.
  s.order = order_++;
  return &s;
}

Evaluation Importer::evaluate(const Expression& e) {
  return e.evaluate([this](std::string_view n) { return valueOf(n); },
                    [this](std::string_view n) { return definedNow(n); }, here_);
}

std::optional<std::int64_t> Importer::value(std::string_view text, std::string& problem) {
  std::optional<Expression> e = Expression::parse(text, problem);
  if (!e) return std::nullopt;
  const Evaluation v = evaluate(*e);
  if (v.ok()) return v.value;
  problem =
      v.state == Evaluation::State::unknown ? v.detail + " is not defined before it" : v.detail;
  return std::nullopt;
}

// The sum as KAVRI's assembler reads it: numbers in its spellings, labels by their names. The
// first term must be positive there; `signedForm` writes a sign before the first term as well
// ((IX+A-B)).
std::optional<Rendering> Importer::chain(const Expression& e, bool signedForm) {
  std::optional<std::vector<ChainTerm>> terms = e.chain();
  if (!terms || terms->empty()) return std::nullopt;
  Rendering r;
  std::vector<std::pair<bool, std::string>> parts;
  std::vector<std::string> symbols;
  for (const ChainTerm& t : *terms) {
    const Expr& x = *t.term;
    std::string text;
    if (x.kind == Expr::Kind::symbol) {
      // A label KAVRI's program has: one the last pass defined once (forward references too).
      auto it = symbols_.find(keyFor(x.name, false));
      const std::optional<std::int64_t> v = valueOf(x.name);
      // Refused as a whole when one name has no label in KAVRI's program: a text with half of its
      // terms as names would have to be changed by hand when the other half moves.
      if (it == symbols_.end() || it->second.seedName.empty() || !v) return std::nullopt;
      text = it->second.seedName;
      symbols.push_back(text);
      r.labels.emplace_back(text, static_cast<std::uint16_t>(*v & 0xFFFF));
    } else {
      const auto v = static_cast<std::uint16_t>(x.number & 0xFFFF);
      // A number over 16 bits cannot keep its digits and is written by its low 16 bits, 12345H as
      // 2345H.
      const bool wide = x.number > 0xFFFF;
      switch (x.base) {
        case Base::decimal:
          text = wide ? std::to_string(v) : x.digits;
          break;
        case Base::hex:
          text = wide ? hexNumber(v) : x.digits + "H";
          // A hex number must start with a digit or it would read as a name: FF becomes 0FFH.
          if (!wide && !(text[0] >= '0' && text[0] <= '9')) text.insert(0, "0");
          break;
        case Base::binary:
          text = wide ? binText(v, 16) + "B" : x.digits + "B";
          break;
        case Base::octal:
        case Base::character:
          text = hexNumber(v);
          // KAVRI's text does not show the character or the octal digits any more, so the caller
          // adds the source's text as a comment.
          r.exact = false;
          break;
      }
    }
    parts.emplace_back(t.negative, text);
  }
  if (!signedForm && parts.front().first) {
    // KAVRI reads no sign before the first term: a positive term goes first, or a 0.
    auto positive =
        std::find_if(parts.begin(), parts.end(), [](const auto& p) { return !p.first; });
    if (positive != parts.end()) {
      // Moves one positive term to the front and leaves the others in their order: -2+TAB becomes
      // TAB-2. With negative terms only, a 0 goes first, and -TAB becomes 0-TAB.
      std::rotate(parts.begin(), positive, positive + 1);
    } else if (symbols.empty()) {
      return std::nullopt;  // a negative number reads best as the number itself (0FFH)
    } else {
      parts.insert(parts.begin(), {false, "0"});
    }
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // For an index operand the leading sign is needed, since the text follows the register:
    // (IX+A-B).
    if (k > 0 || signedForm) r.text += parts[k].first ? "-" : "+";
    r.text += parts[k].second;
  }
  return r;
}

// The first text of `prefix` and a value that KAVRI's assembler accepts as the source meant it:
// the source's own sum of labels and numbers where it can be read so, else the number.
bool Importer::chooseRendering(const Expression& e, std::int64_t value, bool negative,
                               const std::string& prefix, const std::string& label,
                               const std::function<bool(const LineEncoder::Result&)>& accept,
                               std::string& text, bool& exact) {
  const auto at = static_cast<std::uint16_t>(address_ & 0xFFFF);
  if (std::optional<Rendering> r = chain(e, false)) {
    const LineEncoder::Result res = encoder_.encode(label, prefix + r->text, at, r->labels);
    if (res.ok() && accept(res)) {
      text = prefix + r->text;
      exact = r->exact;
      return true;
    }
  }
  // The number no longer shows how the source came to it, so it is marked as not exact even when
  // both are equal.
  exact = false;
  const auto v = static_cast<std::uint16_t>(value & 0xFFFF);
  // Decimal first when the source used nothing else, unless the value is negative: there 0FFFFH
  // says more than 65535. The other base is the second try.
  const bool decimalFirst = e.decimalOnly() && !negative;
  for (bool decimal : {decimalFirst, !decimalFirst}) {
    const std::string t = prefix + (decimal ? std::to_string(v) : hexNumber(v));
    const LineEncoder::Result res = encoder_.encode(label, t, at);
    if (res.ok() && accept(res)) {
      text = t;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Output

void Importer::keep(ConvertedLine line) {
  // Lines past the limit are counted by kind, so the message about the size can name true totals
  // while the memory used stays bounded.
  if (lines_.size() < kKeptLines) {
    lines_.push_back(std::move(line));
    return;
  }
  ++droppedLines_;
  if (!line.label.empty()) ++droppedLabels_;
  if (line.label.empty() && line.instruction.empty()) ++droppedComments_;
}

void Importer::flushLabel() {
  // In a value pass no label ever waits, so the call from pass() does nothing there.
  if (pendingLabel_.empty()) return;
  ConvertedLine l;
  l.label = pendingLabel_;
  pendingLabel_.clear();
  keep(std::move(l));
}

void Importer::emit(ConvertedLine line, bool takesLabel, const std::string& note) {
  std::string comment = note;
  if (pendingComment_) {
    // The note comes first and the source's comment after it, parted by ";" as it would stand in
    // the source.
    comment = note.empty() ? *pendingComment_ : note + " ;" + *pendingComment_;
    pendingComment_.reset();
  }
  const bool message = line.instruction == "DEFM";
  if (message && !comment.empty()) {
    // A message fills the line's extension: its comment goes on a line of its own before it.
    emitComment(comment);
    comment.clear();
  }
  // A line that moves the address must not carry the waiting label, which belongs to the address
  // before it. Such a line is announced with takesLabel false, and the label goes on a line ahead.
  if (takesLabel && line.label.empty()) {
    line.label = pendingLabel_;
    pendingLabel_.clear();
  } else {
    flushLabel();
  }
  std::vector<std::string> rest;
  // The first piece stands beside the instruction, the rest follow on comment lines after it.
  if (!comment.empty()) {
    rest = wrap(comment);
    line.extension = rest.front();
    line.hasExtension = true;
    rest.erase(rest.begin());
  }
  keep(std::move(line));
  for (const std::string& piece : rest) emitComment(piece);
}

void Importer::emitComment(std::string_view text) {
  for (const std::string& piece : wrap(text)) {
    ConvertedLine l;
    // The first piece takes the waiting label and empties it, so the later pieces have none.
    l.label = pendingLabel_;
    pendingLabel_.clear();
    l.extension = piece;
    l.hasExtension = true;
    keep(std::move(l));
  }
}

// The statement (a macro use, an INCLUDE, a REPT) as a comment line with its own comment.
void Importer::emitStatement(const Statement& st) {
  std::string text = codeText(st);
  if (pendingComment_) text += " ;" + *pendingComment_;
  pendingComment_.reset();
  emitComment(text);
}

std::string Importer::sourceText() const {
  return current_ ? trimmed(expandTabs(current_->text)) : std::string();
}

std::string Importer::codeText(const Statement& st) const {
  std::string text = st.operation;
  if (!st.operands.empty()) text += " " + st.operands;
  return expandTabs(text);
}

void Importer::message(ImportMessage::Kind kind, Location where, std::string text) {
  ImportMessage m;
  m.kind = kind;
  m.file = where.file >= 0 ? files_[static_cast<std::size_t>(where.file)].name : main_.string();
  m.line = where.line;
  m.text = std::move(text);
  // A rename is about the label and not about one use. finish() also takes the new name from the
  // end of that text, so nothing may follow it.
  if (!expansions_.empty() && kind != ImportMessage::Kind::renamed)
    m.text += " (in the use of " + expansions_.back() + ")";
  // The line written next (a line not converted writes its comment right after this).
  if (output_) m.convertedLine = static_cast<int>(lines_.size()) + 1;
  messages_.push_back(std::move(m));
}

void Importer::notConverted(const std::string& reason) {
  const std::string text = sourceText();
  message(ImportMessage::Kind::notConverted, current_ ? current_->where : Location{},
          "not converted: " + reason + ": " + text);
  // The text written next is the whole source line with its comment, so the pending one is
  // dropped.
  pendingComment_.reset();
  emitComment("not converted: " + text);
}

void Importer::warn(const std::string& text) {
  message(ImportMessage::Kind::warning, current_ ? current_->where : Location{},
          "warning: " + text);
}

bool isOrg(const ConvertedLine& l) {
  return l.instruction.rfind("ORG ", 0) == 0;
}

bool isEquate(const ConvertedLine& l) {
  return l.instruction.rfind("= ", 0) == 0;
}

bool commentOnly(const ConvertedLine& l) {
  return l.label.empty() && l.instruction.empty();
}

// Line 1 takes no code: the program starts with its first ORG when only comments and equates
// stand before it, else with ORG 0, where the original assemblers start.
void Importer::finish(ImportResult& r) {
  std::vector<ConvertedLine> out = std::move(lines_);
  std::size_t k = 0;
  while (k < out.size() && (commentOnly(out[k]) || isEquate(out[k]))) ++k;
  // Where the lines of the messages move to: `from` and after by `by`.
  auto shift = [&](int from, int to, int by) {
    // Applied in step with each insertion, so that a message keeps pointing at its converted line.
    for (ImportMessage& m : messages_) {
      if (m.convertedLine >= from && m.convertedLine <= to) m.convertedLine += by;
    }
  };
  // The first ORG is moved up over the comments and equates before it. The `k` lines it passes go
  // down by one; those after it stay, because one line was taken out and one put in.
  if (k < out.size() && isOrg(out[k])) {
    ConvertedLine org = std::move(out[k]);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
    out.insert(out.begin(), std::move(org));
    shift(1, static_cast<int>(k), 1);
  } else {
    // Code, or a label on a line of its own, stands before any ORG. The program then starts at 0,
    // which is also where pass() started counting, and everything moves down by one.
    out.insert(out.begin(), ConvertedLine{"", "ORG 0", "", false, ""});
    shift(1, std::numeric_limits<int>::max(), 1);
  }
  // The renames, as comments after line 1.
  std::vector<std::string> renames;
  for (const ImportMessage& m : messages_) {
    if (m.kind != ImportMessage::Kind::renamed) continue;
    // "renamed OLD to NEW" -> "OLD = NEW"
    const std::string t = m.text.substr(8);
    const std::size_t to = t.rfind(" to ");
    renames.push_back(t.substr(0, to) + " = " + t.substr(to + 4));
  }
  if (!renames.empty()) {
    std::vector<ConvertedLine> block;
    block.push_back(
        {"", "", "labels renamed to fit 8 characters (source name = name here):", true, ""});
    std::string list;
    for (const std::string& rn : renames) list += (list.empty() ? "" : ", ") + rn;
    for (const std::string& p : wrap(list)) block.push_back({"", "", p, true, ""});
    shift(2, std::numeric_limits<int>::max(), static_cast<int>(block.size()));
    out.insert(out.begin() + 1, block.begin(), block.end());
  }
  r.lines = std::move(out);
  r.messages = std::move(messages_);
  r.linesRead = linesRead_;
  // Lines that were counted but not kept are included, so fits() judges the full size of the
  // program and not the part held in memory.
  r.lineCount = static_cast<int>(r.lines.size()) + droppedLines_;
  r.labels = droppedLabels_;
  r.commentLines = droppedComments_;
  for (const ConvertedLine& l : r.lines) {
    if (!l.label.empty()) ++r.labels;
    if (commentOnly(l) && l.hasExtension) ++r.commentLines;
  }
}

// The converted program assembled by KAVRI's own assembler must give every line the bytes the
// import worked out for it.
void Importer::check(ImportResult& r) {
  // A program over the limits would be cut short by fillLineTable, and comparing the rest would
  // tell nothing.
  if (!r.fits()) return;
  Heap heap;
  // Messages of the table are swallowed here; a failure is reported through checkFailure.
  LineTable table(heap, [](std::string_view) {});
  if (!fillLineTable(r, table)) {
    r.checkFailure = "no memory for the converted program";
    return;
  }
  LabelTable labels(heap);
  Assembler assembler(db_, table, labels);
  NullCompileUi ui;
  const CompileResult c = assembler.compile(ui);
  if (c.outcome == CompileResult::Outcome::error) {
    r.checkFailure = "line " + std::to_string(c.line) +
                     " of the converted program: " + std::string(asmErrorMessage(c.code));
    return;
  }
  for (int n = 1; n <= table.lineCount(); ++n) {
    const ConvertedLine& l = r.lines[static_cast<std::size_t>(n - 1)];
    // Lines without bytes of their own have no code to compare: comments, equates, ORG and DEFM.
    // An error of the assembler in any of them has been caught above.
    if (l.code.empty()) continue;
    if (table.line(n).code() != l.code) {
      r.checkFailure = "line " + std::to_string(n) + " of the converted program assembles to " +
                       table.line(n).code() + ", not " + l.code;
      return;
    }
  }
}

}  // namespace

int ImportResult::count(ImportMessage::Kind kind) const {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                        [kind](const ImportMessage& m) { return m.kind == kind; }));
}

bool ImportResult::fits() const {
  // Both limits count: a program with few lines may still hold too many labels.
  return lineCount <= LineTable::kLineLimit && labels <= LabelTable::kCapacity;
}

std::optional<std::string> readFromDisk(const fs::path& path) {
  std::error_code ec;
  // The error code form is used so that a path that cannot be examined gives no value and throws
  // nothing. Directories are refused here too, as opening one may succeed on some systems.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file gives an empty text and not a failure: copying nothing marks the string stream,
  // while the test below asks the input stream.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

ImportResult importSource(const InstructionDatabase& db, const fs::path& main,
                          const ReadFile& read) {
  // The object lives for this one call, so the references it keeps to the arguments stay valid.
  return Importer(db, read).run(main);
}

std::string messageText(const ImportMessage& m) {
  return m.file + ":" + std::to_string(m.line) + ": " + m.text;
}

std::string summaryText(const ImportResult& r) {
  auto n = [](int count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  return n(r.linesRead, "line read", "lines read") + ", " +
         n(r.lineCount, "line written", "lines written") + ", " +
         n(r.count(ImportMessage::Kind::renamed), "label renamed", "labels renamed") + ", " +
         n(r.count(ImportMessage::Kind::notConverted), "line not converted",
           "lines not converted") +
         ", " + n(r.count(ImportMessage::Kind::warning), "warning", "warnings");
}

std::string limitsText(const ImportResult& r) {
  std::string text = "the converted program has " + std::to_string(r.lineCount) + " lines and " +
                     std::to_string(r.labels) + " labels; KAVRI holds " +
                     std::to_string(LineTable::kLineLimit) + " lines and " +
                     std::to_string(LabelTable::kCapacity) + " labels. ";
  text += std::to_string(r.commentLines) + " of the lines are comment lines: drop comment " +
          "lines from the source, or split it into sources of their own, each assembled on its " +
          "own, and join their object files with EXTOGG";
  return text;
}

bool fillLineTable(const ImportResult& r, LineTable& lines) {
  lines.clearSource();
  // Cut at the table's limit without a word; callers ask fits() first when the whole program is
  // needed.
  const int n = static_cast<int>(std::min<std::size_t>(r.lines.size(), LineTable::kLineLimit));
  for (int i = 1; i <= n; ++i) {
    if (i > 1 && !lines.allocateLine(i)) return false;
    const ConvertedLine& c = r.lines[static_cast<std::size_t>(i - 1)];
    SourceLine& l = lines.line(i);
    l.setLabel(c.label);
    l.setInstruction(c.instruction);
    if (c.hasExtension && !lines.setExtension(i, c.extension)) return false;
    lines.setLineCount(i);
  }
  // The table has been given text only, no code, so the program must be compiled before its bytes
  // can be used.
  lines.setNeedsCompile(true);
  return true;
}

}  // namespace kavri::importer
