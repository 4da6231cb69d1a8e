#pragma once
#include <cstdint>

namespace kavri {

// Every command of the program by name. The numbers are fixed: the help file and the status lines
// know them. What each command is (its menu item, hot key, whether it
// needs the target, its help topic) is the shell's command table; the toolkit only carries the
// selected command and answers with its error box's own three.
enum class Command : std::uint8_t {
  kNone = 0,
  kLoadMnem = 1,
  kSaveMnem = 2,
  kLoadIntel = 3,
  kSaveIntel = 4,
  kSaveLabel = 5,
  kStep = 7,
  kGoSlow = 8,
  kGoFast = 9,
  kRealTime = 10,
  kCompile = 11,
  kDecompileExecute = 12,
  kRunModes = 13,
  kEdMemory = 14,
  kEdPort = 15,
  kEdRegisters = 16,
  kHelp = 17,
  kWindowConvers = 19,
  kWindowEdit = 20,
  kVisStack = 21,
  kQuit = 22,
  kReset = 23,
  kClearRegisters = 24,
  kEditBreakpoints = 25,
  kToggleBreakpoint = 26,
  kProgReset = 27,
  kSaveList = 28,
  kConfig = 29,
  kSaveConfig = 30,
  kLoadConfig = 31,
  kConvers = 32,
  kAbout = 33,
  kInitialize = 34,
  kVisMemory = 35,
  kVisPort = 36,
  kCapture = 37,
  kTransferObject = 39,
  kZoom = 40,
  kMenu = 41,
  kDecompileMemory = 42,
  kDecompileDisk = 43,
  kStepOver = 44,
  kStepOut = 45,
  kRunToCursor = 46,
  kZeroTStates = 47,
  kImportAsm = 48,
  kLoadSymbols = 49,
  kWatchpoints = 50,
  kStepBack = 51,
  kRaiseNmi = 52,
  kConsole = 53,
  kCompareBoard = 54,
  // The error box's status keys, read by the loops that show them.
  kRetry = 100,
  kExit = 101,
  kBoxHelp = 102,
};

}  // namespace kavri
