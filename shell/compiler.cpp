#include "shell/compiler.h"

namespace kavri {

void Compiler::registerCommands(Dispatcher& d) {
  d.on(Command::kCompile, [this] { compile(); });
}

void Compiler::compile() {
  program_.assembler.compile(ui_, hooks_);
}

bool Compiler::compiledWithCode(std::string_view emptyFirstLine) {
  LineTable& lines = program_.lines;
  if (lines.needsCompile()) compile();
  if (lines.needsCompile()) return false;
  if (!lines.line(1).instruction().empty()) return true;
  if (!emptyFirstLine.empty()) tk_.menus.errorBox(false, emptyFirstLine);
  return false;
}

}  // namespace kavri
