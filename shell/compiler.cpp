#include "shell/compiler.h"

namespace kavri {

void Compiler::registerCommands(Dispatcher& d) {
  d.on(Command::kCompile, [this] { compile(); });
}

// The key that stopped Compile is given back, so it acts as if typed after it.
void Compiler::compile() {
  const CompileResult r = program_.assembler.compile(ui_, hooks_);
  if (r.outcome == CompileResult::Outcome::interrupted) tk_.keyboard.unreadKey();
}

bool Compiler::compiledWithCode(std::string_view emptyFirstLine) {
  LineTable& lines = program_.lines;
  if (lines.needsCompile()) program_.assembler.compile(commandUi_, hooks_);
  if (lines.needsCompile()) return false;
  if (!lines.line(1).instruction().empty()) return true;
  if (!emptyFirstLine.empty()) tk_.menus.errorBox(false, emptyFirstLine);
  return false;
}

}  // namespace kavri
