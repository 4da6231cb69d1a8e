/*
 * Draws forms on the text screen and lets the user move between fields, edit them and leave with
 * Esc. The loop in run takes single steps: each acts on the last key, then waits for the next and
 * leaves it in the keyboard, so the loop can turn it into a command and dispatch it before the
 * next step acts on it. The closed_ flag ties the steps together: while it is true no form runs
 * and the next step opens one; Esc sets it again. Unreadable decimal or real input counts as 0,
 * while unreadable hex input leaves the value alone.
 */
#include "ui/forms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numfmt.h"

namespace kavri {

namespace {
// Drawing, the input line and the offset of a right-hand label all use these widths, so they have
// to change together.
constexpr int kDecimalWidth = 5;
constexpr int kRealWidth = 8;

// A decimal number as a form reads it: leading blanks skipped (trailing ones too), an optional
// sign, digits; anything else, or a value outside 16 bits, reads as 0.
std::int16_t parseDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign with no digits after it ends here as 0.
  if (text.empty()) return 0;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    // Stopping inside the loop keeps a long run of digits from overflowing n. The limit is 32768,
    // not 32767, because the sign is applied later: "-32768" passes and becomes the lowest 16-bit
    // value, while "32768" is turned down by the check after the sign.
    if (n > 32768) return 0;
  }
  if (negative) n = -n;
  if (n > 32767) return 0;
  return static_cast<std::int16_t>(n);
}

// A real number as a form reads it: the whole text (blanks around it aside) or 0.
double parseReal(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // strtod leaves end at the start when it finds no number, as for empty or blank text.
  if (end == begin) return 0;
  while (*end == ' ') ++end;
  // Anything left after the number spoils the whole text, so "1.5x" gives 0 and not 1.5. The
  // isfinite test is needed because strtod also accepts "inf" and "nan" and returns infinity on
  // overflow.
  return *end == '\0' && std::isfinite(v) ? v : 0;
}

std::string realText(const FormField& f) {
  std::array<char, 64> buffer{};
  // The cap of 20 decimals bounds the precision; snprintf cuts whatever would still not fit in the
  // buffer and keeps the terminating zero that the return relies on.
  std::snprintf(buffer.data(), buffer.size(), "%.*f", std::min<int>(f.decimals, 20),
                realValue(f.real));
  return buffer.data();
}

}  // namespace

std::optional<std::uint16_t> acceptTypedHex(Menus& menus, std::string_view typed) {
  const std::optional<std::uint16_t> value = typedHex(typed);
  if (!value) {
    // Empty text counts as blank too, since the search finds nothing in it. Blank input gets its
    // own wording because quoting it would show the user nothing useful.
    const bool blank = typed.find_first_not_of(' ') == std::string_view::npos;
    const std::string what =
        blank ? "No hex digits typed" : "\"" + std::string(typed) + "\" is not a hex number";
    menus.errorBox(false, what + ": the value is unchanged", kNotHexTopic);
  }
  return value;
}

FormField FormField::at(int column, int row, std::string label, FieldKind kind) {
  return FormField(fieldRecord(column, row, std::move(label), kind));
}

FormField FormField::checkBox(int column, int row, std::string label, char markSet, char markClear,
                              bool set) {
  return FormField(checkBoxRecord(column, row, std::move(label), markSet, markClear, set));
}

FormField FormField::decimal(int column, int row, std::string label, std::int16_t value,
                             std::int16_t minimum, std::int16_t maximum) {
  return FormField(decimalRecord(column, row, std::move(label), value, minimum, maximum));
}

FormField FormField::hexField(int column, int row, std::string label, std::uint16_t value,
                              int digits) {
  return FormField(hexRecord(column, row, std::move(label), value, digits));
}

FormField FormField::hexReference(int column, int row, std::string label, std::uint16_t& variable,
                                  int digits) {
  // The field keeps only the address of the variable, so the variable must outlive it. The 0
  // passed here is never shown: once the kind is changed, hexValue reads through the pointer.
  FormField f = hexField(column, row, std::move(label), 0, digits);
  f.kind = FieldKind::kHexReference;
  f.wordVariable = &variable;
  return f;
}

FormField FormField::hexReference(int column, int row, std::string label, std::uint8_t& variable) {
  FormField f = hexField(column, row, std::move(label), 0, 2);
  f.kind = FieldKind::kHexReference;
  f.byteVariable = &variable;
  return f;
}

