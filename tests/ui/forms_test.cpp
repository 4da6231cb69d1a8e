#include "ui/forms.h"

#include <gtest/gtest.h>

#include "base/numfmt.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

// Records what the forms ask of the program.
class FakeHost final : public FormHost {
 public:
  explicit FakeHost(Menus& menus) : menus_(menus) {}
  void convert(std::uint16_t& value, int digits) override {
    converted.push_back(digits);
    value = 0x1234;
  }
  bool helpKeyCheck() override {
    if (menus_.selected() != Command::kHelp) return false;
    ++helpShown;
    return true;
  }
  void dispatch() override {
    dispatched.push_back(menus_.selected());
    menus_.clearSelection();
  }
  std::vector<int> converted;
  std::vector<Command> dispatched;
  int helpShown = 0;

 private:
  Menus& menus_;
};

class FormsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
    forms = std::make_unique<Forms>(app->screen(), app->keyboard(), app->menus());
    host = std::make_unique<FakeHost>(app->menus());
    forms->setHost(host.get());
    form.window = {30, 4, 55, 16};
    form.title = "Test";
    form.status = &app->config().formStatus();
    baseline = app->screen().openWindows();
  }
  // Runs the form until the script ends; the form is then left waiting for a key.
  void run() {
    untilScriptEnds([&] { forms->run(form); });
  }
  // Puts away a form the script left open, for the next run to start afresh.
  void again() {
    while (app->screen().openWindows() > baseline) app->screen().closeWindow();
    forms = std::make_unique<Forms>(app->screen(), app->keyboard(), app->menus());
    forms->setHost(host.get());
  }
  // A cell of the form's interior, 1-based like the field positions.
  std::string at(int col, int row, int n) const { return text(30 + col, 4 + row, n); }

  std::unique_ptr<Forms> forms;
  std::unique_ptr<FakeHost> host;
  Form form;
  std::size_t baseline = 0;
};

// Twenty fields two to a row: Up and Down move by the row step and stop at the ends; Left and
// Right go round.
TEST_F(FormsTest, NavigationWithRowStepTwo) {
  form.window = {59, 2, 80, 14};
  form.rowStep = 2;
  for (int i = 0; i < 20; ++i)
    form.fields.push_back(FormField::checkBox(1 + 10 * (i % 2), 1 + i / 2, "F", '1', '0'));
  struct Case {
    int rights;  // Right presses from field 1
    KeyCode key;
    int expected;
  };
  const Case cases[] = {{18, key::kDown, 19}, {1, key::kUp, 2},   {0, key::kLeft, 20},
                        {19, key::kRight, 1}, {0, key::kDown, 3}, {2, key::kUp, 1},
                        {17, key::kDown, 20}, {5, key::kLeft, 5}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.rights; ++i) p.keys.press(key::kRight);
    p.keys.press({c.key, key::kEsc});
    forms->run(form, false);
    EXPECT_EQ(forms->currentField(), c.expected) << c.rights << " then " << c.key;
    EXPECT_TRUE(forms->closed());
  }
}

// A field whose record comes last but shows second: the cursor visits the fields as they show.
TEST_F(FormsTest, TheCursorFollowsTheFormsOrderNotItsRecords) {
  for (int row : {1, 3, 4, 2}) form.fields.push_back(FormField::checkBox(1, row, "F", '1', '0'));
  form.order = {1, 4, 2, 3};
  struct Case {
    std::vector<KeyCode> keys;
    int expected;
  };
  const Case cases[] = {{{key::kDown}, 4},
                        {{key::kDown, key::kDown}, 2},
                        {{key::kDown, key::kDown, key::kDown, key::kDown}, 3},
                        {{key::kLeft}, 3},
                        {{key::kLeft, key::kRight}, 1},
                        {{key::kDown, key::kDown, key::kUp}, 4},
                        {{key::kUp}, 1}};
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) p.keys.press(k);
    p.keys.press(key::kEsc);
    forms->run(form, false);
    EXPECT_EQ(forms->currentField(), c.expected) << c.keys.size() << " keys";
  }
}

