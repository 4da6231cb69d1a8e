#include "dialogs/file_dialogs.h"

#include <algorithm>
#include <vector>

#include "base/numfmt.h"

namespace kavri {

namespace {

// The dialogs' frames.
constexpr WindowRect kNameFrame{10, 10, 70, 12};
constexpr WindowRect kQuestionFrame{30, 10, 60, 12};
constexpr WindowRect kChooserFrame{10, 5, 65, 15};
constexpr std::string_view kPrompt = "File name:";

constexpr int kChooserColumns = 4;
constexpr int kChooserRows = 9;
constexpr int kPage = kChooserColumns * kChooserRows;
constexpr int kEntryWidth = 13;

// Marks beside the name line: text hidden to the left, text hidden to the right.
constexpr int kMarkColumn = FileDialogs::kNameColumn + FileDialogs::kNameWidth + 1;
constexpr char kHiddenLeft = '\x11';
constexpr char kHiddenRight = '\x10';

constexpr std::string_view kAsciiNamesOnly =
    "A file name takes ASCII characters only: the letter typed is not in the name";
constexpr std::string_view kNameFull =
    "A file name takes 79 characters at most: the letter typed is not in the name";

bool acceptedCharacter(std::uint8_t c) {
  return c >= 32 && c <= 126;
}

void toUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The text shown in a frame of `width` inner columns: a long one keeps its end behind "...".
std::string fitted(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

}  // namespace

void FileDialogs::openNameWindow(std::string_view title) {
  const Colours& c = screen_.colours();
  const WindowRect& f = kNameFrame;
  screen_.openWindow(f.left, f.top, f.right, f.bottom, title, c.dialogTitle, c.dialogTitle);
  writePrompt();
}

void FileDialogs::writePrompt() {
  screen_.console().setTextAttr(screen_.colours().dialogBody);
  screen_.console().clearWindow();
  screen_.writeText(1, 1, kPrompt, screen_.colours().dialogBody);
}

std::string FileDialogs::editName(std::string_view offered, bool& changed) {
  Console& con = screen_.console();
  const Colours& colours = screen_.colours();
  const int x = kNameColumn, width = kNameWidth;
  const int limit = static_cast<int>(kFileNameMax);
  std::string s(offered);
  changed = false;
  int p = 1;  // the cursor, 1-based in the characters of s
  int o = 0;  // characters scrolled off to the left
  // Where each character of s starts, and s's end: a name found on the disk keeps its bytes, and
  // a UTF-8 letter in it is one column, as the chooser shows it. Typed letters are ASCII.
  std::vector<std::size_t> starts;
  auto split = [&] {
    starts.clear();
    for (std::size_t i = 0; i < s.size(); i += shownLength(s, i, context_.utf8Names))
      starts.push_back(i);
    starts.push_back(s.size());
  };
  auto at = [&](int character) { return starts[static_cast<std::size_t>(character - 1)]; };
  split();
  std::uint8_t attr = colours.inputInitial;
  auto draw = [&] {
    const int n = static_cast<int>(starts.size()) - 1;
    if (p - 1 - o >= width) o = p - width;
    if (p - 1 < o) o = p - 1;
    const int shownEnd = std::min(n, o + width);
    const std::string view =
        o < n ? shown(std::string_view(s).substr(at(o + 1), at(shownEnd + 1) - at(o + 1))) : "";
    screen_.writeText(x, 1, padRight(view, width), attr);
    std::string marks = "  ";
    if (o > 0) marks[0] = kHiddenLeft;
    if (n - o > width) marks[1] = kHiddenRight;
    screen_.writeText(kMarkColumn, 1, marks, colours.dialogBody);
    con.gotoXY(x + p - 1 - o, 1);
  };

  screen_.showCursor(true);
  const bool savedInsert = screen_.insertMode();
  screen_.setInsertMode(true);
  screen_.updateCursor();
  draw();
  keyboard_.waitForKey();
  auto finish = [&] {
    screen_.setInsertMode(savedInsert);
    screen_.showCursor(false);
    screen_.updateCursor();
  };
  if (keyboard_.lastKey() == key::kEnter) {
    finish();
    return std::string(offered);
  }
  // The cursor keys and Esc keep the offered text; any other first key replaces it.
  const KeyCode first = keyboard_.lastKey();
  if (first != key::kEsc && !(first >= key::kHome && first <= key::kDown)) s.clear();
  split();
  attr = colours.inputEdit;
  draw();

  for (;;) {
    const KeyCode k = keyboard_.lastKey();
    const int len = static_cast<int>(starts.size()) - 1;  // characters
    if (k == key::kHome) p = 1;
    if (k == key::kLeft && p > 1) --p;
    if (k == key::kRight && p <= len) ++p;
    if (k == key::kEnd) p = len + 1;
    if (k == key::kIns) {
      screen_.setInsertMode(!screen_.insertMode());
      screen_.updateCursor();
    }
    const std::uint8_t c = key::charOf(k);
    if (k == key::kNotInCodePage || c >= 0x80) {
      // Names are passed to the system byte for byte: a letter beyond ASCII is not dropped
      // without a word.
      menus_.errorBox(false, kAsciiNamesOnly);
      attr = colours.inputEdit;
    }
    if (c == 8 && p > 1) {
      --p;
      s.erase(at(p), at(p + 1) - at(p));
      changed = true;
    } else if (acceptedCharacter(c) && static_cast<int>(s.size()) >= limit &&
               (screen_.insertMode() || p > len)) {
      // A full name takes no more letters: the letter is not dropped, or put over another,
      // without a word.
      menus_.errorBox(false, kNameFull);
      attr = colours.inputEdit;
    } else if (acceptedCharacter(c)) {
      changed = true;
      if (screen_.insertMode() && len >= p) {
        s.insert(at(p), 1, static_cast<char>(c));
      } else if (len >= p) {
        s.replace(at(p), at(p + 1) - at(p), 1, static_cast<char>(c));
      } else {
        s.push_back(static_cast<char>(c));
      }
      ++p;
    }
    split();
    draw();
    keyboard_.waitForKey();
    if (keyboard_.lastKey() == key::kEsc || keyboard_.lastKey() == key::kEnter) break;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  toUpper(s);
  finish();
  return keyboard_.lastKey() == key::kEsc ? std::string(offered) : s;
}

bool FileDialogs::askName(std::string& name, std::string_view extension, bool& changed) {
  name = editName(name, changed);
  if (keyboard_.lastKey() == key::kEsc) {
    screen_.closeWindow();
    return false;
  }
  name = withDefaultExtension(name, extension);
  return true;
}

FileDialogs::Load FileDialogs::load(std::string& name, std::string_view extension) {
  openNameWindow(" Load ");
  for (;;) {
    bool changed = false;
    if (!askName(name, extension, changed)) return Load::kCancelled;
    const Lookup found = lookup(name);
    if (found == Lookup::kNoMatch && !hasWildcards(name)) {
      // A pipe, a device or a directory of that name is named, never taken as a new file.
      std::error_code ec;
      const auto type = std::filesystem::status(path(name), ec).type();
      if (!ec && type != std::filesystem::file_type::regular &&
          type != std::filesystem::file_type::not_found) {
        dosErrorRetry(path(name).filename().string() + ": not a regular file");
        continue;
      }
    }
    // A pattern that matched nothing, a chooser left with Esc and a search that went through
    // the " Dos Error " box (its key is the last one) ask for the name again.
    if (keyboard_.lastKey() == key::kEnter && !hasWildcards(name)) {
      screen_.closeWindow();
      return found == Lookup::kChosen ? Load::kExisting : Load::kNoSuchFile;
    }
  }
}

bool FileDialogs::save(std::string& name, std::string_view extension, bool ownFile) {
  const std::string offered = name;
  openNameWindow(" Save ");
  for (;;) {
    bool changed = false;
    if (!askName(name, extension, changed)) {
      name = offered;
      return false;
    }
    bool accepted = !emptyFileName(name, extension);
    // A typed name is looked up, and an existing file is replaced only after a Y. The offered
    // name taken as it is asks too, unless it names the caller's own file (the source saved
    // under its name).
    if (accepted && changed) {
      const Lookup found = lookup(name);
      if (found == Lookup::kAbandoned) continue;  // asked again with the name as it stands
      accepted = found == Lookup::kChosen ? overwriteQuestion() : !hasWildcards(name);
    } else if (accepted && !ownFile) {
      std::error_code ec;
      if (std::filesystem::exists(path(name), ec)) accepted = overwriteQuestion();
    }
    if (accepted) {
      screen_.closeWindow();
      return true;
    }
    writePrompt();
    name = offered;
  }
}

void FileDialogs::openQuestionBox(std::string_view title, std::uint8_t frameAttr,
                                  std::string_view text, const WindowRect& f) {
  screen_.openWindow(f.left, f.top, f.right, f.bottom, title, frameAttr, frameAttr);
  screen_.console().setTextAttr(screen_.colours().dialogBody);
  screen_.console().clearWindow();
  screen_.console().write(text);
}

bool FileDialogs::overwriteQuestion() {
  openQuestionBox(" Warning ", screen_.colours().dialogAccent, "Overwrite file ? (Y/N)",
                  kQuestionFrame);
  char answer = 0;
  while (answer != 'y' && answer != 'n') {
    keyboard_.waitForKey();
    answer = static_cast<char>(key::charOf(keyboard_.lastKey()) | 0x20);
  }
  screen_.closeWindow();
  keyboard_.clearKey();
  return answer == 'y';
}

bool FileDialogs::dosErrorRetry(std::string_view problem) {
  // The reason the system gave, on the lower edge of the box, which widens (to the screen's
  // width) so that the file's name stays beside it.
  const std::string note = " " + std::string(problem) + " ";
  WindowRect f = kQuestionFrame;
  const int missing = static_cast<int>(note.size()) - (f.right - f.left - 1);
  if (missing > 0) {
    f.left = std::max(1, f.left - (missing + 1) / 2);
    f.right = std::min(80, f.right + missing / 2);
    if (const int still = static_cast<int>(note.size()) - (f.right - f.left - 1); still > 0)
      f.left = std::max(1, f.left - still);
  }
  openQuestionBox(" Dos Error ", screen_.colours().dialogTitle, "<ESC> abandon, <R> retry", f);
  frameNote(fitted(note, static_cast<std::size_t>(f.right - f.left - 1)));
  keyboard_.waitForKey();
  screen_.closeWindow();
  return keyboard_.lastKey() != key::kEsc;
}

void FileDialogs::frameNote(std::string_view note) {
  const std::uint8_t attr = screen_.colours().dialogTitle;
  screen_.widenToFrame();
  Console& con = screen_.console();
  const int col = std::max(1, (con.windowWidth() - static_cast<int>(note.size())) / 2 + 1);
  screen_.writeText(col, con.windowHeight(), note, attr);
  screen_.shrinkFromFrame();
}

FileDialogs::Lookup FileDialogs::lookup(std::string& name) {
  FileSearch found = searchFiles(name, context_);
  while (found.outcome == FileSearch::Outcome::kError) {
    if (!dosErrorRetry(found.problem)) return Lookup::kAbandoned;
    found = searchFiles(name, context_);
  }
  if (found.outcome == FileSearch::Outcome::kNoMatch) return Lookup::kNoMatch;
  // The list of names is the program's: one block per name.
  const std::size_t charge = found.names.size() * kListEntrySize;
  if (!heap_.take(charge)) {
    menus_.errorBox(false, " Out of Memory ");
    return Lookup::kAbandoned;
  }
  bool chosen = true;
  if (found.names.size() == 1)
    name = (found.directory / found.names.front()).string();
  else
    chosen = choose(name, found);
  heap_.give(charge);
  return chosen ? Lookup::kChosen : Lookup::kAbandoned;
}

bool FileDialogs::choose(std::string& name, const FileSearch& found) {
  const Colours& c = screen_.colours();
  const WindowRect& f = kChooserFrame;
  const auto inner = static_cast<std::size_t>(f.right - f.left - 1);
  const std::string title = " " + fitted(shown(fullPath(name, context_).string()), inner - 2) + " ";
  screen_.openWindow(f.left, f.top, f.right, f.bottom, title, c.dialogTitle, c.dialogTitle);
  screen_.showCursor(false);
  screen_.updateCursor();
  if (found.total > found.names.size())
    frameNote(" " + std::to_string(found.names.size()) + " of " + std::to_string(found.total) +
              " files listed ");
  const int n = static_cast<int>(found.names.size());
  int top = 0, selected = 1;
  auto drawPage = [&] {
    screen_.console().setTextAttr(c.dialogBody);
    screen_.console().clearWindow();
    for (int k = 1; k <= kPage && top + k <= n; ++k) {
      const std::string text =
          padRight(chooserText(shown(found.names[static_cast<std::size_t>(top + k - 1)])),
                   kChooserNameWidth);
      screen_.writeText((k - 1) % kChooserColumns * kEntryWidth + 2, (k - 1) / kChooserColumns + 1,
                        text, k == selected ? c.dialogSelection : c.dialogBody);
    }
  };
  bool chosen = false;
  for (;;) {
    drawPage();
    keyboard_.waitForKey();
    const KeyCode k = keyboard_.lastKey();
    const int before = top;
    if (k == key::kUp) {
      if (selected > kChooserColumns)
        selected -= kChooserColumns;
      else if (top >= kChooserColumns)
        top -= kChooserColumns;
    } else if (k == key::kDown) {
      if (selected < kPage - kChooserColumns + 1 && top + selected <= n - kChooserColumns)
        selected += kChooserColumns;
      else if (top < n - (kPage - 1))
        top += kChooserColumns;
    } else if (k == key::kLeft) {
      if (selected > 1)
        --selected;
      else if (top >= 1)
        --top;
    } else if (k == key::kRight) {
      if (selected < kPage && top + selected <= n - 1)
        ++selected;
      else if (top < n - kPage)
        ++top;
    } else if (k == key::kPgUp) {
      top = std::max(0, top - kPage);
    } else if (k == key::kPgDn) {
      if (top < n - kPage) top += kPage;
    } else if (k == key::kEnter) {
      name = (found.directory / found.names[static_cast<std::size_t>(top + selected - 1)]).string();
      chosen = true;
      break;
    } else if (k == key::kEsc) {
      break;
    }
    // The highlight stays on an entry that exists.
    if (top > before && top + selected > n) selected = n - top;
  }
  screen_.closeWindow();
  return chosen;
}

}  // namespace kavri
