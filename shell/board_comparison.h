#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/register_block.h"
#include "shell/debugger_views.h"
#include "shell/dispatcher.h"
#include "shell/object_commands.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/target.h"
#include "shell/toolkit.h"

namespace kavri {

// Compare Board (Options): the board behind a device and the built-in board run side by side.
// While it is on, every byte sent to the board goes to the built-in board as well, so both get
// the same object, the same registers and the same runs; at every stop the registers, the
// memory window's bytes and the port window's ports of both are compared and the first
// difference is shown: where, both values and the last instruction the built-in board ran.
class BoardComparison {
 public:
  struct Parts {
    Toolkit& tk;
    Program& program;
    Target& target;
    DebuggerViews& views;
    ObjectCommands& objects;
    const Settings& settings;
  };
  explicit BoardComparison(const Parts& parts);

  void registerCommands(Dispatcher& d);
  bool on() const { return on_; }
  // Compare Board: on (the target must be a board behind a device) or off again.
  void toggle();
  // After a stop whose registers arrived. A stop by Esc in a free run finds each board at its
  // own place, so it is said instead of compared.
  void atStop(bool byEsc);

  // One value compared: what it is ("A", "memory 9000H", "port 40H"), its digits, both values.
  struct Difference {
    std::string what;
    int digits;
    unsigned board, builtIn;
  };
  // The message of a difference; `last` is the last instruction's text, or why it is not known.
  static std::string message(const Difference& d, std::string_view last);

  static constexpr std::string_view kNeedsDevice =
      "Compare Board: the target is the built-in board; start KAVRI with the board on --com1 "
      "and --com2 to compare it";
  static constexpr std::string_view kOn =
      "Compare Board on: the built-in board runs what the board runs; every stop compares them";
  static constexpr std::string_view kOff = "Compare Board off";
  static constexpr std::string_view kEscStop =
      "Compare Board: Esc stopped each board where it found it, so this stop is not compared; "
      "memory the program wrote before it may differ between them";

 private:
  std::optional<Difference> firstDifference();
  std::string lastInstruction(const Target::BuiltInStop& stop) const;

  Toolkit& tk_;
  Program& program_;
  Target& target_;
  DebuggerViews& views_;
  ObjectCommands& objects_;
  const Settings& settings_;
  bool on_ = false;
  bool stopped_ = false;  // the built-in board had to be stopped at this stop
  std::string last_;      // the last instruction of this stop
};

}  // namespace kavri