// Com-Port style limits: 7 opens the input line again with the old value, 2 is taken.
TEST_F(FormsTest, DecimalOutsideLimitsAsksAgain) {
  form.fields = {FormField::decimal(2, 1, "Com-Port", 1, 0, 3)};
  p.keys.press(key::kEnter).type("7").press(key::kEnter);
  run();
  EXPECT_EQ(at(2, 1, 5), "    1");
  EXPECT_EQ(form.field(1).number, 1);
  EXPECT_EQ(attr(32, 5), app->screen().colours().inputInitial);

  again();
  p.keys.press(key::kEnter).type("7").press(key::kEnter).type("2").press(key::kEnter);
  run();
  EXPECT_EQ(form.field(1).number, 2);
  EXPECT_EQ(at(2, 1, 15), "    2 Com-Port ");
}

// Text that is not a number reads as 0, taken when 0 lies within the limits.
TEST_F(FormsTest, DecimalTextThatIsNoNumberIsZero) {
  form.fields = {FormField::decimal(2, 1, "A", 5, 0, 9), FormField::decimal(2, 2, "B", 5, -3, 9)};
  p.keys.press(key::kEnter).type("x1").press(key::kEnter);
  p.keys.press(key::kDown).press(key::kEnter).type("-3").press(key::kEnter).press(key::kEsc);
  forms->run(form);
  EXPECT_EQ(form.field(1).number, 0);
  EXPECT_EQ(form.field(2).number, -3);
}

// A check box flips on each Enter and shows its own marks.
TEST_F(FormsTest, CheckBoxFlipsWithItsMarks) {
  form.fields = {FormField::checkBox(3, 3, " Refr.Memory", 'X', ' '),
                 FormField::checkBox(1, 9, "Carry", '1', '0', true)};
  p.keys.press(key::kEnter);
  run();
  EXPECT_EQ(at(3, 3, 15), "[X] Refr.Memory");
  EXPECT_EQ(at(1, 9, 8), "[1]Carry");
  EXPECT_EQ(attr(33, 7), app->screen().colours().formFieldSelected);
  again();
  p.keys.press({key::kEnter, key::kRight, key::kEnter});
  run();
  EXPECT_EQ(at(3, 3, 3), "[ ]");
  EXPECT_EQ(at(1, 9, 3), "[0]");
  EXPECT_FALSE(form.field(1).set);
  EXPECT_FALSE(form.field(2).set);
}

// A 2-digit hex field takes two characters and shows them in upper case.
TEST_F(FormsTest, TwoDigitHexField) {
  form.fields = {FormField::hexField(5, 6, "Lo Port", 0x04, 2)};
  p.keys.press(key::kEnter).type("abc").press(key::kEnter);
  run();
  EXPECT_EQ(form.field(1).hex, 0xAB);
  EXPECT_EQ(at(5, 6, 11), "AB Lo Port ");
}

// A hex reference field edits the program's variable; the one-byte variant keeps a byte.
TEST_F(FormsTest, HexReferenceEditsTheVariable) {
  std::uint16_t af = 0x1234;
  std::uint8_t i = 0x56;
  form.fields = {FormField::hexReference(4, 1, "AF=", af), FormField::hexReference(4, 6, "I=", i)};
  form.field(1).labelLeft = form.field(2).labelLeft = true;
  p.keys.press(key::kEnter).type("beef").press(key::kEnter);
  p.keys.press(key::kRight).press(key::kEnter).type("7").press(key::kEnter);
  run();
  EXPECT_EQ(af, 0xBEEF);
  EXPECT_EQ(i, 0x07);
  EXPECT_EQ(at(1, 1, 8), "AF=BEEF ");
  EXPECT_EQ(at(2, 6, 5), "I=07 ");
}

