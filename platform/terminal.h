#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/display.h"
#include "platform/held_modifiers.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace kavri {

// The user's terminal, through its terminfo description: shows video memory and the hardware
// cursor, sending only what changed, and turns the keyboard into PC key codes.
//
//   Terminal term;        // nothing happens yet
//   term.start();         // enters full-screen mode; throws std::runtime_error if it cannot
//   ... term.present(video, cursor); KeyCode k = term.readKey(); ...
//   term.stop();          // or let the destructor do it
//
// The terminal is restored on every way out: stop(), the destructor (also during unwinding),
// and the fatal signals SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT (the handler restores the terminal, then the signal takes its default course).
// SIGTSTP restores the terminal and stops; on SIGCONT the screen is entered and drawn again.
// A change of window size redraws. Only one Terminal may be started at a time.
class Terminal final : public Display, public KeySource {
 public:
  struct Options {
    std::FILE* in = nullptr;         // stdin when null
    std::FILE* out = nullptr;        // stdout when null
    const char* termType = nullptr;  // $TERM when null
    // Install the signal handlers described above. Without them the signals keep what they had.
    bool handleSignals = true;
    // How long after an ESC (or a partial escape sequence) the next byte may come and still
    // belong to it; a lone ESC is Esc once this has passed.
    int escapeWaitMs = 25;
    // Where the modifiers held with a function or cursor key are read when its sequence leaves
    // them out; null: the Linux console's shift state of the input terminal. Used when it
    // answers at start; a terminal of type linux where it does not gets keyNotice().
    ModifierProbe* modifiers = nullptr;
    // The monotonic clock, in nanoseconds, that spaces keyWaiting()'s looks at the terminal;
    // the system's monotonic clock when empty. Tests hold it still to see the spacing.
    std::function<std::uint64_t()> monotonicNs;
  };

  // keyWaiting() looks at the terminal (two system calls) at most once in this much real time;
  // a key typed meanwhile is seen at the next look. Busy loops that ask before each small piece
  // of work then pay for the question only a few thousand times a second.
  static constexpr std::uint64_t kLookIntervalNs = 200'000;

  Terminal();
  explicit Terminal(const Options& options);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sets the character-type locale from the environment, then enters full-screen mode.
  void start();
  // Leaves full-screen mode and restores the terminal as it was; does nothing when not started.
  void stop();
  bool started() const;

  // Sends the cells that changed since the last call and places the cursor: hidden, underline
  // (overwrite) or block (insert). A terminal smaller than 80 x 25 shows a one-line notice
  // instead until it is made large enough.
  void present(const VideoMemory& video, const HardwareCursor& cursor) override;
  // Never blocks. A key already decoded, a signal or a change of window size is seen at once;
  // new input at most kLookIntervalNs after the last look.
  bool keyWaiting() override;
  // Blocks in poll() until a key is there; redraws when the window changes size meanwhile.
  KeyCode readKey() override;
  // On a terminal of type linux whose shift state cannot be read: that Ctrl and Alt with the F
  // keys arrive as the plain keys, the reason, and the chords that give them.
  std::string keyNotice() const override;
  // Whether the held modifiers are read from the console (the probe answered at start).
  bool readsHeldModifiers() const;

  // What the terminal turned out to be: the colours used (0, 8 or 16), whether glyphs go out
  // as UTF-8, and the current size.
  int colours() const;
  int colourCount() const override { return colours(); }
  bool utf8() const;
  int cols() const;
  int rows() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavri
