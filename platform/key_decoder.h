#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/held_modifiers.h"
#include "platform/keys.h"

namespace kavri {

// Turns what the terminal sends (bytes or characters, function-key codes with their terminfo
// names, and "nothing came within the short wait") into PC key codes. It holds no terminal: the
// terminal feeds it, so the whole key map is testable without one.
//
// Esc is told from Alt+key by time: after an ESC the decoder waits for the caller to report
// either the next input or that the short wait ran out (waitExpired()). Escape sequences arrive
// as their separate characters; the decoder collects them and either maps them (its own table,
// then the terminal description's keys given with addTerminfoKey()) or drops them whole. An ESC
// straight before a sequence that maps is Alt with that key (rxvt sends Alt-F7 as ESC + F7);
// before one that does not, and before a lone ESC, it is Esc.
//
// Ctrl-\ starts a chord for keys that terminals or desktops commonly swallow:
//   Ctrl-\ 1..9 0        F1..F10          (or Ctrl-\ F1..F10)
//   Ctrl-\ s|c|a digit   Shift/Ctrl/Alt-F1..F10 (or the letter and then an F key)
//   Ctrl-\ a letter      Alt+letter (also Alt with punctuation: Ctrl-\ a ; is Alt-;)
//   Ctrl-\ PgUp/PgDn/Home/End/arrows   their Ctrl forms
//   Ctrl-\ Ctrl-\        the Ctrl-\ key itself
// Anything else cancels the chord and is dropped with it.
//
// Bytes of 0x80 and up (feedByte()): in UTF-8 they are assembled into characters, and a byte that
// cannot be part of one (a stray continuation byte, a byte that never starts a character, a
// sequence broken by another byte or cut by the short wait) is a Meta key, as terminals send Alt
// when "meta sends the high bit": Alt with the byte less 0x80 (0xE6 is Alt-F). In ASCII every
// such byte is a Meta key. Characters the terminal itself encoded as UTF-8 (a Meta key sent as
// "æ") are text: nothing tells them from the letter typed.
class KeyDecoder {
 public:
  enum class Encoding { kUtf8, kAscii };
  explicit KeyDecoder(Encoding encoding = Encoding::kUtf8) : encoding_(encoding) {}

  // A key input layer that matches sequences itself (curses) may bind each known sequence (see
  // knownSequences()) to the function-key code kBoundBase + its index and feed that code;
  // curses keeps key codes in 16 bits and numbers its own extended keys upwards from KEY_MAX,
  // far below this.
  static constexpr int kBoundBase = 0x8000;
  static int boundCode(std::size_t index) { return kBoundBase + static_cast<int>(index); }

  // A character as the input layer returns it (a Unicode code point).
  void feedChar(char32_t c);
  // A byte as read from the terminal, in the encoding given at construction.
  void feedByte(std::uint8_t b);
  // A function-key code (KEY_* or an extended code) and its name from keyname().
  void feedKey(int code, std::string_view name);
  // A key sequence from the terminal's description with its capability name (kf13, khome,
  // kUP5): kept when the decoder's own table lacks the sequence, it is an ESC [ or ESC O
  // sequence (the forms the decoder collects) and it names a key the program uses.
  void addTerminfoKey(std::string_view sequence, std::string_view capability);
  // The short wait after an ESC or a partial escape sequence ran out with nothing behind it.
  void waitExpired();

  // True while the decoder waits for more input that must come at once (after ESC, or inside an
  // escape sequence); the caller waits only briefly and then calls waitExpired().
  bool needsMore() const { return state_ != State::kIdle || !utf8_.empty(); }
  // True while a Ctrl-\ chord waits for its next key; there is no time limit.
  bool inChord() const { return chord_ != Chord::kNone; }

  bool hasKey() const { return !ready_.empty(); }
  KeyCode take();
  // Drops the keys decoded so far and a chord under way (keys typed while the user cannot see
  // the screen). An escape sequence under way is kept, so that its tail is not read as text.
  void discardKeys();

  // Where the terminal's sequences leave the modifiers out (the Linux console sends Ctrl-F7 as
  // F7), a function or cursor key that arrives plain takes the Ctrl or Alt the probe says is
  // held (Ctrl wins). Keys made by the chord are left as they are. Null: no probe.
  void setModifierProbe(ModifierProbe* probe) { probe_ = probe; }
  // The form of the plain function or cursor key `k` with the modifiers `held`; any other key
  // as it is.
  static KeyCode withHeld(KeyCode k, const HeldModifiers& held);

  // The xterm, rxvt and Linux console key sequences this decoder knows, with their key codes.
  // They come before the terminal description's keys, so a sequence means the same key whatever
  // $TERM says.
  static const std::vector<std::pair<std::string, KeyCode>>& knownSequences();

 private:
  enum class State { kIdle, kEsc, kCsi, kSs3 };
  enum class Chord { kNone, kPrefix, kModifier };

  // A decoded key: queued, or taken by a chord.
  void emit(KeyCode k);
  // A key decoded from a sequence or a function-key code, before the probe's modifiers.
  void emitSequenceKey(KeyCode k);
  void plainChar(char32_t c);
  void altChar(char32_t c);
  void chordInput(KeyCode k);
  void endSequence();
  void dropSequence();
  // The ESC held in front of the current ESC or sequence, when there is one, was Esc.
  void flushEscBefore();
  static KeyCode altOfKnown(KeyCode k);
  std::optional<KeyCode> terminfoKey(const std::string& sequence) const;
  void metaByte(std::uint8_t b);
  void flushUtf8AsMeta();

  Encoding encoding_;
  std::string utf8_;            // the bytes of a UTF-8 character collected so far
  std::size_t utf8Length_ = 0;  // how many bytes that character has
  State state_ = State::kIdle;
  std::string seq_;         // the escape sequence collected so far
  bool escBefore_ = false;  // an ESC came straight before the one that started it
  // The terminal description's key sequences with their capability names.
  std::vector<std::pair<std::string, std::string>> terminfoKeys_;
  Chord chord_ = Chord::kNone;
  int chordMod_ = 0;  // modifier chosen inside a chord
  std::deque<KeyCode> ready_;
  ModifierProbe* probe_ = nullptr;
};

}  // namespace kavri
