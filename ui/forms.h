#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/field_record.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace kavri {

// What a form needs from above the toolkit: Alt+N runs the conversion dialog on a field's value,
// and after each step the program's help-key check (F1) and its dispatcher run. The program sets
// it after construction (setHost), as the menus get their help viewer, so the toolkit depends on
// nothing above it.
class FormHost {
 public:
  virtual ~FormHost() = default;
  virtual void convert(std::uint16_t& value, int digits) = 0;
  // True when the selected command was Help and its page was shown.
  virtual bool helpKeyCheck() = 0;
  // Runs the selected command (the dispatcher) and clears it.
  virtual void dispatch() = 0;
};

// The help page of the error box that refuses text that is no hex number.
inline constexpr std::string_view kNotHexTopic = "Not a hex number";
// The value of text typed into a hex field (typedHex). When it is no hex number an error box says
// so, naming the text, and nullopt comes back: the caller keeps the value it had. Every hex field
// (forms, the memory and port windows, the converter) reads its typed text through here.
std::optional<std::uint16_t> acceptTypedHex(Menus& menus, std::string_view typed);

// One field of a form: its record (config/field_record.h) held typed, and what exists only in
// this process — a hex reference field's variable and a choice field's list, whose record bytes
// are written as 0 and never read back.
struct FormField : FieldRecord {
  using Record = Bytes;
  static constexpr std::size_t kChoiceMax = 40;  // characters of a choice text shown

  FormField() = default;
  explicit FormField(const FieldRecord& record) : FieldRecord(record) {}

  // Hex reference field: a word or (I and R) a byte of the program.
  std::uint16_t* wordVariable = nullptr;
  std::uint8_t* byteVariable = nullptr;
  // Choice field: the texts the 1-based selection picks from.
  const std::vector<std::string>* choices = nullptr;

  // A field of `kind` with its place and label; the factories below fill in the rest.
  static FormField at(int column, int row, std::string label, FieldKind kind);
  static FormField checkBox(int column, int row, std::string label, char markSet, char markClear,
                            bool set = false);
  static FormField decimal(int column, int row, std::string label, std::int16_t value,
                           std::int16_t minimum, std::int16_t maximum);
  static FormField hexField(int column, int row, std::string label, std::uint16_t value,
                            int digits);
  static FormField hexReference(int column, int row, std::string label, std::uint16_t& variable,
                                int digits = 4);
  static FormField hexReference(int column, int row, std::string label, std::uint8_t& variable);
  static FormField choiceField(int column, int row, std::string label,
                               const std::vector<std::string>& list, int selected = 1);

  // The hex value the field shows: its own, or its variable's.
  std::uint16_t hexValue() const;
  void setHexValue(std::uint16_t value);

  // The record bytes of this field (encodeRecord with the choice list's length).
  Record record() const;
  // A field read from record bytes (decodeRecord): nullopt for what that refuses.
  static std::optional<FormField> fromRecord(std::span<const std::uint8_t, kRecordSize> bytes);
};

// A form: the header (window with frame, title, fields per row, status line) and its fields.
struct Form {
  WindowRect window;
  std::string title;
  int rowStep = 1;
  std::vector<FormField> fields;
  const StatusLine* status = nullptr;
  // The fields' numbers in the order the cursor visits them, when that is not their own order
  // (a field added to a stored layout but shown among the first ones).
  std::vector<int> order;

  int fieldCount() const { return static_cast<int>(fields.size()); }
  // Where field n comes in the cursor's order (1 = first), and the field at that place.
  int place(int n) const;
  int fieldAtPlace(int p) const;
  FormField& field(int n) { return fields.at(static_cast<std::size_t>(n - 1)); }
  const FormField& field(int n) const { return fields.at(static_cast<std::size_t>(n - 1)); }
  // Columns and rows inside the frame.
  int interiorWidth() const { return window.right - window.left - 1; }
  int interiorHeight() const { return window.bottom - window.top - 1; }
};

// The forms' shared state (the form closed flag: only one form runs at a time, the current form
// field) and their steps. A step acts on the last key and waits for the next one, leaving it for
// the caller, so the dispatcher stays in the loop while a form is open.
class Forms {
 public:
  Forms(Screen& screen, Keyboard& keyboard, Menus& menus)
      : screen_(screen), keyboard_(keyboard), menus_(menus) {}

  void setHost(FormHost* host) { host_ = host; }
  bool closed() const { return closed_; }
  int currentField() const { return current_; }

  // Shows field n in the current window (the form's interior).
  void drawField(const Form& form, int n, bool highlighted);
  // Lets the user change field n (Enter on the field).
  void editField(Form& form, int n);
  // The pop-up list below the field at (x, y) of the current window; the choice on Enter, the
  // selection passed in on Esc.
  int pickChoice(const std::vector<std::string>& list, int selected, int x, int y);

  // One step of a form drawn in its header's area (a permanent pane). `afterKey` runs once the
  // step has acted on a key, before it waits for the next one.
  void formStep(Form& form, const std::function<void()>& afterKey = {});
  // One step of a form in a window of its own, opened at the first step and closed after Esc.
  void runFormStep(Form& form, const std::function<void()>& afterKey = {});
  // The calling pattern: nothing when another form runs; else steps until Esc, mapping each key
  // through the form's status line, with F1 help and the dispatcher after every step.
  // `afterKey` runs after the form has acted on each key (and after the command that key chose
  // has run), before the screen is shown for the next key.
  void run(Form& form, bool ownWindow = true, const std::function<void()>& afterKey = {});

 private:
  void drawChoiceRow(const std::vector<std::string>& list, int i, bool selected);

  Screen& screen_;
  Keyboard& keyboard_;
  Menus& menus_;
  FormHost* host_ = nullptr;
  bool closed_ = true;
  int current_ = 1;
};

}  // namespace kavri
