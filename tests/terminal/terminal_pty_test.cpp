// kavri::Terminal on a pseudo-terminal: real curses, several terminal types, what goes out and
// what comes back as keys.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "pty_pair.h"

namespace kavri {
namespace {

using testing::PtyPair;

// Runs with a given character-type locale in the environment (the Terminal takes it from there).
class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override { useLocale("C.UTF-8"); }
  void TearDown() override {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  void useLocale(const char* name) {
    if (!savedTaken_) {
      if (const char* v = std::getenv("LC_ALL")) saved_ = v;
      savedTaken_ = true;
    }
    setenv("LC_ALL", name, 1);
  }
  static Terminal::Options on(PtyPair& pty, const char* term) {
    Terminal::Options o;
    o.in = pty.in();
    o.out = pty.out();
    o.termType = term;
    o.handleSignals = false;
    return o;
  }

 private:
  std::optional<std::string> saved_;
  bool savedTaken_ = false;
};

// The next key, polling keyWaiting() so a lost key fails the test instead of hanging it.
std::optional<KeyCode> nextKey(Terminal& t, int deadlineMs = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!t.keyWaiting()) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return t.readKey();
}

TEST_F(TerminalOnPty, KeySequencesMeanTheSameKeyUnderEveryTerminalType) {
  struct Case {
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"\x1b[18;5~", key::kCtrlF7},
      {"\x1b[1;5Q", key::kCtrlF2},
      {"\x1b[5;5~", key::kCtrlPgUp},
      {"\x1b[6;5~", key::kCtrlPgDn},
      {"\x1bOP", key::kF1},
      {"\x1b[15~", key::kF5},
      {"\x1b[21~", key::kF10},
      {"\x1b[1;3S", key::kAltF4},
      {"\x1b[17;3~", key::kAltF6},
      {"\x1b[20;5~", key::kCtrlF9},
      {"\x1b[A", key::kUp},
      {"\x1bOA", key::kUp},
      {"\x1b[2~", key::kIns},
      {"\x1b[3~", key::kDel},
      {"\x1b[H", key::kHome},
      {"\x1b[4~", key::kEnd},
      {"\x7f", key::kBackspace},
      {"\r", key::kEnter},
      {"\x1b"
       "f",
       key::alt('f')},
      {"\xc3\xa9", 0x0082},
      {"\x1b[1;9Zq", 0x1071},
      {"\x1b[20^", key::kCtrlF9},
      {"\x1b\x1b[18~", key::kAltF7},
      {"\x0e", 0x310E},
      {"F", 0x2146},
  };
  for (const char* type : {"xterm-256color", "tmux-256color", "screen-256color", "linux",
                           "rxvt-unicode-256color", "vt100"}) {
    SCOPED_TRACE(type);
    PtyPair pty;
    Terminal t(on(pty, type));
    t.start();
    for (const Case& c : cases) {
      pty.type(c.bytes);
      EXPECT_EQ(nextKey(t), c.key) << "bytes ESC" << (c.bytes + 1);
    }
    t.stop();
  }
}

// A probe that says which modifiers are held, as the Linux console's shift state does.
class FakeModifiers final : public ModifierProbe {
 public:
  std::optional<HeldModifiers> held() override {
    return answers ? std::optional(now) : std::nullopt;
  }
  std::string why() const override { return "refused"; }
  bool answers = true;
  HeldModifiers now;
};

// Where the console sends Ctrl-F7 as F7, the held Ctrl read from the console makes it Ctrl-F7;
// a chord's F key is left alone.
TEST_F(TerminalOnPty, AConsolesPlainFKeyTakesTheModifierHeld) {
  PtyPair pty;
  FakeModifiers probe;
  Terminal::Options o = on(pty, "linux");
  o.modifiers = &probe;
  Terminal t(o);
  t.start();
  EXPECT_TRUE(t.readsHeldModifiers());
  EXPECT_EQ(t.keyNotice(), "");
  const struct {
    HeldModifiers held;
    const char* bytes;
    KeyCode key;
  } cases[] = {
      {{false, true, false}, "\x1b[18~", key::kCtrlF7},
      {{false, true, false}, "\x1b[[B", key::kCtrlF2},
      {{false, true, false}, "\x1b[19~", key::kCtrlF8},
      {{false, true, false}, "\x1b[20~", key::kCtrlF9},
      {{false, true, false}, "\x1b[6~", key::kCtrlPgDn},
      {{false, false, true}, "\x1b[17~", key::kAltF6},
      {{false, true, true}, "\x1b[15~", key::kCtrlF5},
      {{true, false, false}, "\x1b[18~", key::kF7},
      {{false, false, false}, "\x1b[18~", key::kF7},
      {{false, true, false},
       "\x1c"
       "7",
       key::kF7},  // the chord Ctrl-\ 7 is F7 as typed
      {{false, true, false}, "x", 0x2D78},
  };
  for (const auto& c : cases) {
    probe.now = c.held;
    pty.type(c.bytes);
    EXPECT_EQ(nextKey(t), c.key) << "bytes " << c.bytes + 1;
  }
  t.stop();
}

