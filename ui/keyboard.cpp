#include "ui/keyboard.h"

#include <algorithm>
#include <utility>

namespace kavri {

namespace {

std::uint8_t charOf(KeyCode k) {
  return key::charOf(k);
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void upper(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// Inserts or overwrites `ch` at the 1-based position p of s (limit n); returns whether s changed
// length rules allowed the character. In insert mode a full text is overwritten at the cursor;
// a character typed behind a full text is dropped.
void putChar(std::string& s, int p, int n, char ch, bool insertMode) {
  const int len = static_cast<int>(s.size());
  if (insertMode && len >= p && len < n) {
    s.insert(static_cast<std::size_t>(p - 1), 1, ch);
  } else {
    if (len < p && len < n) s.push_back(' ');
    if (p <= static_cast<int>(s.size())) s[static_cast<std::size_t>(p - 1)] = ch;
  }
}

}  // namespace

void Keyboard::present() {
  display_.present(screen_.console().video(), screen_.presentedCursor());
  lastPresentMs_ = screen_.console().clock().nowMs();
  presentedOnce_ = true;
}

void Keyboard::showProgress() {
  // Busy loops poll often: show their progress now and then, not on every poll.
  const std::uint64_t now = screen_.console().clock().nowMs();
  if (!presentedOnce_ || now - lastPresentMs_ >= 40) present();
}

void Keyboard::unreadKey() {
  unread_ = lastKey_;
  lastKey_ = key::kNone;
}

bool Keyboard::pollKey() {
  showProgress();
  if (unread_ != key::kNone) {
    lastKey_ = std::exchange(unread_, key::kNone);
    return true;
  }
  if (!keys_.keyWaiting()) return false;
  lastKey_ = keys_.readKey();
  return true;
}

void Keyboard::waitForKey() {
  present();
  lastKey_ = unread_ != key::kNone ? std::exchange(unread_, key::kNone) : keys_.readKey();
}

// Esc and the cursor block's keys (Home to Down, as their codes run) keep the input line's text.
bool Keyboard::inputLineKeepsText() const {
  return lastKey_ == key::kEsc || (lastKey_ >= key::kHome && lastKey_ <= key::kDown);
}

std::string Keyboard::inputLine(int x, int y, std::string_view t, int n, bool upperCase,
                                bool* changed) {
  Console& con = screen_.console();
  const Colours& colours = screen_.colours();
  std::string s(t);
  if (changed) *changed = false;
  screen_.showCursor(true);
  const bool savedInsert = screen_.insertMode();
  screen_.setInsertMode(true);
  screen_.updateCursor();
  con.setTextAttr(colours.inputInitial);
  con.gotoXY(x, y);
  con.write(s);
  con.setTextAttr(colours.inputEdit);
  waitForKey();

  auto finish = [&] {
    screen_.setInsertMode(savedInsert);
    screen_.showCursor(false);
    screen_.updateCursor();
  };
  if (lastKey_ == key::kEnter) {
    finish();
    return std::string(t);
  }
  // The cursor keys (Home to Down) and Esc keep the text; any other first key replaces it.
  if (!inputLineKeepsText()) {
    con.gotoXY(x, y);
    con.write(std::string(static_cast<std::size_t>(n), ' '));
    s.clear();
  }
  con.gotoXY(x, y);
  con.write(s);
  int p = 1;
  con.gotoXY(x, y);

  for (;;) {
    const KeyCode k = lastKey_;
    const int len = static_cast<int>(s.size());
    bool moved = true;
    if (k == key::kHome)
      p = 1;
    else if (k == key::kLeft)
      p = p > 1 ? p - 1 : p;
    else if (k == key::kRight)
      p = p < len + 1 ? p + 1 : p;
    else if (k == key::kEnd)
      p = len + 1;
    else
      moved = false;
    if (moved) con.gotoXY(x + p - 1, y);
    if (k == key::kIns) {
      screen_.setInsertMode(!screen_.insertMode());
      screen_.updateCursor();
    }
    const std::uint8_t c = charOf(k);
    if (c == 8 && p > 1) {
      --p;
      s.erase(static_cast<std::size_t>(p - 1), 1);
      con.gotoXY(x + p - 1, y);
      con.write(s.substr(static_cast<std::size_t>(p - 1)) + " ");
      con.gotoXY(x + p - 1, y);
      if (changed) *changed = true;
    }
    if (c >= 32 && c <= 122) {
      if (changed) *changed = true;
      putChar(s, p, n, static_cast<char>(c), screen_.insertMode());
      con.gotoXY(x + p - 1, y);
      if (p <= static_cast<int>(s.size())) con.write(s.substr(static_cast<std::size_t>(p - 1)));
      if (p <= n) ++p;
      con.gotoXY(x + p - 1, y);
    }
    waitForKey();
    if (lastKey_ == key::kEsc || lastKey_ == key::kEnter) break;
  }
  s = trimRight(std::move(s));
  if (upperCase) upper(s);
  finish();
  return lastKey_ == key::kEsc ? std::string(t) : s;
}

std::string Keyboard::inputField(int x, int y, std::string_view t, int n, int& p, bool upperCase,
                                 bool* changed, std::uint8_t attr) {
  Console& con = screen_.console();
  std::string s(t);
  int o = 0;
  if (changed) *changed = false;
  screen_.showCursor(true);
  screen_.updateCursor();
  con.setTextAttr(attr);
  screen_.writeText(x, y, s, attr);
  if (static_cast<int>(s.size()) < p) p = static_cast<int>(s.size()) + 1;

  auto scrollToCursor = [&] {
    const int w = con.windowWidth();
    bool redraw = false;
    if (x + p - 1 - o > w) {
      o = x + p - 1 - w;
      redraw = true;
    } else if (p - 1 - o < 0 && o > 0) {
      o = p - 1;
      redraw = true;
    }
    if (redraw) {
      std::string part =
          o < static_cast<int>(s.size()) ? s.substr(static_cast<std::size_t>(o)) : "";
      screen_.writeText(x, y, part + " ", con.textAttr());
    }
    con.gotoXY(x + p - 1 - o, y);
  };
  // Writes s from position p to its end, and `tail`, from the cursor, cut at the window's edge.
  auto writeFromCursor = [&](std::string_view tail) {
    std::string part =
        p <= static_cast<int>(s.size()) ? s.substr(static_cast<std::size_t>(p - 1)) : "";
    part += tail;
    screen_.writeText(con.whereX(), con.whereY(), part, con.textAttr());
  };
  scrollToCursor();

  for (;;) {
    const KeyCode k = lastKey_;
    const int len = static_cast<int>(s.size());
    if (k == key::kRight) {
      if (p < len + 1) ++p, scrollToCursor();
    } else if (k == key::kLeft) {
      if (p > 1) --p, scrollToCursor();
    } else if (k == key::kHome) {
      p = 1, scrollToCursor();
    } else if (k == key::kEnd) {
      p = len + 1, scrollToCursor();
    } else if (k == key::kIns) {
      screen_.setInsertMode(!screen_.insertMode());
      screen_.updateCursor();
    }
    if (k == key::kBackspace && p > 1) {
      --p;
      s.erase(static_cast<std::size_t>(p - 1), 1);
      scrollToCursor();
      writeFromCursor(" ");
      scrollToCursor();
      if (changed) *changed = true;
    }
    const std::uint8_t c = charOf(k);
    // A full text takes no more characters, at its end or inserted: the character ends the
    // edit and stays in the last key, for the caller to say why it was not taken.
    if (c >= 32 && len >= n && (screen_.insertMode() || p > len)) break;
    if (c >= 32) {
      if (changed) *changed = true;
      putChar(s, p, n, static_cast<char>(c), screen_.insertMode());
      scrollToCursor();
      writeFromCursor("");
      if (p <= n) ++p;
      scrollToCursor();
    }
    try {
      waitForKey();
    } catch (const TerminationRequested&) {
      // The text typed so far is kept for the caller, which may still store it.
      if (changed && *changed) {
        interruptedField_ = trimRight(std::string(s));
        if (upperCase) upper(*interruptedField_);
      }
      throw;
    }
    const KeyCode nk = lastKey_;
    const int nlen = static_cast<int>(s.size());
    const bool goOn = charOf(nk) >= 32 || (nk == key::kRight && p < nlen + 1) ||
                      (nk == key::kLeft && p > 1) || nk == key::kBackspace;
    if (!goOn) break;
  }
  s = trimRight(std::move(s));
  if (upperCase) upper(s);
  screen_.showCursor(false);
  screen_.updateCursor();
  return s;
}

}  // namespace kavri
