#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/pending_file.h"
#include "platform/term_model.h"

namespace kavri {
namespace {

// What the signal handlers need to put the terminal right, prepared before any handler can run
// so that they only call async-signal-safe functions (write, tcsetattr, sigaction, raise).
struct SignalContext {
  int inFd = -1;
  int outFd = -1;
  int wakeFd = -1;  // write end of the pipe that wakes readKey()'s poll()
  termios shellModes{};
  termios progModes{};
  std::string leave;  // bytes that take the terminal out of full-screen mode
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t resumed = 0;
  volatile std::sig_atomic_t ending = 0;  // the signal that asks the program to end
};

// The one global: a signal handler can reach the started terminal only through a static. It
// is set while a Terminal with signal handling is started and is used for nothing else.
std::atomic<SignalContext*> gSignalContext{nullptr};

// Signals that end the program at once (the terminal put right first), and those that ask it to
// end: the program then unwinds from where it looks at the keyboard and leaves the target safe.
// A second request while the first is being carried out ends it at once.
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void leaveScreen(const SignalContext* c) {
  writeAll(c->outFd, c->leave.data(), c->leave.size());
  ::tcsetattr(c->inFd, TCSADRAIN, &c->shellModes);
}

void resumeScreen(SignalContext* c) {
  ::tcsetattr(c->inFd, TCSADRAIN, &c->progModes);
  c->resumed = 1;
  char b = 'c';
  [[maybe_unused]] ssize_t w = ::write(c->wakeFd, &b, 1);
}

extern "C" void onFatalSignal(int sig) {
  SignalContext* c = gSignalContext.exchange(nullptr);
  if (c) leaveScreen(c);
  removePendingFile();
  // SA_RESETHAND has put back the default action and SA_NODEFER lets it act now.
  ::raise(sig);
}

extern "C" void onEndSignal(int sig) {
  const int savedErrno = errno;
  SignalContext* c = gSignalContext.load();
  if (c == nullptr || c->ending != 0) {
    if (c) leaveScreen(gSignalContext.exchange(nullptr));
    removePendingFile();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    return;
  }
  c->ending = sig;
  char b = 'e';
  [[maybe_unused]] ssize_t w = ::write(c->wakeFd, &b, 1);
  errno = savedErrno;
}

extern "C" void onStopSignal(int) {
  const int savedErrno = errno;
  SignalContext* c = gSignalContext.load();
  if (c) leaveScreen(c);
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // Stops here. In an orphaned process group (no shell to continue it) the kernel discards the
  // signal and the program carries on at once.
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (c) resumeScreen(c);
  errno = savedErrno;
}

extern "C" void onContinueSignal(int) {
  const int savedErrno = errno;
  if (SignalContext* c = gSignalContext.load()) resumeScreen(c);
  errno = savedErrno;
}

extern "C" void onResizeSignal(int) {
  const int savedErrno = errno;
  if (SignalContext* c = gSignalContext.load()) {
    c->resized = 1;
    char b = 'w';
    [[maybe_unused]] ssize_t w = ::write(c->wakeFd, &b, 1);
  }
  errno = savedErrno;
}

// A terminfo string, or null when the terminal lacks it.
const char* capability(const char* name) {
  char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

// A string of the started terminal's description (the term.h names), or null when it lacks it.
const char* have(const char* s) {
  return (s == nullptr || s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}

// A terminfo string without its padding ($<5>): the program writes to the terminal directly.
std::string unpadded(const char* s) {
  std::string out;
  if (s == nullptr) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// The same without its padding; empty when the terminal lacks it.
std::string stringOf(const char* s) {
  return unpadded(have(s));
}

// A capability with its parameters, without padding; empty when the terminal lacks it.
std::string withParams(const char* cap, int a, int b = 0) {
  if (cap == nullptr) return {};
  return unpadded(tiparm(cap, a, b));
}

// A select-graphic-rendition sequence and, where it has the form ESC [ params m ("1", "30",
// "38;5;9"), its parameters, so that several combine into one sequence.
struct Sgr {
  std::string seq;
  std::string params;  // empty: the sequence has another form, or is empty
};

Sgr sgrOf(std::string seq) {
  Sgr s;
  s.seq = std::move(seq);
  if (s.seq.size() < 4 || s.seq.compare(0, 2, "\x1b[") != 0 || s.seq.back() != 'm') return s;
  std::string p = s.seq.substr(2, s.seq.size() - 3);
  for (char c : p) {
    if ((c < '0' || c > '9') && c != ';') return s;
  }
  s.params = std::move(p);
  return s;
}

void appendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

std::uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t monotonicNs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

enum class CursorShape { kHidden, kUnderline, kBlock };

}  // namespace

struct Terminal::Impl {
  Options options;
  TERMINAL* description = nullptr;  // the terminal's terminfo entry, while started
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  SignalContext signals;
  bool ownSignals = false;
  struct sigaction oldActions[NSIG] {};
  int wakeRead = -1;

  bool utf8 = false;
  int colours = 0;
  std::array<std::string, 256> glyph;          // the bytes each code page 437 character goes out as
  std::array<term::TermStyle, 256> styleOf{};  // the style of each attribute
  int width = 0;                               // the terminal's size
  int height = 0;

  // The terminal's sequences, from its description.
  const char* moveCap = nullptr;  // cup
  bool ansiMove = false;          // cup is ESC [ row ; col H, counted from 1
  std::string hide, showNormal, showTall, clearAll, eraseLine, resetAll;
  bool resetIsSgr = false;
  // Attribute and colour sequences; those of the form ESC [ params m go out combined, one
  // sequence for all that changes. Colours are worked out when first used.
  Sgr boldOn, reverseOn;
  const char* fgCap = nullptr;
  const char* bgCap = nullptr;
  bool ansiOrder = true;
  std::array<std::optional<Sgr>, 16> fgOn, bgOn;
  const Sgr& colour(std::array<std::optional<Sgr>, 16>& cache, const char* cap, int n) {
    if (!cache[n]) cache[n] = sgrOf(withParams(cap, ansiOrder ? n : term::ansiColour(n)));
    return *cache[n];
  }
  std::string enterScreen, leaveHead, leaveTail;  // see readDescription()
  int entryCols = 0;                              // the size the description gives
  int entryLines = 0;
  bool backColourErase = false;          // erasing fills with the background colour (bce)
  bool lastCellScrolls = false;          // writing the bottom right cell scrolls the screen
  const char* setCursorStyle = nullptr;  // DECSCUSR, when terminfo knows it
  const char* resetCursorStyle = nullptr;
  bool styleSent = false;

  // What the terminal shows, where its cursor is (row -1: not known) and its current style.
  term::ShadowScreen shadow;
  term::TermStyle pen;
  bool penKnown = false;
  int atRow = -1;
  int atCol = -1;
  std::string frame;  // the bytes of the update being built; sent in one write
  HardwareCursor cursor{0, VideoMemory::kRows};
  CursorShape shape = CursorShape::kHidden;
  bool cursorKnown = false;  // whether the terminal's cursor is known to be in `shape`
  bool tooSmall = false;

  KeyDecoder decoder;
  std::unique_ptr<ModifierProbe> consoleModifiers;  // the console's, when no probe was given
  ModifierProbe* modifiers = nullptr;               // the probe the decoder asks, when it answers
  std::string keyNotice;
  bool byteInput = true;  // bytes of 0x80 and up go to the decoder as bytes
  std::uint64_t lastInput = 0;
  std::uint64_t lastLookNs = 0;
  bool looked = false;  // whether keyWaiting() has looked at the terminal yet

  bool active() const { return description != nullptr; }
  void begin();
  void readDescription();
  void readSize();
  // The bytes that take the terminal out of full-screen mode.
  std::string leaveBytes() const;
  void end();
  void flush() {
    writeAll(signals.outFd, frame.data(), frame.size());
    frame.clear();
  }
  void installSignals();
  void removeSignals();
  void handleEvents();
  // Throws TerminationRequested once a signal has asked the program to end.
  void endIfAsked();
  // The style of cells outside the program's screen and of the notice: the terminal's white on
  // black where it has colours.
  term::TermStyle plainStyle() const {
    return colours > 0 ? term::TermStyle{7, 0, false, false} : term::TermStyle{};
  }
  void clearScreen();
  void redrawAll();
  void moveTo(int row, int col);
  void setPen(const term::TermStyle& s);
  // Sends the cells of `video` that differ from what the terminal shows.
  void drawChanges(const VideoMemory& video);
  // Sends one run of cells; true when it erased the rest of the row.
  bool drawRun(const VideoMemory& video, const term::CellRun& run);
  void placeCursor();
  void applyShape(CursorShape s);
  void showNotice();
  void pump();
  int waitMs() const;
  // Whether keyWaiting() should look at the terminal now; starts a new interval when it should.
  bool lookDue();
};

void Terminal::Impl::readDescription() {
  moveCap = have(cursor_address);
  const std::string home = withParams(moveCap, 0, 0);
  ansiMove = home == "\x1b[1;1H" && withParams(moveCap, 12, 34) == "\x1b[13;35H";
  hide = stringOf(cursor_invisible);
  showNormal = stringOf(cursor_normal);
  showTall = stringOf(cursor_visible);
  if (showTall.empty()) showTall = showNormal;
  clearAll = stringOf(clear_screen);
  eraseLine = stringOf(clr_eol);
  backColourErase = (back_color_erase > 0);
  resetAll = stringOf(exit_attribute_mode);
  // The reset goes into a combined sequence as its 0 where it contains ESC [ m: what else it
  // holds (xterm's ESC ( B, the console's SI: the standard character set) was sent at start.
  resetIsSgr =
      resetAll.find("\x1b[m") != std::string::npos || resetAll.find("\x1b[0m") != std::string::npos;
  boldOn = sgrOf(stringOf(enter_bold_mode));
  reverseOn = sgrOf(stringOf(enter_reverse_mode));
  // Colours by ANSI number (setaf), or in the older order with red and blue swapped (setf).
  fgCap = have(set_a_foreground);
  bgCap = have(set_a_background);
  ansiOrder = true;
  if (fgCap == nullptr || bgCap == nullptr) {
    fgCap = have(set_foreground);
    bgCap = have(set_background);
    ansiOrder = false;
  }
  const int count = max_colors;
  colours = fgCap != nullptr && bgCap != nullptr ? (count >= 16 ? 16 : (count >= 8 ? 8 : 0)) : 0;
  for (auto& c : fgOn) c.reset();
  for (auto& c : bgOn) c.reset();
  // With automatic margins and no delayed wrap, the bottom right cell is written only where the
  // margins can be turned off.
  lastCellScrolls =
      (auto_right_margin > 0) && !(eat_newline_glitch > 0) && have(exit_am_mode) == nullptr;
  setCursorStyle = capability("Ss");
  resetCursorStyle = capability("Se");
  // The DECSCUSR form resets with 0: the user's own cursor, where terminfo's Se names a fixed one.
  if (setCursorStyle != nullptr && std::strstr(setCursorStyle, " q") != nullptr) {
    resetCursorStyle = "\x1b[0 q";
  }
  // Full-screen mode: the alternate screen, insert mode off (a program before may have left it
  // on), the keypad's application mode, eight-bit Meta keys, no automatic margins where they
  // would scroll at the bottom right; and the way back: attributes and colours off, the cursor
  // back to normal at the bottom line, the rest undone.
  const bool marginsOff = auto_right_margin > 0 && !(eat_newline_glitch > 0);
  enterScreen = stringOf(enter_ca_mode) + resetAll + stringOf(exit_insert_mode) +
                stringOf(keypad_xmit) + stringOf(meta_on);
  if (marginsOff) enterScreen += stringOf(exit_am_mode);
  leaveHead = resetAll + stringOf(orig_pair) + showNormal;
  if (resetCursorStyle != nullptr) leaveHead += unpadded(resetCursorStyle);
  leaveTail = (marginsOff ? stringOf(enter_am_mode) : std::string()) + stringOf(keypad_local) +
              stringOf(exit_ca_mode);
  entryCols = std::max<int>(0, columns);
  entryLines = std::max<int>(0, lines);
  // The description's own key sequences, for keys the decoder's table lacks.
  const TERMTYPE& t = description->type;
  const int extended = t.ext_Strings;
  const int standard = t.num_Strings - extended;
  for (int i = 0; i < t.num_Strings; ++i) {
    const char* value = t.Strings[i];
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    const char* name = i < standard ? (i < STRCOUNT ? strnames[i] : nullptr)
                                    : t.ext_Names[t.ext_Booleans + t.ext_Numbers + i - standard];
    if (name != nullptr && name[0] == 'k') decoder.addTerminfoKey(value, name);
  }
}

std::string Terminal::Impl::leaveBytes() const {
  // The bottom line is cleared, so that where there is no alternate screen the shell's prompt
  // does not stand on the status line's text.
  return leaveHead + withParams(moveCap, std::max(height, 1) - 1, 0) + eraseLine + leaveTail;
}

void Terminal::Impl::readSize() {
  winsize ws{};
  if (::ioctl(signals.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    width = ws.ws_col;
    height = ws.ws_row;
    return;
  }
  width = entryCols;
  height = entryLines;
}

void Terminal::Impl::begin() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8 = std::strcmp(codeset, "UTF-8") == 0;
  // In UTF-8 and in ASCII the decoder reads the bytes: what is no text there is a Meta key. In
  // a one-byte character set every byte is a character.
  const bool ascii =
      std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0;
  byteInput = utf8 || ascii;
  decoder = KeyDecoder(utf8 ? KeyDecoder::Encoding::kUtf8 : KeyDecoder::Encoding::kAscii);
  in = options.in != nullptr ? options.in : stdin;
  out = options.out != nullptr ? options.out : stdout;
  const int inFd = fileno(in);
  const int outFd = fileno(out);
  if (!isatty(inFd) || !isatty(outFd)) throw std::runtime_error("not a terminal");
  if (options.handleSignals && gSignalContext.load() != nullptr) {
    throw std::runtime_error("a terminal is already started");
  }
  signals.inFd = inFd;
  signals.outFd = outFd;
  if (::tcgetattr(inFd, &signals.shellModes) != 0)
    throw std::runtime_error("cannot read tty modes");
  if (options.handleSignals) {
    for (int sig : kFatalSignals) ::sigaction(sig, nullptr, &oldActions[sig]);
    for (int sig : kEndSignals) ::sigaction(sig, nullptr, &oldActions[sig]);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) ::sigaction(sig, nullptr, &oldActions[sig]);
  }
  fflush(out);
  const char* type = options.termType != nullptr ? options.termType : std::getenv("TERM");
  if (type == nullptr || *type == '\0')
    throw std::runtime_error(
        "TERM is not set: set it to your terminal's type, for example TERM=xterm-256color");
  int error = 0;
  if (setupterm(type, outFd, &error) != 0 || cur_term == nullptr) {
    throw std::runtime_error("unknown terminal type '" + std::string(type) +
                             "' (TERM): this system has no description of it; set TERM to one "
                             "it has (toe -a lists them), for example TERM=xterm-256color");
  }
  description = cur_term;
  // A type without cursor addressing (dumb) would put every row on one line and then wait for
  // keys under a screen nobody can read.
  if (have(cursor_address) == nullptr)
    throw std::runtime_error("the terminal type '" + std::string(type) +
                             "' (TERM) cannot place the cursor; set TERM to your terminal's "
                             "type, for example TERM=xterm-256color");
  readDescription();
  readSize();
  for (int b = 0; b < 256; ++b) {
    char32_t u = term::glyphFor(static_cast<std::uint8_t>(b), utf8);
    if (utf8 && ::wcwidth(static_cast<wchar_t>(u)) != 1)
      u = term::asciiGlyph(static_cast<std::uint8_t>(b));
    glyph[b].clear();
    cp437::appendUtf8(glyph[b], u);
    styleOf[b] = term::styleFor(static_cast<std::uint8_t>(b), colours);
  }
  // A terminal whose F keys come without their modifiers: the Linux console sends Ctrl-F7 as F7.
  ModifierProbe* probe = options.modifiers;
  modifiers = nullptr;
  keyNotice.clear();
  if (probe == nullptr) {
    consoleModifiers = std::make_unique<LinuxConsoleModifiers>(inFd);
    probe = consoleModifiers.get();
  }
  if (probe->held()) {
    modifiers = probe;
    decoder.setModifierProbe(modifiers);
  } else if (std::strncmp(type, "linux", 5) == 0) {
    keyNotice =
        "This console sends Ctrl-F and Alt-F keys as the plain F keys, and which keys "
        "are held cannot be read here (" +
        probe->why() +
        "). For Ctrl-F1 to F10 type Ctrl-\\ c and the digit (Ctrl-\\ c 7 = Ctrl-F7), "
        "for Alt-F1 to F10 Ctrl-\\ a and the digit";
  }

  // Raw input: every key as it is typed, no echo, no signals from Ctrl-C or Ctrl-Z, all eight
  // bits, carriage return as it comes; a read returns at once with what is there.
  termios modes = signals.shellModes;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT | PARMRK | ICRNL | ISTRIP));
  modes.c_cflag = (modes.c_cflag & static_cast<tcflag_t>(~CSIZE)) | CS8;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  if (::tcsetattr(inFd, TCSADRAIN, &modes) != 0) throw std::runtime_error("cannot set tty modes");
  signals.progModes = modes;

