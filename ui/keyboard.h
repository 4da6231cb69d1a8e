#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace kavri {

// All keyboard input goes through here into the last key; keys one level does not use stay in
// it for the level above. Also the two line editors: the input line for dialogs and form fields
// (cancellable) and the input field, the in-place editor with sideways scrolling.
class Keyboard {
 public:
  Keyboard(KeySource& keys, Display& display, Screen& screen)
      : keys_(keys), display_(display), screen_(screen) {}

  // The last key: read by waitForKey and pollKey, left for the level above until someone takes
  // it. putKey stands a key in for the next reader (a pull-down closes on Enter that way).
  KeyCode lastKey() const { return lastKey_; }
  void clearKey() { lastKey_ = key::kNone; }
  KeyCode takeKey() {
    const KeyCode k = lastKey_;
    lastKey_ = key::kNone;
    return k;
  }
  void putKey(KeyCode k) { lastKey_ = k; }
  // The last key goes back in front of the keys typed ahead: the next pollKey or waitForKey
  // reads it again. The last key is empty then. (Compile gives back the key that stopped it.)
  void unreadKey();

  // Reads a waiting key into the last key; false (last key untouched) when none is waiting.
  bool pollKey();
  // What a busy loop that leaves the keys alone calls instead of pollKey: the screen is shown
  // now and then (at most every 40 ms), and every key typed meanwhile waits for its reader.
  void showProgress();
  // Shows the screen, then blocks until a key arrives and stores it in the last key.
  void waitForKey();
  // Sends the screen to the display now.
  void present();
  // What the key source says it cannot tell apart, to be said once; empty when nothing.
  std::string keyNotice() const { return keys_.keyNotice(); }

  // Edits `text` at (col, row) of the current window; returns the new text, or `text` itself on
  // Esc (and when Enter is the very first key). The ending key (Esc or Enter) stays in lastKey.
  std::string inputLine(int col, int row, std::string_view text, int maxLength, bool upperCase,
                        bool* changed = nullptr);
  // Edits `text` in place starting with the key already in lastKey; returns when a key arrives
  // that is not its own, leaving that key in lastKey. `pos` is the 1-based cursor position,
  // kept by the caller between calls. A character the text cannot take (it holds maxLength
  // characters, and the character would be added or inserted) is not its own either.
  std::string inputField(int col, int row, std::string_view text, int maxLength, int& pos,
                         bool upperCase, bool* changed, std::uint8_t attr);
  // The changed text of an input field that a signal asking the program to end
  // (TerminationRequested) left, once; nothing when none did.
  std::optional<std::string> takeInterruptedField() { return std::exchange(interruptedField_, {}); }

 private:
  bool inputLineKeepsText() const;

  KeyCode lastKey_ = key::kNone;
  KeyCode unread_ = key::kNone;  // a key given back, read before the key source
  std::optional<std::string> interruptedField_;
  KeySource& keys_;
  Display& display_;
  Screen& screen_;
  std::uint64_t lastPresentMs_ = 0;
  bool presentedOnce_ = false;
};

}  // namespace kavri