FormField FormField::choiceField(int column, int row, std::string label,
                                 const std::vector<std::string>& list, int selected) {
  FormField f = at(column, row, std::move(label), FieldKind::kChoice);
  // Only the address of the list is kept, so the list must outlive the field.
  f.choices = &list;
  f.choice = static_cast<std::uint8_t>(selected);
  return f;
}

std::uint16_t FormField::hexValue() const {
  if (kind == FieldKind::kHexReference) {
    if (wordVariable) return *wordVariable;
    if (byteVariable) return *byteVariable;
    // A reference field with no variable attached reads as 0, and setHexValue then stores nothing.
    return 0;
  }
  return hex;
}

FormField::Record FormField::record() const {
  return encodeRecord(*this, static_cast<std::uint8_t>(choices ? choices->size() : 0));
}

std::optional<FormField> FormField::fromRecord(std::span<const std::uint8_t, kRecordSize> bytes) {
  const std::optional<FieldRecord> r = decodeRecord(bytes);
  if (!r) return std::nullopt;
  // The pointers are null after this, so a hex reference or choice field needs its variable or
  // list attached before it can show or change a value.
  return FormField(*r);
}

void FormField::setHexValue(std::uint16_t value) {
  if (kind != FieldKind::kHexReference) {
    hex = value;
  } else if (wordVariable) {
    *wordVariable = value;
  } else if (byteVariable) {
    *byteVariable = static_cast<std::uint8_t>(value & 0xFF);
  }
}

void Forms::drawField(const Form& form, int n, bool highlighted) {
  const FormField& f = form.field(n);
  const Colours& c = screen_.colours();
  const std::uint8_t a = highlighted ? c.formFieldSelected : c.formField;
  const int x = f.column, y = f.row;
  // A label on the left ends just before the value: with the value at column 20 and a label of 5
  // characters it starts at column 15.
  const int left = x - static_cast<int>(f.label.size());
  switch (f.kind) {
    case FieldKind::kCheckBox: {
      const std::string box{'[', f.set ? f.markSet : f.markClear, ']'};
      screen_.writeText(x, y, box, a);
      screen_.writeText(f.labelLeft ? x - 3 : x + 3, y, f.label, a);
      break;
    }
    case FieldKind::kDecimal:
      screen_.writeText(x, y, decText(f.number, kDecimalWidth) + " ", a);
      screen_.writeText(f.labelLeft ? left : x + kDecimalWidth + 1, y, f.label, a);
      break;
    case FieldKind::kHex:
    case FieldKind::kHexReference:
      screen_.writeText(x, y, hexText(f.hexValue(), f.digits) + " ", a);
      screen_.writeText(f.labelLeft ? left : x + f.digits + 1, y, f.label, a);
      break;
    case FieldKind::kChoice: {
      std::string text;
      // The selection is 1-based. With no list, or a selection of 0 or past the end, the text
      // stays empty and at() is not reached with a bad index.
      if (f.choices && f.choice >= 1 && f.choice <= f.choices->size())
        text = f.choices->at(f.choice - 1u).substr(0, FormField::kChoiceMax);
      screen_.writeText(x, y, text + " ", a);
      screen_.writeText(f.labelLeft ? left : x + static_cast<int>(text.size()) + 1, y, f.label, a);
      break;
    }
    case FieldKind::kReal:
      // Shown as the edit step reads it: with its decimals, right-aligned in 8 columns.
      screen_.writeText(x, y, padLeft(realText(f), kRealWidth) + " ", a);
      screen_.writeText(f.labelLeft ? left : x + kRealWidth + 1, y, f.label, a);
      break;
  }
  screen_.updateCursor();
}

void Forms::editField(Form& form, int n) {
  FormField& f = form.field(n);
  Console& con = screen_.console();
  con.setTextAttr(screen_.colours().formField);
  const int x = f.column, y = f.row;
  // The input line shows the cursor; the form keeps it hidden.
  auto inputLine = [&](const std::string& text, int length, bool upperCase) {
    // The key that ended the input belongs to the input line, so it is cleared before the form
    // goes on.
    std::string typed = keyboard_.inputLine(x, y, text, length, upperCase);
    keyboard_.clearKey();
    screen_.showCursor(false);
    screen_.updateCursor();
    return typed;
  };
  switch (f.kind) {
    case FieldKind::kCheckBox:
      f.set = !f.set;
      break;
    case FieldKind::kDecimal: {
      std::int16_t number = 0;
      // Asks again until the number is in range, offering the old value each time because f.number
      // is set only after the loop. With a range of 1 to 100, "250" is refused, and so is "abc",
      // which reads as 0; with a range that includes 0, "abc" would store 0.
      do {
        drawField(form, n, true);
        number = parseDecimal(inputLine(decText(f.number, kDecimalWidth), kDecimalWidth, false));
      } while (number < f.minimum || number > f.maximum);
      f.number = number;
      break;
    }
    case FieldKind::kHex:
    case FieldKind::kHexReference:
      drawField(form, n, true);
      if (const auto v =
              acceptTypedHex(menus_, inputLine(hexText(f.hexValue(), f.digits), f.digits, true)))
        f.setHexValue(*v);
      break;
    case FieldKind::kChoice:
      if (f.choices) f.choice = static_cast<std::uint8_t>(pickChoice(*f.choices, f.choice, x, y));
      break;
    case FieldKind::kReal:
      drawField(form, n, true);
      f.real =
          realBytes(parseReal(inputLine(realText(f).substr(0, kRealWidth), kRealWidth, false)));
      break;
  }
  drawField(form, n, true);
}