  // What the fatal-signal path writes in place of a normal end, prepared now.
  signals.leave = leaveBytes();

  if (options.handleSignals) installSignals();
  // The alternate screen, the keypad's application mode, eight-bit Meta keys and no cursor.
  frame.reserve(16384);  // a full frame
  frame = enterScreen + hide;
  cursorKnown = true;
  shape = CursorShape::kHidden;
  penKnown = false;
  clearScreen();
  tooSmall = height < VideoMemory::kRows || width < VideoMemory::kCols;
  if (tooSmall) showNotice();
  flush();
}

void Terminal::Impl::installSignals() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create pipe");
  wakeRead = fds[0];
  signals.wakeFd = fds[1];
  gSignalContext.store(&signals);
  ownSignals = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onFatalSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onEndSignal;
  for (int sig : kEndSignals) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = onStopSignal;
  ::sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = onContinueSignal;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = onResizeSignal;
  ::sigaction(SIGWINCH, &sa, nullptr);
}

void Terminal::Impl::removeSignals() {
  if (!ownSignals) return;
  gSignalContext.store(nullptr);
  for (int sig : kFatalSignals) ::sigaction(sig, &oldActions[sig], nullptr);
  for (int sig : kEndSignals) ::sigaction(sig, &oldActions[sig], nullptr);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) ::sigaction(sig, &oldActions[sig], nullptr);
  ::close(wakeRead);
  ::close(signals.wakeFd);
  wakeRead = signals.wakeFd = -1;
  ownSignals = false;
}

