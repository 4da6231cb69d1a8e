#pragma once
#include <ostream>
#include <span>
#include <string>

#include "base/option_parser.h"

namespace kavri {

// `kavri asm [OPTION]... FILE.MSA`: args holds what follows "asm". Returns the exit code:
// 0 assembled (warnings may have been printed), 1 the source has errors (nothing written),
// 2 the command could not do its work (arguments, files, the instruction database).
// What becomes of a command's tables (the lines, the labels, the database) when it ends:
// released, or left to the end of the process, which follows at once and frees them all in one
// go (the outputs are written, closed and checked before).
enum class AtEnd { release, leaveToProcessEnd };
int runAsmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                  AtEnd atEnd = AtEnd::release);
// `kavri disasm [OPTION]... FILE.BIN START LENGTH`: args holds what follows "disasm".
int runDisasmCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                     AtEnd atEnd = AtEnd::release);
// The same for the program's own command line, whose process ends when they return.
int runAsmCommandOfProcess(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int runDisasmCommandOfProcess(std::span<const std::string> args, std::ostream& out,
                              std::ostream& err);

// Their usage and options.
const CommandHelp& asmCommandHelp();
const CommandHelp& disasmCommandHelp();

// The errors `kavri asm` reports unless --max-errors says otherwise.
inline constexpr int kDefaultMaxErrors = 20;

}  // namespace kavri
