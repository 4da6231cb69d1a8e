/*
 * Runs the import command from its argument list to its exit code. The arguments are settled
 * first, then the source and the instruction database are checked, and the whole conversion
 * happens in memory. The target is replaced only after the result is known to fit and has gone
 * through a line table, so a failure before that leaves an existing target as it was. Reasons and
 * messages go to err, the closing summary goes to out.
 */
#include "import/frontend.h"

#include "asm/database.h"
#include "base/file_check.h"
#include "base/file_name.h"
#include "import/importer.h"
#include "platform/datafiles.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri {

namespace {

enum ImportOption { kOutput = 1 };

constexpr OptionSpec kImportOptions[] = {
    {kOutput, "output", 'o', OptionSpec::Value::required, "FILE",
     "the source file written (default: SOURCE.MSA)"},
    kHelpSpec,
    kVersionSpec,
};

constexpr CommandHelp kImportHelp{
    "kavri import", "kavri import [OPTION]... FILE.asm",
    "Converts FILE.asm, a source written for one of the common Zilog-syntax assemblers (pasmo,\n"
    "z80asm and the like), into KAVRI's source file: one line per instruction, values in the\n"
    "spellings KAVRI reads, labels of at most 8 characters, INCLUDE, IF and MACRO worked out.\n"
    "SOURCE stands for the path up to the first \".\" of its file name. What was renamed and\n"
    "what could not be converted is printed as FILE:LINE: TEXT, then a summary.\n"
    "\n"
    "Exit status: 0 written, every line converted; 1 written, some lines not converted;\n"
    "2 nothing written (arguments, files, a program over 3000 lines or 400 labels, the\n"
    "instruction database).\n",
    kImportOptions};

}  // namespace

const CommandHelp& importCommandHelp() {
  return kImportHelp;
}

int runImportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const ParsedArgs parsed = parseOptions(args, kImportOptions);
  if (auto end = standardOutcome(parsed, kImportHelp, out, err)) return *end;
  if (parsed.operands.empty()) return usageError(kImportHelp, "no source file named", err);
  if (parsed.operands.size() > 1)
    return usageError(kImportHelp,
                      "one source file at a time ('" + parsed.operands[1] + "' is a second)", err);
  const std::string& input = parsed.operands[0];
  const std::string target = parsed.last(kOutput).value_or(nameWithExtension(input, "MSA"));
  if (target.empty()) return usageError(kImportHelp, "option '-o' needs a file name", err);

  if (const Opened<void> readable = readableFile(input); !readable) {
    err << "kavri import: " << readable.reason() << "\n";
    return 2;
  }
  // The importer asks the database which words are mnemonics and how instructions encode, so an
  // unusable one ends the command before the conversion starts.
  InstructionDatabase db;
  if (!InstructionDatabase::usable(
          db.loadFile(DataFiles::standard().find(InstructionDatabase::kFileName)))) {
    err << "kavri import: " << InstructionDatabase::kNotFoundMessage << "\n";
    return 2;
  }
  const importer::ImportResult r = importer::importSource(db, input);
  if (!r.read) {
    err << "kavri import: " << r.readError << "\n";
    return 2;
  }
  // Printed before the limits are tested, so that the messages are seen even when nothing is
  // written.
  for (const importer::ImportMessage& m : r.messages) err << importer::messageText(m) << "\n";
  if (!r.fits()) {
    err << input << ": " << importer::limitsText(r) << "; nothing written\n";
    return 2;
  }
  // Declared before the line table built on it, so that it is destroyed after it.
  Heap heap;
  LineTable lines(heap,
                  [&err](std::string_view message) { err << "kavri import:" << message << "\n"; });
  if (!importer::fillLineTable(r, lines)) return 2;  // the line table has said why
  if (const Opened<void> written = replaceFile(target, sourceFileText(lines, 1, lines.lineCount()));
      !written) {
    err << "kavri import: " << written.reason() << "\n";
    return 2;
  }
  // The target is already written here. A failed comparison does not take it back: it is told on
  // err and turns the exit code to 1.
  if (!r.checkFailure.empty())
    err << "kavri import: " << target << ": the converted program does not give the original's "
        << "bytes (" << r.checkFailure << ")\n";
  out << input << ": " << importer::summaryText(r) << "; written to " << target << "\n";
  // Renames and warnings leave the exit code at 0; a line not converted or a failed comparison
  // makes it 1.
  const bool whole =
      r.count(importer::ImportMessage::Kind::notConverted) == 0 && r.checkFailure.empty();
  return whole ? 0 : 1;
}

}  // namespace kavri