void Terminal::Impl::end() {
  if (!active()) return;
  removeSignals();
  frame.clear();
  if (!signals.leave.empty()) {
    if (styleSent && resetCursorStyle != nullptr) frame += unpadded(resetCursorStyle);
    frame += leaveBytes();  // at the bottom line of the window's size now
    flush();
    ::tcsetattr(signals.inFd, TCSADRAIN, &signals.shellModes);
  }
  signals.leave.clear();
  del_curterm(description);
  description = nullptr;
  shadow.invalidate();
  penKnown = cursorKnown = styleSent = false;
  atRow = atCol = -1;
}

void Terminal::Impl::moveTo(int row, int col) {
  if (row == atRow && col == atCol) return;
  if (ansiMove) {
    frame += "\x1b[";
    appendNumber(frame, row + 1);
    frame += ';';
    appendNumber(frame, col + 1);
    frame += 'H';
  } else {
    frame += withParams(moveCap, row, col);
  }
  atRow = row;
  atCol = col;
}

void Terminal::Impl::setPen(const term::TermStyle& s) {
  if (penKnown && s == pen) return;
  // Bold and reverse go off only with a reset of everything.
  const bool reset = !penKnown || (pen.bold && !s.bold) || (pen.reverse && !s.reverse);
  if (reset && !resetIsSgr) frame += resetAll;
  frame += "\x1b[";
  const std::size_t start = frame.size();
  std::string others;  // parts that cannot be combined
  auto add = [&](const Sgr& x) {
    if (x.params.empty()) {
      others += x.seq;
      return;
    }
    if (frame.size() > start) frame += ';';
    frame += x.params;
  };
  if (reset && resetIsSgr) frame += '0';
  if (s.bold && (reset || !pen.bold)) add(boldOn);
  if (s.reverse && (reset || !pen.reverse)) add(reverseOn);
  if (s.fg >= 0 && (reset || s.fg != pen.fg)) add(colour(fgOn, fgCap, s.fg));
  if (s.bg >= 0 && (reset || s.bg != pen.bg)) add(colour(bgOn, bgCap, s.bg));
  if (frame.size() > start) {
    frame += 'm';
  } else {
    frame.resize(start - 2);
  }
  frame += others;
  pen = s;
  penKnown = true;
}