// Where the shift state cannot be read, a terminal of type linux says so once, with the reason
// and the chords; another type has nothing to say (its sequences carry the modifiers). On a
// pseudo-terminal the console's own request is refused.
TEST_F(TerminalOnPty, ATerminalOfTypeLinuxWithoutTheShiftStateSaysSo) {
  for (const char* type : {"linux", "xterm-256color"}) {
    SCOPED_TRACE(type);
    PtyPair pty;
    Terminal t(on(pty, type));
    t.start();
    EXPECT_FALSE(t.readsHeldModifiers());
    if (std::string(type) == "linux") {
      EXPECT_NE(t.keyNotice().find("which keys are held cannot be read here ("), std::string::npos)
          << t.keyNotice();
      EXPECT_NE(t.keyNotice().find("Ctrl-\\ c 7 = Ctrl-F7"), std::string::npos);
    } else {
      EXPECT_EQ(t.keyNotice(), "");
    }
    pty.type("\x1b[18~");
    EXPECT_EQ(nextKey(t), key::kF7);
    t.stop();
  }
}

TEST_F(TerminalOnPty, LoneEscIsEscOnceTheWaitHasPassed) {
  PtyPair pty;
  Terminal t(on(pty, "xterm-256color"));
  t.start();
  pty.type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(t.keyWaiting());  // might still become Alt+key
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(nextKey(t), key::kEsc);
  // readKey() itself waits out the delay when it is blocked in poll().
  pty.type("\x1b");
  EXPECT_EQ(t.readKey(), key::kEsc);
}

// A key typed between two looks at the terminal is seen once the look interval has passed, and
// not before: the key check of a busy loop costs no system call while the interval runs.
TEST_F(TerminalOnPty, KeyWaitingLooksAtTheTerminalOncePerInterval) {
  PtyPair pty;
  std::uint64_t now = 1'000'000'000;
  Terminal::Options o = on(pty, "xterm-256color");
  o.monotonicNs = [&now] { return now; };
  Terminal t(o);
  t.start();
  EXPECT_FALSE(t.keyWaiting());  // the first call looks, and starts the interval
  for (const char* bytes : {"a", "\x1b[15~"}) {
    pty.type(bytes);
    // The bytes have reached the terminal's side before the question is asked.
    pollfd p{::fileno(pty.in()), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    now += Terminal::kLookIntervalNs - 1;
    EXPECT_FALSE(t.keyWaiting()) << "looked again within the interval";
    now += 1;
    EXPECT_TRUE(t.keyWaiting()) << "did not look once the interval had passed";
    // Decoded and waiting, the key is there on every call, the clock standing still.
    EXPECT_TRUE(t.keyWaiting());
    EXPECT_EQ(t.readKey(), bytes[0] == 'a' ? KeyCode{0x1E61} : key::kF5);
    EXPECT_FALSE(t.keyWaiting());
  }
  t.stop();
}

TEST_F(TerminalOnPty, SendsOnlyWhatChanged) {
  PtyPair pty;
  Terminal t(on(pty, "xterm-256color"));
  t.start();
  pty.drain();
  VideoMemory v;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int col = 0; col < VideoMemory::kCols; ++col) {
      v.at(col, row) = Cell{static_cast<std::uint8_t>('A' + (col + row) % 26), 0x1F};
    }
  }
  const HardwareCursor hidden{0, VideoMemory::kRows};
  t.present(v, hidden);
  EXPECT_GT(pty.drain().size(), 2000u);
  t.present(v, hidden);
  EXPECT_EQ(pty.drain(), "");
  v.at(40, 12) = Cell{0xC9, 0x4E};
  t.present(v, hidden);
  const std::string one = pty.drain();
  EXPECT_NE(one.find("\xe2\x95\x94"), std::string::npos);  // the glyph went out as UTF-8
  EXPECT_LT(one.size(), 64u) << one;  // position, colours, glyph, attributes off: not a row
}