void Forms::drawChoiceRow(const std::vector<std::string>& list, int i, bool selected) {
  const Colours& c = screen_.colours();
  screen_.writeText(2, i, list.at(static_cast<std::size_t>(i - 1)).substr(0, FormField::kChoiceMax),
                    selected ? c.formFieldSelected : c.formField);
}

int Forms::pickChoice(const std::vector<std::string>& list, int selected, int x, int y) {
  const int k = static_cast<int>(list.size());
  // An empty list must leave here, as the clamp below needs an upper bound of at least 1.
  if (k == 0) return selected;
  // Clamping affects only the highlighted row; Esc still returns the selection as it was passed
  // in.
  int s = std::clamp(selected, 1, k);
  std::size_t m = 0;
  for (const std::string& text : list)
    m = std::max(m, std::min(text.size(), FormField::kChoiceMax));
  Console& con = screen_.console();
  // The field's place is relative to the current window, while the pop-up is placed on the screen,
  // so the window's origin is added.
  const int left = x + con.windowMin().col, top = y + con.windowMin().row;
  const Colours& c = screen_.colours();
  // The size includes the frame: 3 texts of up to 10 characters take 5 rows and 14 columns, which
  // leaves 3 rows inside and a blank column on each side of the text.
  screen_.openPopup(left, top + 1, left + static_cast<int>(m) + 3, top + k + 2, "", c.choiceText,
                    c.choiceFrame);
  con.setTextAttr(c.choiceText);
  con.clearWindow();
  screen_.updateCursor();
  for (int i = 1; i <= k; ++i) drawChoiceRow(list, i, i == s);
  for (;;) {
    keyboard_.waitForKey();
    const KeyCode key = keyboard_.lastKey();
    if (key == key::kEnter || key == key::kEsc) break;
    if ((key == key::kDown && s < k) || (key == key::kUp && s > 1)) {
      drawChoiceRow(list, s, false);
      s += key == key::kDown ? 1 : -1;
      drawChoiceRow(list, s, true);
    }
  }
  // The last key decides the result, so it has to be read before clearKey.
  const int result = keyboard_.lastKey() == key::kEnter ? s : selected;
  screen_.closePopup();
  keyboard_.clearKey();
  return result;
}

// A field that is not listed in order keeps its own number as its place, so an empty order means
// the fields' own order. With order {1, 4, 2, 3}, field 4 is at place 2 and fieldAtPlace(2) gives
// 4. A filled order should name each field exactly once, or the two functions stop being inverses.
int Form::place(int n) const {
  const auto at = std::find(order.begin(), order.end(), n);
  return at == order.end() ? n : static_cast<int>(at - order.begin()) + 1;
}

int Form::fieldAtPlace(int p) const {
  return p >= 1 && p <= static_cast<int>(order.size()) ? order[static_cast<std::size_t>(p - 1)] : p;
}