void Terminal::Impl::drawChanges(const VideoMemory& video) {
  const std::vector<term::CellRun> runs = shadow.update(video);
  int erasedRow = -1;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    term::CellRun run = runs[i];
    if (run.row == erasedRow) continue;
    // A few unchanged cells between two runs of a row, in the style the first run ends in, are
    // sent again: shorter than moving the cursor over them.
    while (i + 1 < runs.size() && runs[i + 1].row == run.row) {
      const int gapEnd = runs[i + 1].col;
      const std::uint8_t attr = video.at(run.col + run.len - 1, run.row).attr;
      std::size_t bytes = 0;
      bool same = true;
      for (int col = run.col + run.len; col < gapEnd && same; ++col) {
        same = video.at(col, run.row).attr == attr;
        bytes += glyph[video.at(col, run.row).ch].size();
      }
      if (!same || bytes >= 6) break;
      run.len = runs[i + 1].col + runs[i + 1].len - run.col;
      ++i;
    }
    if (drawRun(video, run)) erasedRow = run.row;
  }
}

bool Terminal::Impl::drawRun(const VideoMemory& video, const term::CellRun& run) {
  const int row = run.row;
  const int end = run.col + run.len;
  // Where the row ends in blanks of one attribute, they can be erased in one go instead.
  int blankFrom = VideoMemory::kCols;
  if (backColourErase && !eraseLine.empty() && width == VideoMemory::kCols) {
    const std::uint8_t attr = video.at(VideoMemory::kCols - 1, row).attr;
    while (blankFrom > 0 && video.at(blankFrom - 1, row).ch == ' ' &&
           video.at(blankFrom - 1, row).attr == attr)
      --blankFrom;
  }
  for (int col = run.col; col < end; ++col) {
    const Cell c = video.at(col, row);
    const term::TermStyle& style = styleOf[c.attr];
    if (col >= blankFrom && !style.reverse &&
        static_cast<std::size_t>(VideoMemory::kCols - col) > eraseLine.size()) {
      moveTo(row, col);
      setPen(style);
      frame += eraseLine;
      return true;
    }
    if (lastCellScrolls && row == height - 1 && col == width - 1) continue;
    if (col != atCol || row != atRow) moveTo(row, col);
    if (!penKnown || !(style == pen)) setPen(style);
    frame += glyph[c.ch];
    if (col + 1 < width) {
      atCol = col + 1;
    } else {
      atRow = atCol = -1;  // at the margin the next position depends on the terminal
    }
  }
  return false;
}

