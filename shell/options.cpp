#include "shell/options.h"

namespace kavri {

CommandLine parseCommandLine(std::span<const std::string> args) {
  CommandLine cl;
  if (!args.empty()) {
    const std::string& first = args[0];
    auto sub = [&](CommandLine::Action a) {
      cl.action = a;
      cl.rest = args.subspan(1);
      return cl;
    };
    if (first == "asm") return sub(CommandLine::Action::kAsm);
    if (first == "disasm") return sub(CommandLine::Action::kDisasm);
    if (first == "board") return sub(CommandLine::Action::kBoard);
    if (first == "import") return sub(CommandLine::Action::kImport);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      cl.action = CommandLine::Action::kHelp;
      return cl;
    }
    if (a == "--version") {
      cl.action = CommandLine::Action::kVersion;
      return cl;
    }
    if (a == "--ignore-dsr") {
      cl.ignoreDsr = true;
      continue;
    }
    if (a.size() == 6 && a.rfind("--com", 0) == 0 && a[5] >= '1' && a[5] <= '4') {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        cl.action = CommandLine::Action::kError;
        cl.error = a;
        cl.error += " needs a device, for example ";
        cl.error += a;
        cl.error += " /dev/ttyUSB0";
        return cl;
      }
      cl.comDevice[static_cast<std::size_t>(a[5] - '1')] = args[++i];
      continue;
    }
    cl.action = CommandLine::Action::kError;
    cl.error = "unknown argument '" + a + "'";
    return cl;
  }
  return cl;
}

void printUsage(std::ostream& out) {
  out << "Usage: kavri [--com1 DEVICE] ... [--com4 DEVICE] [--ignore-dsr]\n"
         "       kavri asm FILE.MSA [--labels]\n"
         "       kavri disasm FILE.BIN START LENGTH\n"
         "       kavri board [--clock MHZ] [--trace]\n"
         "       kavri import FILE.asm [-o FILE.MSA]\n"
         "       kavri --help | --version\n"
         "\n"
         "Without arguments KAVRI starts the development environment in the terminal (at least\n"
         "80 x 25). Every serial port number (COM1 to COM4 in the configuration) reaches the\n"
         "built-in simulated Z80 board unless a real device is put behind it:\n"
         "  --comN DEVICE   use the serial device DEVICE (e.g. /dev/ttyUSB0) for port N (1-4)\n"
         "  --ignore-dsr    count the DSR line of real devices as present (three-wire cables)\n"
         "\n"
         "Command-line tools:\n"
         "  asm      assemble FILE.MSA into FILE.A01 and FILE.LST beside it (--labels: FILE.LBL);\n"
         "           errors are printed as FILE.MSA:LINE: MESSAGE and end with exit code 1\n"
         "  disasm   disassemble LENGTH bytes (hex) of FILE.BIN from offset START (hex) as source\n"
         "  board    run the simulated board on its own, its two serial channels on\n"
         "           pseudo-terminals (printed at start); SIGINT or SIGTERM end it\n"
         "  import   convert a source written for another Z80 assembler into FILE.MSA\n";
}

}  // namespace kavri
