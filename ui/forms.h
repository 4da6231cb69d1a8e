#pragma once
#include <cstdint>

namespace kavri {

// What a form needs from above the toolkit: Alt+N runs the conversion dialog on a field's value,
// and after each step the program's help-key check (F1) runs. The program sets it after
// construction (setHost), as the menus get their help viewer, so the toolkit depends on nothing
// above it.
class FormHost {
 public:
  virtual ~FormHost() = default;
  virtual void convert(std::uint16_t& value, int digits) = 0;
  // True when the selected command was Help and its page was shown.
  virtual bool helpKeyCheck() = 0;
};

// The forms' shared state: the form closed flag (only one form runs at a time) and the host.
// The form steps join this owner.
class Forms {
 public:
  void setHost(FormHost* host) { host_ = host; }
  bool closed() const { return closed_; }

 private:
  FormHost* host_ = nullptr;
  bool closed_ = true;
};

}  // namespace kavri