void Terminal::Impl::applyShape(CursorShape s) {
  if (cursorKnown && s == shape) return;
  if (s == CursorShape::kHidden) {
    frame += hide;
  } else if (setCursorStyle != nullptr) {
    if (!cursorKnown || shape == CursorShape::kHidden) frame += showNormal;
    frame +=
        withParams(setCursorStyle, s == CursorShape::kBlock ? 2 : 4);  // steady block/underline
    styleSent = true;
  } else {
    frame += s == CursorShape::kBlock ? showTall : showNormal;
  }
  shape = s;
  cursorKnown = true;
}

void Terminal::Impl::placeCursor() {
  if (tooSmall || !cursor.visible()) {
    applyShape(CursorShape::kHidden);
    return;
  }
  applyShape(cursor.tall() ? CursorShape::kBlock : CursorShape::kUnderline);
  moveTo(cursor.row, cursor.col);
}

void Terminal::Impl::clearScreen() {
  setPen(plainStyle());
  frame += clearAll;
  atRow = atCol = -1;
}

void Terminal::Impl::showNotice() {
  clearScreen();
  // Each paragraph starts a line and is wrapped at blanks to the window's width, so that even a
  // narrow window shows all of it that fits in its rows; "_" is a blank that does not break.
  const std::string size = std::to_string(width) + "_x_" + std::to_string(height);
  const std::string paragraphs[] = {
      "Terminal too small: " + size + ", needs 80_x_25",
      "Keys are ignored until the window is large enough.",
      "To get 25 rows: enlarge the window, or set the terminal's default size to 80_x_25 "
      "(many terminals open at 80_x_24).",
  };
  const auto columnCount = static_cast<std::size_t>(std::max(width, 1));
  int row = 0;
  for (const std::string& text : paragraphs) {
    std::size_t at = 0;
    while (at < text.size() && row < height) {
      std::size_t len = std::min(columnCount, text.size() - at);
      if (at + len < text.size()) {
        const std::size_t blank = text.rfind(' ', at + len);
        if (blank != std::string::npos && blank > at) len = blank - at;
      }
      std::string line = text.substr(at, len);
      std::replace(line.begin(), line.end(), '_', ' ');
      // The last cell of the bottom row stays empty where writing it would scroll.
      if (lastCellScrolls && row == height - 1 && line.size() >= columnCount)
        line.resize(columnCount - 1);
      moveTo(row++, 0);
      frame += line;
      atRow = atCol = -1;
      at += len;
      while (at < text.size() && text[at] == ' ') ++at;
    }
  }
  applyShape(CursorShape::kHidden);
  flush();
}