// Text that is no hex number, in any kind of hex field, is refused in an error box and the field
// keeps its value; a blank around the digits is no reason to refuse.
TEST_F(FormsTest, HexTextThatIsNoNumberIsRefused) {
  std::uint16_t word = 0x1234;
  std::uint8_t byte = 0x56;
  struct Case {
    const char* what;
    FormField field;
    const char* typed;
    const char* message;  // nullptr: taken
    std::uint16_t value;
  };
  const Case cases[] = {
      {"12G4 in a hex field", FormField::hexField(5, 2, "H", 0x9FF0, 4), "12G4",
       "\"12G4\" is not a hex number: the value is unchanged", 0x9FF0},
      {"ZZ in a 2-digit field", FormField::hexField(5, 2, "H", 0x04, 2), "ZZ",
       "\"ZZ\" is not a hex number: the value is unchanged", 0x04},
      {"1 2 in a word reference", FormField::hexReference(5, 2, "AF=", word), "1 2",
       "\"1 2\" is not a hex number: the value is unchanged", 0x1234},
      {"X in a byte reference", FormField::hexReference(5, 2, "I=", byte), "X",
       "\"X\" is not a hex number: the value is unchanged", 0x56},
      {"a blank before 7F", FormField::hexField(5, 2, "H", 0x04, 4), " 7F", nullptr, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool boxClosed : {false, true}) {
      again();
      form.fields = {c.field};
      p.keys.press(key::kEnter).type(c.typed).press(key::kEnter);
      if (c.message && boxClosed) p.keys.press(key::kEsc);
      run();
      if (c.message) {
        EXPECT_EQ(screenShows(c.message), !boxClosed);
      }
      EXPECT_EQ(form.field(1).hexValue(), c.value);
      // Under the box the field still shows what was typed; once the box is gone, its value.
      if (boxClosed || !c.message) {
        EXPECT_EQ(at(5, 2, form.field(1).digits), hexText(c.value, form.field(1).digits));
      }
    }
  }
}

// Esc on the input line keeps the value and the form open; Esc on the form closes it and puts
// the screen back.
TEST_F(FormsTest, EscOnTheInputLineThenOnTheForm) {
  form.fields = {FormField::decimal(3, 1, "Speed", 200, 1, 32767)};
  p.keys.press(key::kEnter).type("5").press(key::kEsc);
  run();
  EXPECT_EQ(form.field(1).number, 200);
  EXPECT_FALSE(forms->closed());
  EXPECT_EQ(at(3, 1, 11), "  200 Speed");
  p.keys.press(key::kEsc);
  forms->run(form);  // the form is still running: a second caller does not start it
  EXPECT_FALSE(forms->closed());
}

TEST_F(FormsTest, EscClosesTheFormAndRestoresTheScreen) {
  const std::string before = text(30, 4, 26);
  form.fields = {FormField::decimal(3, 1, "Speed", 200, 1, 32767)};
  p.keys.press(key::kEnter).type("5").press(key::kEsc).press(key::kEsc);
  forms->run(form);
  EXPECT_TRUE(forms->closed());
  EXPECT_EQ(text(30, 4, 26), before);
  EXPECT_EQ(form.field(1).number, 200);
}

// Alt+N converts hex fields with their digit count and only redraws a check box.
TEST_F(FormsTest, AltNConvertsHexFieldsOnly) {
  form.fields = {FormField::checkBox(3, 1, "Box", 'X', ' '), FormField::hexField(3, 2, "H", 0, 2)};
  p.keys.press({key::kAltN, key::kEsc});
  forms->run(form);
  EXPECT_TRUE(host->converted.empty());
  EXPECT_FALSE(form.field(1).set);
  p.keys.press({key::kDown, key::kAltN, key::kEsc});
  forms->run(form);
  EXPECT_EQ(host->converted, std::vector<int>{2});
  EXPECT_EQ(form.field(2).hex, 0x1234);
}

// F1 reaches the help check and every step reaches the dispatcher with the status line's command.
TEST_F(FormsTest, HelpAndDispatcherRunAfterEachStep) {
  form.fields = {FormField::checkBox(3, 1, "Box", 'X', ' ')};
  p.keys.press({key::kF1, key::kEsc});
  forms->run(form);
  EXPECT_EQ(host->helpShown, 1);
  ASSERT_GE(host->dispatched.size(), 2U);
  EXPECT_EQ(host->dispatched.front(), Command::kHelp);
  EXPECT_EQ(host->dispatched[1], Command::kNone);  // Esc has no command of its own
}

