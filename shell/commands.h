#pragma once
#include <span>
#include <string_view>

#include "platform/keys.h"
#include "ui/command.h"
#include "ui/menus.h"

namespace kavri {

// The menu bar's titles, left to right.
enum class MenuTitle : int {
  kAbout,
  kFile,
  kRun,
  kCompile,
  kOptions,
  kWatch,
  kReset,
  kConvers,
  kNone
};

// One row of the command table. The menus, the status lines, the commands disabled until
// Initialize and the tests all read this table; the command numbers themselves are the Command
// enum's, and each command's handler is registered with the dispatcher by the owner that carries
// it out.
struct CommandInfo {
  Command command;
  MenuTitle title;             // the title whose pull-down holds the item; kNone: no menu item
  std::string_view itemText;   // hot letter between "~" marks; empty for a title's only item
  std::string_view keyText;    // hot-key label shown beside the item
  KeyCode key;                 // the item's hot key, or the key of its status-line entries; 0: none
  bool needsTarget;            // disabled until Initialize
  std::string_view helpTopic;  // header of its page in the help file; empty: none of its own
  bool editorFollows = false;  // the editor's frame stays double while it runs (Step)
};

// The rows: menu items in menu order (titles left to right, items top to bottom), then the
// commands of the status lines and of the windows' own loops, then the error box's three.
std::span<const CommandInfo> commandTable();
// The row of `c`; every Command has one.
const CommandInfo& commandInfo(Command c);
// The title's text with its hot letter marked.
std::string_view menuTitleText(MenuTitle t);
inline constexpr int kMenuTitles = static_cast<int>(MenuTitle::kNone);

// A status-line entry that runs `command` on the key of the command's row.
StatusKey statusKey(Menus& menus, std::string_view text, Command command);
// An entry that only names a key the window's own loop reads (no command).
StatusKey statusHint(Menus& menus, std::string_view text, KeyCode key);
// The status line of the forms (F1 Help, Esc Exit, the arrows, Enter).
StatusLine formStatusLine(Menus& menus);

}  // namespace kavri