void Terminal::Impl::redrawAll() {
  tooSmall = height < VideoMemory::kRows || width < VideoMemory::kCols;
  if (tooSmall) {
    shadow.invalidate();
    showNotice();
    return;
  }
  clearScreen();
  const VideoMemory video = shadow.shown();
  shadow.invalidate();
  drawChanges(video);
  placeCursor();
  flush();
}

void Terminal::Impl::handleEvents() {
  if (!ownSignals) return;
  char buf[64];
  while (::read(wakeRead, buf, sizeof buf) > 0) {
  }
  bool redraw = false;
  if (signals.resumed) {
    signals.resumed = 0;
    // Back from a stop: enter full-screen mode again; the cursor and the style are unknown.
    frame += enterScreen;
    cursorKnown = false;
    penKnown = false;
    signals.resized = 1;  // the window may have changed meanwhile
  }
  if (signals.resized) {
    signals.resized = 0;
    readSize();
    redraw = true;
  }
  if (redraw) redrawAll();
}

void Terminal::Impl::pump() {
  for (;;) {
    // Bytes, not characters: the decoder assembles UTF-8 itself, so that a byte that cannot be
    // text reaches it as a Meta key.
    unsigned char buf[256];
    const ssize_t n = ::read(signals.inFd, buf, sizeof buf);
    if (n <= 0) break;
    lastInput = nowMs();
    for (ssize_t i = 0; i < n; ++i) {
      const int r = buf[i];
      if (r < 0x80 || byteInput) {
        decoder.feedByte(static_cast<std::uint8_t>(r));
      } else {
        // A character of a one-byte character set (ISO 8859 and the like) is text.
        const wint_t wc = ::btowc(r);
        if (wc != WEOF) decoder.feedChar(static_cast<char32_t>(wc));
      }
      // Keys typed while the notice hides the screen would act unseen: a blind Alt-X quits.
      if (tooSmall) decoder.discardKeys();
    }
  }
  if (decoder.needsMore() &&
      nowMs() - lastInput >= static_cast<std::uint64_t>(options.escapeWaitMs)) {
    decoder.waitExpired();
    if (tooSmall) decoder.discardKeys();
  }
}