// Three texts of 4, 9 and 6 characters: a pop-up 13 columns wide and 5 rows high hangs below
// the field; Esc gives back the selection it started with, Enter the one moved to.
TEST_F(FormsTest, ChoicePopUp) {
  const std::vector<std::string> list = {"Uno.", "Nove.....", "Sei..."};
  form.fields = {FormField::choiceField(3, 2, "Pick", list, 1)};
  p.keys.press({key::kEnter, key::kDown});
  run();
  // The field is at screen column 33, row 6: the pop-up spans columns 33..45, rows 7..11.
  const Colours& c = app->screen().colours();
  EXPECT_EQ(attr(33, 7), c.choiceFrame);
  EXPECT_EQ(attr(45, 11), c.choiceFrame);
  EXPECT_NE(attr(46, 7), c.choiceFrame);
  EXPECT_NE(attr(33, 12), c.choiceFrame);
  EXPECT_NE(attr(32, 7), c.choiceFrame);
  EXPECT_EQ(text(34, 8, 6), " Uno. ");
  EXPECT_EQ(text(34, 9, 11), " Nove..... ");
  EXPECT_EQ(attr(35, 9), c.formFieldSelected);
  EXPECT_EQ(attr(35, 8), c.formField);

  again();
  p.keys.press({key::kEnter, key::kDown, key::kEsc});
  run();
  EXPECT_EQ(form.field(1).choice, 1);
  EXPECT_EQ(at(3, 2, 10), "Uno. Pick ");
  again();
  p.keys.press({key::kEnter, key::kDown, key::kDown, key::kDown, key::kEnter});
  run();
  EXPECT_EQ(form.field(1).choice, 3);
  EXPECT_EQ(at(3, 2, 12), "Sei... Pick ");
}

// The record layout, byte for byte: one record of each stored kind.
TEST(FormRecordTest, LayoutAndRoundTrip) {
  FormField box = FormField::checkBox(3, 5, " Auto-Reset", 'X', ' ', true);
  FormField::Record r = box.record();
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 5);
  EXPECT_EQ(r[2], 11);
  EXPECT_EQ(r[3], ' ');
  EXPECT_EQ(r[13], 't');
  EXPECT_EQ(r[14], 0);
  EXPECT_EQ(r[258], 0);
  EXPECT_EQ(r[259], 0);
  EXPECT_EQ((std::vector<int>{r[260], r[261], r[262], r[263]}), (std::vector<int>{1, 'X', ' ', 0}));

  FormField dec = FormField::decimal(2, 3, "TimeOut", 1000, 1, 32000);
  r = dec.record();
  EXPECT_EQ(r[259], 1);
  EXPECT_EQ((std::vector<int>{r[260], r[261], r[262], r[263], r[264], r[265]}),
            (std::vector<int>{0xE8, 0x03, 0x00, 0x7D, 0x01, 0x00}));

  FormField hex = FormField::hexField(3, 4, "PBufReg", 0x8105, 4);
  hex.labelLeft = true;
  r = hex.record();
  EXPECT_EQ(r[258], 1);
  EXPECT_EQ((std::vector<int>{r[259], r[260], r[261], r[262]}),
            (std::vector<int>{2, 0x05, 0x81, 4}));

  FormField real;
  real.kind = FieldKind::kReal;
  real.real = realBytes(-2.5);
  real.decimals = 2;
  for (const FormField& f : {box, dec, hex, real}) {
    const auto back = FormField::fromRecord(f.record());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record(), f.record());
  }
  EXPECT_DOUBLE_EQ(realValue(real.real), -2.5);
  EXPECT_DOUBLE_EQ(realValue(realBytes(200.125)), 200.125);
}

// Records that would refer to memory are never read back; their reference bytes are written 0.
TEST(FormRecordTest, ReferencesAreNeitherWrittenNorRead) {
  std::uint16_t variable = 0xFFFF;
  const std::vector<std::string> list = {"A", "B"};
  const FormField ref = FormField::hexReference(4, 1, "AF=", variable);
  const FormField choice = FormField::choiceField(1, 1, "C", list, 2);
  FormField::Record r = ref.record();
  EXPECT_EQ((std::vector<int>{r[259], r[260], r[261], r[262], r[263], r[264]}),
            (std::vector<int>{3, 0, 0, 0, 0, 4}));
  r = choice.record();
  EXPECT_EQ((std::vector<int>{r[259], r[260], r[261], r[262], r[263], r[264], r[265]}),
            (std::vector<int>{5, 2, 0, 0, 0, 0, 2}));
  EXPECT_FALSE(FormField::fromRecord(ref.record()));
  EXPECT_FALSE(FormField::fromRecord(choice.record()));
  r = FormField::checkBox(1, 1, "", 'X', ' ').record();
  r[259] = 6;
  EXPECT_FALSE(FormField::fromRecord(r));
  r[259] = 0;
  r[258] = 2;
  EXPECT_FALSE(FormField::fromRecord(r));
  r[258] = 0;
  r[260] = 2;
  EXPECT_FALSE(FormField::fromRecord(r));
}

}  // namespace
}  // namespace kavri
