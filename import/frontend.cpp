#include "import/frontend.h"

#include <optional>

#include "asm/database.h"
#include "base/file_name.h"
#include "import/importer.h"
#include "platform/datafiles.h"
#include "platform/heap.h"
#include "source/line_table.h"
#include "source/source_file.h"

namespace kavri {

int runImportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> input, output;
  bool bad = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && !output) {
      output = args[++i];
    } else if (!input && !args[i].empty() && args[i][0] != '-') {
      input = args[i];
    } else {
      bad = true;
    }
  }
  if (bad || !input) {
    err << "usage: kavri import FILE.asm [-o FILE.MSA]\n";
    return 2;
  }
  const std::string target = output ? *output : nameWithExtension(*input, "MSA");

  InstructionDatabase db;
  if (!InstructionDatabase::usable(
          db.loadFile(DataFiles::standard().find(InstructionDatabase::kFileName)))) {
    err << "kavri import: " << InstructionDatabase::kNotFoundMessage << "\n";
    return 2;
  }
  const importer::ImportResult r = importer::importSource(db, *input);
  if (!r.read) {
    err << "kavri import: " << r.readError << "\n";
    return 2;
  }
  for (const importer::ImportMessage& m : r.messages) err << importer::messageText(m) << "\n";
  if (!r.fits()) {
    err << *input << ": " << importer::limitsText(r) << "; nothing written\n";
    return 2;
  }
  Heap heap;
  LineTable lines(heap,
                  [&err](std::string_view message) { err << "kavri import:" << message << "\n"; });
  if (!importer::fillLineTable(r, lines) ||
      !writeFileReplacing(target, sourceFileText(lines, 1, lines.lineCount()))) {
    err << "kavri import: " << target << ": " << kDosError << "\n";
    return 2;
  }
  if (!r.checkFailure.empty())
    err << "kavri import: " << target << ": the converted program does not give the original's "
        << "bytes (" << r.checkFailure << ")\n";
  out << *input << ": " << importer::summaryText(r) << "; written to " << target << "\n";
  const bool whole =
      r.count(importer::ImportMessage::Kind::notConverted) == 0 && r.checkFailure.empty();
  return whole ? 0 : 1;
}

}  // namespace kavri
