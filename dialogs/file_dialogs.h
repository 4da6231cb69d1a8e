#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "dialogs/file_names.h"
#include "platform/heap.h"
#include "ui/keyboard.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// The load and save dialogs (" Load ", " Save "), the file chooser, the overwrite question and
// the " Dos Error " box of a failed search. A name is typed on one line of 40 columns that
// scrolls sideways, so the whole name (79 characters) can be typed and seen in turn.
class FileDialogs {
 public:
  enum class Load { kExisting, kNoSuchFile, kCancelled };
  enum class Lookup { kChosen, kNoMatch, kAbandoned };

  static constexpr int kNameColumn = 11;
  static constexpr int kNameWidth = 40;

  FileDialogs(Screen& screen, Keyboard& keyboard, Menus& menus, Heap& heap, FileContext context)
      : screen_(screen),
        keyboard_(keyboard),
        menus_(menus),
        heap_(heap),
        context_(std::move(context)) {}

  // kExisting: `name` holds the file's full path; kNoSuchFile: the name as typed with the
  // extension added; kCancelled: `name` may hold an edited name (the caller puts its own back).
  Load load(std::string& name, std::string_view extension);
  // True when `name` (maybe changed) is to be written; false (name as offered) on Esc. An
  // existing file is replaced only after a Y to the overwrite question, except the offered name
  // taken as it is when `ownFile` says it is the caller's own file.
  bool save(std::string& name, std::string_view extension, bool ownFile = false);
  // Looks the name (or pattern) up: one file makes `name` its full path; several open the
  // chooser. kAbandoned after Esc in the " Dos Error " box or when the list found no memory.
  Lookup lookup(std::string& name);
  // The chooser over the names a search found; true with `name` the chosen file's full path.
  bool choose(std::string& name, const FileSearch& found);

  // The file to open or write for a name these dialogs gave.
  std::filesystem::path path(std::string_view name) const { return filePath(name, context_); }
  const FileContext& context() const { return context_; }
  // A file name as the screen shows it (shownName in the character set of the names).
  std::string shown(std::string_view name) const { return shownName(name, context_.utf8Names); }

 private:
  static constexpr std::size_t kListEntrySize = 13;  // heap charge of one chooser name

  void openNameWindow(std::string_view title);
  void writePrompt();
  // The name line: the toolkit's input line rules (the offered text replaced by the first
  // character typed, kept on Enter, given back on Esc), over 40 columns that scroll.
  std::string editName(std::string_view offered, bool& changed);
  // One edit of the name line; false (the window closed) on Esc, else the name with the default
  // extension where its file name has none.
  bool askName(std::string& name, std::string_view extension, bool& changed);
  // The small box of the overwrite question and the Dos Error prompt, with its one line.
  void openQuestionBox(std::string_view title, std::uint8_t frameAttr, std::string_view text,
                       const WindowRect& frame);
  bool overwriteQuestion();
  // The " Dos Error " box; true to search again.
  bool dosErrorRetry(std::string_view problem);
  // Writes `note` centred on the bottom edge of the current window's frame.
  void frameNote(std::string_view note);

  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  Heap& heap_;
  FileContext context_;
};

}  // namespace kavri
