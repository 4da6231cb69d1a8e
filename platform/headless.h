#pragma once
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace kavri {

// Thrown by scripted keys when the program waits for a key after the script has run out; the
// test harness catches it and ends the program there.
struct ScriptEnded : std::exception {
  const char* what() const noexcept override { return "key script ended"; }
};

// Keys for tests, each due at a point of virtual time. A key is waiting once the virtual clock
// has reached its time; reading a key that is not due yet moves the clock forward to it, as if
// the program had waited.
class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(VirtualClock& clock) : clock_(clock) {}

  ScriptedKeys& press(KeyCode k);
  ScriptedKeys& press(std::initializer_list<KeyCode> keys);
  // Types code page 437 characters with their US-keyboard key codes.
  ScriptedKeys& type(std::string_view text);
  // The next key comes `ms` milliseconds after the one before it.
  ScriptedKeys& after(std::uint32_t ms);
  // The program is asked to end by `sig` at this point of the script: where it next looks at the
  // keyboard it gets TerminationRequested.
  ScriptedKeys& endBySignal(int sig);
  // What keyNotice() answers (a terminal that cannot tell some keys apart).
  std::string notice;

  bool keyWaiting() override;
  KeyCode readKey() override;
  std::string keyNotice() const override { return notice; }
  bool empty() const { return script_.empty(); }
  std::size_t pending() const { return script_.size(); }

 private:
  struct Entry {
    KeyCode key;
    std::uint64_t due;
    int signal = 0;  // not a key: the request to end
  };
  void takeSignal();
  VirtualClock& clock_;
  std::deque<Entry> script_;
  std::uint64_t lastDue_ = 0;
  std::uint64_t gap_ = 0;
};

// A display that keeps a copy of what was presented last.
class MemoryDisplay final : public Display {
 public:
  void present(const VideoMemory& video, const HardwareCursor& cursor) override {
    video_ = video;
    cursor_ = cursor;
    ++presents_;
  }
  const VideoMemory& video() const { return video_; }
  const HardwareCursor& cursor() const { return cursor_; }
  int presents() const { return presents_; }
  int colourCount() const override { return colours_; }
  void setColourCount(int n) { colours_ = n; }

 private:
  int colours_ = 16;
  VideoMemory video_;
  HardwareCursor cursor_;
  int presents_ = 0;
};

// Everything a program needs from its host, for tests: virtual time, scripted keys and an
// in-memory terminal.
struct HeadlessPlatform {
  VirtualClock clock;
  ScriptedKeys keys{clock};
  MemoryDisplay display;
};

// One screen row (0-based) as UTF-8 text, code page 437 shown as Unicode.
std::string screenRow(const VideoMemory& video, int row);
// `count` cells from 1-based screen column `col` of 1-based row `row`, as UTF-8 text.
std::string screenText(const VideoMemory& video, int col, int row, int count);
// The attributes of one row (0-based), as two hex digits per cell.
std::string attrRow(const VideoMemory& video, int row);
// A whole-screen dump for golden files: 25 text rows, a separator, 25 rows of attribute letters,
// the legend of the letters (letter=hex attribute, in order of first appearance) and the cursor.
std::string dumpScreen(const VideoMemory& video, const HardwareCursor& cursor);

}  // namespace kavri
