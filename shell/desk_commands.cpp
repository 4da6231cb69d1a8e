/*
 * Shows the About box and the number converter as two modal commands run by the dispatcher. The
 * About box reads its keys through aboutStatus_, so buildStatusLines must run before it: the box
 * closes only when that line yields kExit.
 */
#include "shell/desk_commands.h"

#include "shell/commands.h"

namespace kavri {

namespace {
constexpr WindowRect kAboutBox{20, 5, 60, 13};
// The About box's lines: column and row inside the box.
struct BoxText {
  int column, row;
  const char* text;
};
// The box is 39 columns wide inside (60 - 20 - 1), so the 9 characters of the name from column 16
// leave 15 free on either side.
constexpr BoxText kAboutLines[] = {{16, 2, "K A V R I"},
                                   {15, 3, "version " KAVRI_VERSION},
                                   {3, 5, "Z80 development and debugging"},
                                   {3, 6, "environment for target boards"}};
}  // namespace

void DeskCommands::registerCommands(Dispatcher& d) {
  d.on(Command::kAbout, [this] { aboutBox(); });
  d.on(Command::kConvers, [this] { convers(); });
}

void DeskCommands::buildStatusLines() {
  aboutStatus_ = {statusKey(tk_.menus, "~F1~ Help", Command::kHelp),
                  statusKey(tk_.menus, "~Esc~ Exit", Command::kExit)};
}

void DeskCommands::aboutBox() {
  const Colours& c = tk_.screen.colours();
  tk_.openBox(kAboutBox, " About ", c.dialogBody, c.dialogAccent);
  for (const BoxText& line : kAboutLines)
    tk_.screen.writeText(line.column, line.row, line.text, c.dialogAccent);
  Command command;
  // Help does not end the loop: after it the status line is drawn again and the next key awaited.
  do {
    tk_.menus.drawStatusLine(&aboutStatus_);
    tk_.keyboard.waitForKey();
    command = tk_.menus.statusKeyCommand(aboutStatus_);
    if (command == Command::kHelp) tk_.help.showHelp(commandInfo(Command::kAbout).helpTopic);
  } while (command != Command::kExit);
  tk_.screen.closeWindow();
  tk_.menus.clearSelection();
  tk_.keyboard.clearKey();
}

void DeskCommands::convers() {
  tk_.menus.setHelpContext(commandInfo(Command::kConvers).helpTopic);
  std::uint16_t value = 0;
  tk_.converter.run(value, 4);
}

}  // namespace kavri