int Terminal::Impl::waitMs() const {
  if (!decoder.needsMore()) return -1;
  const std::uint64_t waited = nowMs() - lastInput;
  const auto limit = static_cast<std::uint64_t>(options.escapeWaitMs);
  return waited >= limit ? 0 : static_cast<int>(limit - waited);
}

Terminal::Terminal() : Terminal(Options{}) {}
Terminal::Terminal(const Options& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}
Terminal::~Terminal() {
  stop();
}

void Terminal::start() {
  if (impl_->active()) return;
  try {
    impl_->begin();
  } catch (...) {
    impl_->end();
    impl_->removeSignals();
    throw;
  }
}

void Terminal::stop() {
  impl_->end();
}
bool Terminal::started() const {
  return impl_->active();
}
int Terminal::colours() const {
  return impl_->colours;
}
bool Terminal::utf8() const {
  return impl_->utf8;
}
int Terminal::cols() const {
  return impl_->active() ? impl_->width : 0;
}
int Terminal::rows() const {
  return impl_->active() ? impl_->height : 0;
}

void Terminal::present(const VideoMemory& video, const HardwareCursor& cursor) {
  Impl& t = *impl_;
  if (!t.active()) return;
  t.handleEvents();
  t.cursor = cursor;
  if (t.tooSmall) {
    t.shadow.update(video);
    t.shadow.invalidate();
    return;
  }
  t.drawChanges(video);
  t.placeCursor();
  t.flush();
}