// A change of style goes out as one sequence holding only what changed (a reset first where bold
// or reverse go off), and nothing after an update puts the terminal back to normal: the style
// and the cursor's place carry over to the next update.
TEST_F(TerminalOnPty, AChangeSendsOneCombinedStyleAndNoReset) {
  struct Case {
    const char* type;
    std::string yellowOnRed, again, greyOnBlack;
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[13;41H\x1b[93;41mX", "Y", "\x1b[37;40mZ"},
      {"linux", "\x1b[13;41H\x1b[33;41mX", "Y", "\x1b[0;37;40mZ"},  // bright is bold
      {"vt100", "\x1b[13;41HX", "Y", "\x1b[0mZ"},  // bold and reverse stand in for colours
  };
  const HardwareCursor hidden{0, VideoMemory::kRows};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PtyPair pty;
    Terminal t(on(pty, c.type));
    t.start();
    VideoMemory v;
    for (int row = 0; row < VideoMemory::kRows; ++row) {
      for (int col = 0; col < VideoMemory::kCols; ++col) v.at(col, row) = Cell{'A', 0x1F};
    }
    t.present(v, hidden);
    pty.drain();
    v.at(40, 12) = Cell{'X', 0x4E};
    t.present(v, hidden);
    EXPECT_EQ(pty.drain(), c.yellowOnRed);
    v.at(41, 12) = Cell{'Y', 0x4E};
    t.present(v, hidden);
    EXPECT_EQ(pty.drain(), c.again);
    v.at(42, 12) = Cell{'Z', 0x07};
    t.present(v, hidden);
    EXPECT_EQ(pty.drain(), c.greyOnBlack);
    t.stop();
  }
}

// Where writing the bottom right cell would scroll the screen (automatic margins without the
// delayed wrap, and no way to turn them off: TERM=ansi), that cell is left unwritten.
TEST_F(TerminalOnPty, TheBottomRightCellIsNotWrittenWhereItWouldScroll) {
  const HardwareCursor hidden{0, VideoMemory::kRows};
  for (const auto& [type, sent] : {std::pair{"xterm-256color", true}, std::pair{"ansi", false}}) {
    SCOPED_TRACE(type);
    PtyPair pty;
    Terminal t(on(pty, type));
    t.start();
    VideoMemory v;
    t.present(v, hidden);
    pty.drain();
    v.at(VideoMemory::kCols - 1, VideoMemory::kRows - 1) = Cell{'Q', 0x07};
    v.at(VideoMemory::kCols - 2, VideoMemory::kRows - 1) = Cell{'P', 0x07};
    t.present(v, hidden);
    const std::string out = pty.drain();
    EXPECT_NE(out.find('P'), std::string::npos) << out;
    EXPECT_EQ(out.find('Q') != std::string::npos, sent) << out;
    t.stop();
  }
}

// Keys typed ahead (several in one write) do not hold a frame back: each present before a
// wait for a key reaches the terminal, so a dialog that has the keyboard is on the screen.
TEST_F(TerminalOnPty, AFramePresentedWhileKeysWaitIsSent) {
  PtyPair pty;
  Terminal t(on(pty, "xterm-256color"));
  t.start();
  pty.drain();
  VideoMemory v;
  const HardwareCursor hidden{0, VideoMemory::kRows};
  pty.type("abc");
  // The pseudo-terminal passes the bytes on in the background: wait until they can be read.
  pollfd typedAhead{::fileno(pty.in()), POLLIN, 0};
  ASSERT_EQ(::poll(&typedAhead, 1, 2000), 1);
  std::string typed;
  for (int step = 0; step < 3; ++step) {
    // The dialog's text changes with each key read, as a loop redraws before its next wait.
    // Ten rows, more than curses draws before it looks for input.
    const std::string text(8, static_cast<char>('K' + step));
    for (int row = 5; row < 15; ++row)
      for (std::size_t i = 0; i < text.size(); ++i)
        v.at(30 + static_cast<int>(i), row) = Cell{static_cast<std::uint8_t>(text[i]), 0x70};
    t.present(v, hidden);
    const std::string sent = pty.drain();
    std::size_t rows = 0;
    for (std::size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + 1))
      ++rows;
    EXPECT_EQ(rows, 10u) << step;
    const std::optional<KeyCode> k = nextKey(t);
    ASSERT_TRUE(k.has_value());
    typed += static_cast<char>(key::charOf(*k));
  }
  EXPECT_EQ(typed, "abc");
}

TEST_F(TerminalOnPty, CursorShapeAndItsRestore) {
  PtyPair pty;
  Terminal t(on(pty, "tmux-256color"));
  t.start();
  const std::string start = pty.drain();
  EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(start.find("\x1b[?25l"), std::string::npos);  // hidden until a cursor is shown
  VideoMemory v;
  t.present(v, HardwareCursor{5, 3, 12, 13});
  std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b[4 q"), std::string::npos) << "underline";
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4;6H"), std::string::npos) << "at column 5, row 3";
  t.present(v, HardwareCursor{5, 3, 0, 13});
  EXPECT_NE(pty.drain().find("\x1b[2 q"), std::string::npos) << "block";
  t.present(v, HardwareCursor{5, VideoMemory::kRows, 0, 13});
  EXPECT_NE(pty.drain().find("\x1b[?25l"), std::string::npos) << "hidden";
  t.stop();
  out = pty.drain();
  EXPECT_NE(out.find("\x1b[0 q"), std::string::npos) << "the user's own cursor shape";
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << "visible again";
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "normal screen";
}

TEST_F(TerminalOnPty, AsciiLookAlikesOutsideUtf8) {
  useLocale("C");
  PtyPair pty;
  Terminal t(on(pty, "xterm-256color"));
  t.start();
  EXPECT_FALSE(t.utf8());
  pty.drain();
  VideoMemory v;
  const std::uint8_t glyphs[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xB0, 0x18, 0x19, 0xF0, 0x11, 0xC4, 0xD9};
  for (int i = 0; i < 11; ++i) v.at(i, 0).ch = glyphs[i];
  t.present(v, HardwareCursor{0, VideoMemory::kRows});
  const std::string out = pty.drain();
  EXPECT_NE(out.find("+=+|#^v=<-+"), std::string::npos) << out;
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST_F(TerminalOnPty, ColoursFollowTheTerminalType) {
  struct Case {
    const char* type;
    int colours;
  };
  for (const Case c : {Case{"xterm-256color", 16}, Case{"linux", 8}, Case{"vt100", 0}}) {
    PtyPair pty;
    Terminal t(on(pty, c.type));
    t.start();
    EXPECT_EQ(t.colours(), c.colours) << c.type;
  }
}

TEST_F(TerminalOnPty, SmallTerminalShowsANotice) {
  PtyPair pty(60, 20);
  Terminal t(on(pty, "xterm-256color"));
  t.start();
  EXPECT_EQ(t.cols(), 60);
  VideoMemory v;
  v.at(0, 0).ch = 'Q';
  t.present(v, HardwareCursor{1, 1});
  const std::string out = pty.drain();
  EXPECT_NE(out.find("Terminal too small: 60 x 20, needs 80 x 25"), std::string::npos) << out;
  EXPECT_EQ(out.find('Q'), std::string::npos);
}

TEST_F(TerminalOnPty, StartFailsCleanlyWithoutATerminal) {
  std::FILE* devnull = std::fopen("/dev/null", "r+");
  ASSERT_NE(devnull, nullptr);
  Terminal::Options o;
  o.in = devnull;
  o.out = devnull;
  o.handleSignals = false;
  Terminal t(o);
  EXPECT_THROW(t.start(), std::runtime_error);
  EXPECT_FALSE(t.started());
  std::fclose(devnull);
  PtyPair pty;
  Terminal unknown(on(pty, "no-such-terminal-type"));
  try {
    unknown.start();
    ADD_FAILURE() << "started";
  } catch (const std::runtime_error& e) {
    // The message names the type and what to do.
    EXPECT_NE(std::string(e.what()).find("'no-such-terminal-type' (TERM)"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("set TERM to"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(unknown.started());
  // A type the system knows but that cannot place the cursor would draw every row onto one line
  // and wait for keys under a screen nobody can read.
  PtyPair dumbPty;
  Terminal dumb(on(dumbPty, "dumb"));
  try {
    dumb.start();
    ADD_FAILURE() << "started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("'dumb' (TERM) cannot place the cursor"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("set TERM to"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(dumb.started());
}

// A terminal whose Meta key sets the high bit sends Alt-F as the byte 0xE6. In UTF-8 such a
// byte is no text and is Alt-F; what is text stays text. In ASCII every high byte is Meta.
TEST_F(TerminalOnPty, HighBitMetaBytesAreAltKeys) {
  struct Case {
    const char* locale;
    const char* bytes;
    KeyCode key;
  };
  const Case cases[] = {
      {"C.UTF-8", "\xe6", key::alt('f')}, {"C.UTF-8", "\xf8", key::kAltX},
      {"C.UTF-8", "\xc3\xa9", 0x0082},    {"C.UTF-8", "\xe6q", key::alt('f')},
      {"C", "\xe6", key::alt('f')},       {"C", "\xee", key::kAltN},
  };
  for (const Case& c : cases) {
    useLocale(c.locale);
    PtyPair pty;
    Terminal t(on(pty, "xterm-256color"));
    t.start();
    pty.type(c.bytes);
    EXPECT_EQ(nextKey(t), c.key) << c.locale << " bytes " << c.bytes;
    if (std::string_view(c.bytes) == "\xe6q") {
      EXPECT_EQ(nextKey(t), key::forChar('q')) << "the key after a Meta byte is not lost";
    }
  }
}

}  // namespace
}  // namespace kavri
