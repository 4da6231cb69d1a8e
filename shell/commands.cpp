/*
 * Holds one constant table that ties each command to its menu title, item text, hot key, target
 * requirement and help topic, and builds status-line entries from it. Other units look a row up by
 * command, as the breakpoint commands do for the help topic of their boxes. A status key takes its
 * key code from the same row, so the menu and the status line cannot disagree about it. The data
 * is constant and there is no other state, so the functions over the table can be called in any
 * order.
 */
#include "shell/commands.h"

#include <array>
#include <stdexcept>

namespace kavri {

namespace {
using C = Command;
using T = MenuTitle;
// These two names stand for true in the rows below, where a bare true would not say which field it
// sets.
constexpr bool kTarget = true;
// Last field of a row. Only Step, Step Over, Step Back and NMI give it; the other rows leave it
// out and take the field's default.
constexpr bool kEditorFollows = true;

// Indexed by the numeric value of MenuTitle, so the order here must follow the enum. The tildes
// enclose one character of each title. In item texts they count towards the length: "Toggle
// Brk-Pt" is 13 characters, and its two tildes make up the 15 an item holds.
constexpr std::array<std::string_view, kMenuTitles> kTitles = {
    "~\xF0~", "~F~ile", "~R~un", "~C~ompile", "~O~ptions", "~W~atch", "Re~s~et", "Co~n~vers"};

// Rows: command, title, item text, hot-key label, key code, needs the target, help topic.
constexpr CommandInfo kTable[] = {
    {C::kAbout, T::kAbout, "", "", 0, false, "\xF0"},
    {C::kLoadMnem, T::kFile, "~L~oad-Mnem", "F3", key::kF3, false, "Load-Mnem"},
    {C::kSaveMnem, T::kFile, "~S~ave-Mnem", "F2", key::kF2, false, "Save-Mnem"},
    {C::kLoadIntel, T::kFile, "Load-~I~ntel", "", 0, false, "Load-Intel"},
    {C::kSaveIntel, T::kFile, "Save-I~n~tel", "", 0, false, "Save-Intel"},
    {C::kSaveLabel, T::kFile, "Save-L~a~bel", "", 0, false, "Save-Label"},
    {C::kSaveList, T::kFile, "Sa~v~e-List", "", 0, false, "Save-List"},
    {C::kQuit, T::kFile, "~Q~uit", "Alt-X", key::kAltX, false, "Quit"},
    {C::kImportAsm, T::kFile, "I~m~port-Asm", "", 0, false, "Import-Asm"},
    {C::kLoadSymbols, T::kFile, "Load S~y~mbols", "", 0, false, "Load Symbols"},
    {C::kProgReset, T::kRun, "~P~rog Reset", "Ctrl-F2", key::kCtrlF2, kTarget, "Prog Reset"},
    {C::kStep, T::kRun, "~S~tep", "F7", key::kF7, kTarget, "Step", kEditorFollows},
    {C::kGoSlow, T::kRun, "~G~o slow", "F8", key::kF8, kTarget, "Go slow"},
    {C::kGoFast, T::kRun, "Go ~F~ast", "Ctrl-F7", key::kCtrlF7, kTarget, "Go Fast"},
    {C::kRealTime, T::kRun, "Real ~t~ime", "Ctrl-F9", key::kCtrlF9, kTarget, "Real time"},
    // The item text holds 15 characters, so "~T~oggle Brk-Ptr" shows as "Toggle Brk-Pt"; its
    // page keeps the whole name, as do the two Decompile items'.
    {C::kToggleBreakpoint, T::kRun, "~T~oggle Brk-Ptr", "Ctrl-F8", key::kCtrlF8, false,
     "Toggle Brk-Ptr"},
    {C::kEditBreakpoints, T::kRun, "~E~dit Brk-Ptr", "", 0, false, "Edit Brk-Ptr"},
    {C::kStepOver, T::kRun, "Step ~O~ver", "Alt-F7", key::kAltF7, kTarget, "Step Over",
     kEditorFollows},
    {C::kStepOut, T::kRun, "Step O~u~t", "Alt-F8", key::kAltF8, kTarget, "Step Out"},
    {C::kRunToCursor, T::kRun, "~R~un to Cursor", "Ctrl-F4", key::kCtrlF4, kTarget,
     "Run to Cursor"},
    {C::kZeroTStates, T::kRun, "~Z~ero T-states", "Ctrl-F3", key::kCtrlF3, kTarget,
     "Zero T-states"},
    {C::kStepBack, T::kRun, "Step ~B~ack", "", 0, kTarget, "Step Back", kEditorFollows},
    {C::kRaiseNmi, T::kRun, "~N~MI", "", 0, kTarget, "NMI", kEditorFollows},
    {C::kCompile, T::kCompile, "~C~ompile", "F9", key::kF9, false, "Compile"},
    {C::kDecompileMemory, T::kCompile, "~D~ecompile Mem.", "", 0, kTarget, "Decompile Mem."},
    {C::kDecompileDisk, T::kCompile, "~D~ecompile Disk", "", 0, kTarget, "Decompile Disk"},
    {C::kTransferObject, T::kCompile, "~T~rasf Ogg", "", 0, kTarget, "Trasf Ogg"},
    {C::kRunModes, T::kOptions, "~R~un modes", "", 0, false, "Run modes"},
    {C::kConfig, T::kOptions, "~C~onfig.", "", 0, false, "Config."},
    {C::kSaveConfig, T::kOptions, "~S~ave Cfg.", "", 0, false, "Save Cfg."},
    {C::kLoadConfig, T::kOptions, "~L~oad Cfg.", "", 0, false, "Load Cfg."},
    {C::kInitialize, T::kOptions, "~I~nitialize", "", 0, false, "Initialize"},
    {C::kCompareBoard, T::kOptions, "Compare ~B~oard", "", 0, kTarget, "Compare Board"},
    {C::kEdMemory, T::kWatch, "Ed ~M~emory", "F4", key::kF4, kTarget, "Ed Memory"},
    {C::kEdPort, T::kWatch, "Ed ~P~ort", "F5", key::kF5, kTarget, "Ed Port"},
    {C::kEdRegisters, T::kWatch, "Ed ~R~egisters", "F6", key::kF6, kTarget, "Ed Registers"},
    {C::kVisStack, T::kWatch, "Vis ~S~tack", "Ctrl-F6", key::kCtrlF6, kTarget, "Vis Stack"},
    {C::kVisMemory, T::kWatch, "Vis ~M~emory", "Alt-F4", key::kAltF4, kTarget, "Vis Memory"},
    {C::kVisPort, T::kWatch, "Vis ~P~ort", "Alt-F5", key::kAltF5, kTarget, "Vis Port"},
    {C::kWatchpoints, T::kWatch, "~W~atchpoints", "", 0, kTarget, "Watchpoints"},
    {C::kConsole, T::kWatch, "~C~onsole", "", 0, kTarget, "Console"},
    {C::kReset, T::kReset, "", "", 0, false, "Reset"},
    {C::kConvers, T::kConvers, "", "", 0, false, "Convers"},
    // Status-line commands and those the windows handle in their own loops.
    {C::kDecompileExecute, T::kNone, "", "", key::kF9, false, "Decompile Mem."},
    {C::kHelp, T::kNone, "", "", key::kF1, false, "\xF0"},
    {C::kWindowConvers, T::kNone, "", "", key::kAltN, kTarget, "Convers"},
    {C::kWindowEdit, T::kNone, "", "", key::kEnter, kTarget, "Ed Memory"},
    {C::kClearRegisters, T::kNone, "", "", key::kAltF6, kTarget, "Ed Registers"},
    {C::kCapture, T::kNone, "", "", key::kEnter, false, "Real time"},
    {C::kZoom, T::kNone, "", "", key::kCtrlF5, false, "Edit"},
    {C::kMenu, T::kNone, "", "", key::kF10, false, "Edit"},
    // The error box's keys; F1 in the box shows the message's own page.
    {C::kRetry, T::kNone, "", "", key::kEnter, false, ""},
    {C::kExit, T::kNone, "", "", key::kEsc, false, ""},
    {C::kBoxHelp, T::kNone, "", "", key::kF1, false, ""},
};
}  // namespace

// The span views static storage, so callers may keep it. Its length comes from the array, so a new
// row needs no count changed.
std::span<const CommandInfo> commandTable() {
  return kTable;
}

const CommandInfo& commandInfo(Command c) {
  for (const CommandInfo& row : kTable) {
    // The first match wins, so a second row for the same command would never be found here.
    if (row.command == c) return row;
  }
  // Command::kNone has no row and ends here too, so a caller must not pass on the command of a
  // hint unchecked.
  throw std::logic_error("command without a row in the command table");
}

std::string_view menuTitleText(MenuTitle t) {
  // at() checks the index: a value beyond the titles throws std::out_of_range instead of reading
  // past the array.
  return kTitles.at(static_cast<std::size_t>(t));
}

// Only the key code comes from the table; the label is the caller's and must name the same key. A
// command without a hot key, such as kStepBack, would give key code 0.
StatusKey statusKey(Menus& menus, std::string_view text, Command command) {
  return menus.newStatusKey(text, commandInfo(command).key, command);
}

// With kNone the entry carries no command, so the window that shows it has to act on the key in
// its own loop, as the Break-Points window does for Del and F2.
StatusKey statusHint(Menus& menus, std::string_view text, KeyCode key) {
  return menus.newStatusKey(text, key, Command::kNone);
}

// Returned by value, so a window can append its own hints to its copy. F1 is the one entry with a
// command: a form's loop asks the status line for kHelp and reads Esc, the arrows and Enter from
// the keyboard itself.
StatusLine formStatusLine(Menus& menus) {
  return {statusKey(menus, "~F1~ Help", C::kHelp), statusHint(menus, "~Esc~ Exit", key::kEsc),
          statusHint(menus, "~\x18~ Scroll Up", key::kUp),
          statusHint(menus, "~\x19~ Scroll Down", key::kDown),
          statusHint(menus, "~\x11\xC4\xD9~ Edit", key::kEnter)};
}

}  // namespace kavri