std::string Terminal::keyNotice() const {
  return impl_->keyNotice;
}
bool Terminal::readsHeldModifiers() const {
  return impl_->modifiers != nullptr;
}

void Terminal::Impl::endIfAsked() {
  if (signals.ending != 0) throw TerminationRequested(signals.ending);
}

bool Terminal::Impl::lookDue() {
  if (signals.resized || signals.resumed) return true;
  const std::uint64_t now = options.monotonicNs ? options.monotonicNs() : monotonicNs();
  if (looked && now - lastLookNs < kLookIntervalNs) return false;
  looked = true;
  lastLookNs = now;
  return true;
}

bool Terminal::keyWaiting() {
  Impl& t = *impl_;
  if (!t.active()) return false;
  t.endIfAsked();
  if (t.decoder.hasKey()) return true;
  if (!t.lookDue()) return false;
  // While the notice is up, what was typed is dropped before a resize is taken in.
  if (t.tooSmall) t.pump();
  t.handleEvents();
  t.pump();
  return t.decoder.hasKey();
}

KeyCode Terminal::readKey() {
  Impl& t = *impl_;
  if (!t.active()) throw std::logic_error("terminal not started");
  bool hungUp = false;
  for (;;) {
    t.endIfAsked();
    if (t.decoder.hasKey()) return t.decoder.take();
    if (t.tooSmall) t.pump();
    t.handleEvents();
    t.pump();
    if (t.decoder.hasKey()) return t.decoder.take();
    // A terminal that has gone away would wake poll() at once for ever: the program ends as
    // when the terminal's hang-up signal comes.
    if (hungUp) throw TerminationRequested(SIGHUP);
    pollfd fds[2] = {{t.signals.inFd, POLLIN, 0}, {t.wakeRead, POLLIN, 0}};
    const int n = ::poll(fds, t.wakeRead >= 0 ? 2 : 1, t.waitMs());
    if (n < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    hungUp = n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace kavri