void Forms::formStep(Form& form, const std::function<void()>& afterKey) {
  const Colours& c = screen_.colours();
  const int n = form.fieldCount();
  if (n == 0) {
    // A form without fields never opens; closed_ is not touched, so a loop that started with it
    // true ends after this step.
    keyboard_.putKey(key::kEsc);
    return;
  }
  // First step of a form: field coordinates count from inside the frame, so the window is set to
  // the interior before the fields are drawn.
  if (closed_) {
    closed_ = false;
    if (form.status) menus_.drawStatusLine(form.status);
    const WindowRect& w = form.window;
    screen_.console().setWindow(w.left + 1, w.top + 1, w.right - 1, w.bottom - 1);
    screen_.showCursor(false);
    screen_.updateCursor();
    screen_.widenToFrame();
    screen_.drawFrame(form.title, FrameSet::kDouble, c.formFrame, c.formFrame);
    for (int i = 1; i <= n; ++i) drawField(form, i, false);
    current_ = form.fieldAtPlace(1);
  }
  // The field number is shared by all forms and may come from a form's order list, so it is forced
  // into 1 to n before field() uses it.
  current_ = std::clamp(current_, 1, n);
  drawField(form, current_, true);
  const int r = form.rowStep;
  auto moveTo = [&](int next) {
    drawField(form, current_, false);
    current_ = next;
    drawField(form, current_, true);
  };
  const KeyCode k = keyboard_.lastKey();
  // Moves are reckoned in places, not field numbers. Up and Down jump rowStep places and stop at
  // the ends, while Left and Right wrap: with 6 fields and a rowStep of 2, Down goes from place 3
  // to 5 and then no further, but Right goes from 6 to 1.
  const int p = form.place(current_);
  if (k == key::kUp) {
    if (p - r > 0) moveTo(form.fieldAtPlace(p - r));
  } else if (k == key::kDown) {
    if (p + r <= n) moveTo(form.fieldAtPlace(p + r));
  } else if (k == key::kRight) {
    moveTo(form.fieldAtPlace(p < n ? p + 1 : 1));
  } else if (k == key::kLeft) {
    moveTo(form.fieldAtPlace(p > 1 ? p - 1 : n));
  } else if (k == key::kEnter) {
    editField(form, current_);
  } else if (k == key::kAltN) {
    FormField& f = form.field(current_);
    if ((f.kind == FieldKind::kHex || f.kind == FieldKind::kHexReference) && host_) {
      // The dialog works on a copy, as the value may live in the field, a word or a byte;
      // setHexValue puts the result back in the right one.
      std::uint16_t value = f.hexValue();
      host_->convert(value, f.digits);
      f.setHexValue(value);
    }
    drawField(form, current_, true);
    if (form.status) menus_.drawStatusLine(form.status);
  } else if (k == key::kEsc) {
    screen_.widenToFrame();
    screen_.drawFrame(form.title, FrameSet::kSingle, c.formFrame, c.formFrame);
    drawField(form, current_, false);
    // Set before the hook runs, so afterKey can tell from closed() that the form has ended.
    closed_ = true;
  }
  // The hook sees the key's effect before the screen is shown for the next key.
  if (afterKey && k != key::kNone) afterKey();
  // Waiting after Esc would demand one more key before the form could go away.
  if (!closed_) keyboard_.waitForKey();
}

void Forms::runFormStep(Form& form, const std::function<void()>& afterKey) {
  // closed_ is tested on both sides of the step: true before it means the window must be opened,
  // true after it means the form has just ended. A form without fields passes both tests, so its
  // window is closed again as well.
  if (closed_) {
    const Colours& c = screen_.colours();
    const WindowRect& w = form.window;
    screen_.openWindow(w.left, w.top, w.right, w.bottom, form.title, c.formFrame, c.formFrame);
    screen_.console().setTextAttr(c.formField);
    screen_.console().clearWindow();
  }
  formStep(form, afterKey);
  if (closed_) screen_.closeWindow();
}

void Forms::run(Form& form, bool ownWindow, const std::function<void()>& afterKey) {
  keyboard_.clearKey();
  // A command dispatched from a running form may try to run another; it returns here, because
  // closed_ and current_ can serve only one form at a time.
  if (!closed_) return;
  const bool cursorShown = screen_.cursorShown();
  // The form's status line is the current one while it runs: a box opened meanwhile (a
  // "Dos Error" of its command) puts it back when it closes.
  const StatusLine* outer = form.status ? menus_.enterStatusLine(form.status) : nullptr;
  do {
    if (ownWindow) {
      runFormStep(form, afterKey);
    } else {
      formStep(form, afterKey);
    }
    // The step has just waited, so this maps the key that the next step will act on; its command
    // therefore runs first.
    if (form.status) menus_.select(menus_.statusKeyCommand(*form.status));
    if (host_) {
      if (host_->helpKeyCheck() && form.status) menus_.drawStatusLine(form.status);
      host_->dispatch();
    } else {
      // With no host nothing would consume the selected command, so it is dropped here.
      menus_.clearSelection();
    }
  } while (!closed_);
  if (form.status) menus_.leaveStatusLine(outer);
  keyboard_.clearKey();
  // The steps hide the cursor, so the state found on entry is put back.
  screen_.showCursor(cursorShown);
  screen_.updateCursor();
}

}  // namespace kavri
