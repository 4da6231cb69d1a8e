#include "debug/register_window.h"

#include <cstddef>
#include <string>

namespace kavri {

namespace {

using RB = RegisterBlock;

// The 16-bit fields: label, column, row, offset of the register in the block.
struct WordField {
  const char* label;
  int column, row;
  std::size_t offset;
};
constexpr WordField kWordFields[] = {
    {"AF=", 4, 1, RB::kAf},      {"AF'=", 14, 1, RB::kAfAlt}, {"BC=", 4, 2, RB::kBc},
    {"BC'=", 14, 2, RB::kBcAlt}, {"DE=", 4, 3, RB::kDe},      {"DE'=", 14, 3, RB::kDeAlt},
    {"HL=", 4, 4, RB::kHl},      {"HL'=", 14, 4, RB::kHlAlt}, {"IX=", 4, 5, RB::kIx},
    {"IY=", 14, 5, RB::kIy},     {"SP=", 4, 7, RB::kSp},      {"PC=", 14, 7, RB::kPc},
};

// The flag boxes in form order: label, column, row, bit of F.
struct FlagBox {
  const char* label;
  int column, row, bit;
};
// Entry i is form field kFirstFlag + i, so the order here must match the order in which the boxes
// are added.
constexpr FlagBox kFlags[] = {
    {"Carry", 1, 9, 0},    {"Zero", 11, 9, 6},  {"Sign", 1, 10, 7},
    {"Par/Ow", 11, 10, 2}, {"HalfC", 1, 11, 4}, {"Subctr", 11, 11, 1},
};

FormField labelled(FormField f) {
  f.labelLeft = true;
  return f;
}

}  // namespace

// The fields keep references into words_ and the block, so both must stay in place as long as the
// form. Ten words, I, R and two words make fields 1 to 14, which is why the boxes start at 15 and
// end at 20.
RegisterWindow::RegisterWindow(Screen& screen, Forms& forms, RegisterBlock& block,
                               const StatusLine* status)
    : screen_(screen), forms_(forms), block_(block) {
  form_.window = kWindow;
  form_.title = " Registers ";
  form_.rowStep = 2;
  form_.status = status;
  // Form order pairs the fields row by row; I and R sit between IY and SP.
  for (std::size_t i = 0; i < 10; ++i) {
    const WordField& w = kWordFields[i];
    form_.fields.push_back(labelled(FormField::hexReference(w.column, w.row, w.label, words_[i])));
  }
  form_.fields.push_back(labelled(FormField::hexReference(4, 6, "I=", block_.bytes[RB::kI])));
  form_.fields.push_back(labelled(FormField::hexReference(14, 6, "R=", block_.bytes[RB::kR])));
  for (std::size_t i = 10; i < 12; ++i) {
    const WordField& w = kWordFields[i];
    form_.fields.push_back(labelled(FormField::hexReference(w.column, w.row, w.label, words_[i])));
  }
  for (const FlagBox& b : kFlags)
    form_.fields.push_back(FormField::checkBox(b.column, b.row, b.label, '1', '0'));
  loadWords();
}

void RegisterWindow::loadWords() {
  for (std::size_t i = 0; i < words_.size(); ++i) words_[i] = block_.word(kWordFields[i].offset);
}

void RegisterWindow::storeWords() {
  for (std::size_t i = 0; i < words_.size(); ++i) block_.setWord(kWordFields[i].offset, words_[i]);
}

void RegisterWindow::loadFlags() {
  for (std::size_t i = 0; i < std::size(kFlags); ++i)
    form_.field(kFirstFlag + static_cast<int>(i)).set = (block_.f() >> kFlags[i].bit) & 1;
}

// F := the six boxes, bits 3 and 5 zero; A stays as typed.
void RegisterWindow::rebuildF() {
  std::uint8_t f = 0;
  for (std::size_t i = 0; i < std::size(kFlags); ++i)
    if (form_.field(kFirstFlag + static_cast<int>(i)).set)
      f = static_cast<std::uint8_t>(f | (1 << kFlags[i].bit));
  block_.setAf(static_cast<std::uint16_t>(block_.a() << 8 | f));
  words_[0] = block_.af();
}

// The words are loaded again at once, so a later storeWords cannot bring back the values from
// before the clear.
void RegisterWindow::clear(std::uint16_t stackPointer) {
  block_.bytes.fill(0);
  block_.setSp(stackPointer);
  loadWords();
}

void RegisterWindow::open() {
  const Colours& c = screen_.colours();
  screen_.drawStandingWindow(kWindow, form_.title, c.registersFrame, c.registersText);
  open_ = true;
  redraw();
}

void RegisterWindow::redraw() {
  // Before open nothing is drawn; open calls redraw, which then picks up whatever the block holds.
  if (!open_) return;
  screen_.drawInside(kWindow, screen_.colours().registersText, [this] {
    loadWords();
    loadFlags();
    for (int n = 1; n <= kFieldCount; ++n) forms_.drawField(form_, n, false);
  });
}

void RegisterWindow::azzera(std::uint16_t stackPointer) {
  clear(stackPointer);
  redraw();
}

// Does nothing while a form is still running.
void RegisterWindow::edit(const std::function<void()>& afterKey) {
  if (!forms_.closed()) return;
  const ScreenState state = screen_.saveState();
  loadWords();
  loadFlags();
  forms_.run(form_, false, [&] {
    // storeWords must come first: it takes A from the typed AF, and rebuildF then replaces the
    // typed F. The other way round, digits typed into the low half of AF= would override the
    // boxes. `afterKey` comes last, so it sees the finished block.
    storeWords();
    rebuildF();
    // AF= shows the F just rebuilt, highlighted while the cursor is on it.
    forms_.drawField(form_, 1, !forms_.closed() && forms_.currentField() == 1);
    if (afterKey) afterKey();
  });
  storeWords();
  screen_.restoreState(state);
}

}  // namespace kavri
