#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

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

// A terminfo string without its padding ($<5>), for writing outside curses.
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
  SCREEN* screen = nullptr;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  SignalContext signals;
  bool ownSignals = false;
  struct sigaction oldActions[NSIG] {};
  int wakeRead = -1;

  bool utf8 = false;
  int colours = 0;
  wchar_t glyph[256] = {};
  short pairOf[256] = {};  // colour pair of (fg << 4 | bg); 0 not yet allocated
  int nextPair = 1;

  const char* setCursorStyle = nullptr;  // DECSCUSR, when terminfo knows it
  const char* resetCursorStyle = nullptr;
  bool styleSent = false;

  term::ShadowScreen shadow;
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

  void begin();
  void end();
  // Writes a terminfo string straight to the terminal. Curses has sent all it holds by then:
  // it flushes at the end of every update and cursor change, and putp() would go through the
  // stdio buffer, out of order.
  void send(const char* s) {
    const std::string bytes = unpadded(s);
    writeAll(signals.outFd, bytes.data(), bytes.size());
  }
  void installSignals();
  void removeSignals();
  void handleEvents();
  // Throws TerminationRequested once a signal has asked the program to end.
  void endIfAsked();
  void redrawAll();
  void drawCell(int col, int row, Cell c);
  short pairFor(int fg, int bg);
  void placeCursor();
  void applyShape(CursorShape s);
  void showNotice();
  void pump();
  int waitMs() const;
  // Whether keyWaiting() should look at the terminal now; starts a new interval when it should.
  bool lookDue();
};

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
  // Curses installs its own handlers for signals left at their default; keep what was there
  // before so stop() can put it back.
  if (options.handleSignals) {
    for (int sig : kFatalSignals) ::sigaction(sig, nullptr, &oldActions[sig]);
    for (int sig : kEndSignals) ::sigaction(sig, nullptr, &oldActions[sig]);
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) ::sigaction(sig, nullptr, &oldActions[sig]);
  }
  fflush(out);
  screen = newterm(options.termType, out, in);
  const char* type = options.termType != nullptr ? options.termType : std::getenv("TERM");
  if (screen == nullptr) {
    if (type == nullptr || *type == '\0')
      throw std::runtime_error(
          "TERM is not set: set it to your terminal's type, for example TERM=xterm-256color");
    throw std::runtime_error("unknown terminal type '" + std::string(type) +
                             "' (TERM): this system has no description of it; set TERM to one "
                             "it has (toe -a lists them), for example TERM=xterm-256color");
  }
  set_term(screen);
  // A type without cursor addressing (dumb) would put every row on one line and then wait for
  // keys under a screen nobody can read.
  if (capability("cup") == nullptr)
    throw std::runtime_error("the terminal type '" + std::string(type != nullptr ? type : "") +
                             "' (TERM) cannot place the cursor; set TERM to your terminal's "
                             "type, for example TERM=xterm-256color");
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Curses would hold an update back while input is pending; every frame presented before a
  // wait for a key must reach the screen, keys typed ahead or not.
  typeahead(-1);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  // Curses only matches sequences that are already complete; the decoder does the waiting.
  set_escdelay(0);
  const auto& known = KeyDecoder::knownSequences();
  for (std::size_t i = 0; i < known.size(); ++i) {
    define_key(known[i].first.c_str(), KeyDecoder::boundCode(i));
  }
  if (has_colors()) {
    start_color();
    colours = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
  }
  for (int b = 0; b < 256; ++b) {
    char32_t u = term::glyphFor(static_cast<std::uint8_t>(b), utf8);
    if (utf8 && ::wcwidth(static_cast<wchar_t>(u)) != 1)
      u = term::asciiGlyph(static_cast<std::uint8_t>(b));
    glyph[b] = static_cast<wchar_t>(u);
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
  } else if (type != nullptr && std::strncmp(type, "linux", 5) == 0) {
    keyNotice =
        "This console sends Ctrl-F and Alt-F keys as the plain F keys, and which keys "
        "are held cannot be read here (" +
        probe->why() +
        "). For Ctrl-F1 to F10 type Ctrl-\\ c and the digit (Ctrl-\\ c 7 = Ctrl-F7), "
        "for Alt-F1 to F10 Ctrl-\\ a and the digit";
  }
  setCursorStyle = capability("Ss");
  resetCursorStyle = capability("Se");
  // The DECSCUSR form resets with 0: the user's own cursor, where terminfo's Se names a fixed one.
  if (setCursorStyle != nullptr && std::strstr(setCursorStyle, " q") != nullptr) {
    resetCursorStyle = "\x1b[0 q";
  }
  curs_set(0);
  cursorKnown = true;
  shape = CursorShape::kHidden;
  ::tcgetattr(inFd, &signals.progModes);

  // What the fatal-signal path writes in place of endwin(): attributes and colours off, the
  // cursor back to normal at the bottom line, keypad and alternate screen off.
  std::string leave =
      unpadded(capability("sgr0")) + unpadded(capability("op")) + unpadded(capability("cnorm"));
  if (resetCursorStyle != nullptr) leave += unpadded(resetCursorStyle);
  if (const char* cup = capability("cup")) leave += unpadded(tiparm(cup, LINES - 1, 0));
  leave += unpadded(capability("rmkx")) + unpadded(capability("rmcup"));
  signals.leave = leave;

  if (options.handleSignals) installSignals();
  wclear(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  tooSmall = LINES < VideoMemory::kRows || COLS < VideoMemory::kCols;
  if (tooSmall) showNotice();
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
  if (screen == nullptr) return;
  removeSignals();
  if (styleSent && resetCursorStyle != nullptr) send(resetCursorStyle);
  curs_set(1);
  endwin();
  delscreen(screen);
  screen = nullptr;
  // endwin() restores the modes curses saw at start; make sure of ours.
  ::tcsetattr(signals.inFd, TCSADRAIN, &signals.shellModes);
}

short Terminal::Impl::pairFor(int fg, int bg) {
  if (colours == 0) return 0;
  const int index = (fg << 4) | bg;
  if (pairOf[index] != 0) return pairOf[index];
  if (nextPair < COLOR_PAIRS && nextPair <= 256) {
    const auto pair = static_cast<short>(nextPair++);
    init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    pairOf[index] = pair;
    return pair;
  }
  // Out of pairs (a terminal with very few): borrow one with the same background.
  for (int f = 0; f < 16; ++f) {
    if (pairOf[(f << 4) | bg] != 0) return pairOf[(f << 4) | bg];
  }
  return 0;
}

void Terminal::Impl::drawCell(int col, int row, Cell c) {
  const term::TermStyle s = term::styleFor(c.attr, colours);
  attr_t attrs = A_NORMAL;
  if (s.bold) attrs |= A_BOLD;
  if (s.reverse) attrs |= A_REVERSE;
  const short pair = s.fg >= 0 ? pairFor(s.fg, s.bg) : 0;
  const wchar_t text[2] = {glyph[c.ch], L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void Terminal::Impl::applyShape(CursorShape s) {
  if (cursorKnown && s == shape) return;
  if (s == CursorShape::kHidden) {
    curs_set(0);
  } else if (setCursorStyle != nullptr) {
    curs_set(1);
    send(tiparm(setCursorStyle, s == CursorShape::kBlock ? 2 : 4));  // steady block / underline
    styleSent = true;
  } else {
    curs_set(s == CursorShape::kBlock ? 2 : 1);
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
  wmove(stdscr, cursor.row, cursor.col);
}

void Terminal::Impl::showNotice() {
  werase(stdscr);
  // Each paragraph starts a line and is wrapped at blanks to the window's width, so that even a
  // narrow window shows all of it that fits in its rows; "_" is a blank that does not break.
  const std::string size = std::to_string(COLS) + "_x_" + std::to_string(LINES);
  const std::string paragraphs[] = {
      "Terminal too small: " + size + ", needs 80_x_25",
      "Keys are ignored until the window is large enough.",
      "To get 25 rows: enlarge the window, or set the terminal's default size to 80_x_25 "
      "(many terminals open at 80_x_24).",
  };
  const auto width = static_cast<std::size_t>(COLS);
  int row = 0;
  for (const std::string& text : paragraphs) {
    std::size_t at = 0;
    while (at < text.size() && row < LINES) {
      std::size_t len = std::min(width, text.size() - at);
      if (at + len < text.size()) {
        const std::size_t blank = text.rfind(' ', at + len);
        if (blank != std::string::npos && blank > at) len = blank - at;
      }
      std::string line = text.substr(at, len);
      std::replace(line.begin(), line.end(), '_', ' ');
      mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
      at += len;
      while (at < text.size() && text[at] == ' ') ++at;
    }
  }
  applyShape(CursorShape::kHidden);
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Impl::redrawAll() {
  tooSmall = LINES < VideoMemory::kRows || COLS < VideoMemory::kCols;
  clearok(curscr, TRUE);
  if (tooSmall) {
    shadow.invalidate();
    showNotice();
    return;
  }
  werase(stdscr);
  const VideoMemory video = shadow.shown();
  shadow.invalidate();
  for (const term::CellRun& run : shadow.update(video)) {
    for (int col = run.col; col < run.col + run.len; ++col)
      drawCell(col, run.row, video.at(col, run.row));
  }
  placeCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Impl::handleEvents() {
  if (!ownSignals) return;
  char buf[64];
  while (::read(wakeRead, buf, sizeof buf) > 0) {
  }
  bool redraw = false;
  if (signals.resumed) {
    signals.resumed = 0;
    // Back from a stop: enter full-screen mode again; the cursor state is unknown.
    send(capability("smcup"));
    send(capability("smkx"));
    cursorKnown = false;
    curs_set(1);
    signals.resized = 1;  // the window may have changed meanwhile
  }
  if (signals.resized) {
    signals.resized = 0;
    winsize ws{};
    if (::ioctl(signals.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
    redraw = true;
  }
  if (redraw) redrawAll();
}

void Terminal::Impl::pump() {
  for (;;) {
    // Bytes, not characters: the decoder assembles UTF-8 itself, so that a byte that cannot be
    // text reaches it as a Meta key instead of being held back by curses.
    const int r = wgetch(stdscr);
    if (r == ERR) break;
    lastInput = nowMs();
    if (r > 0xFF) {
      const int code = r;
      if (code == KEY_RESIZE) {  // curses' own resize handling (without our handlers)
        redrawAll();
        continue;
      }
      const char* name = code < KeyDecoder::kBoundBase ? keyname(code) : nullptr;
      decoder.feedKey(code, name != nullptr ? name : "");
    } else if (r < 0x80 || byteInput) {
      decoder.feedByte(static_cast<std::uint8_t>(r));
    } else {
      // A character of a one-byte character set (ISO 8859 and the like) is text.
      const wint_t wc = ::btowc(r);
      if (wc != WEOF) decoder.feedChar(static_cast<char32_t>(wc));
    }
    // Keys typed while the notice hides the screen would act unseen: a blind Alt-X quits.
    if (tooSmall) decoder.discardKeys();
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
  if (impl_->screen != nullptr) return;
  try {
    impl_->begin();
  } catch (...) {
    impl_->end();
    throw;
  }
}

void Terminal::stop() {
  impl_->end();
}
bool Terminal::started() const {
  return impl_->screen != nullptr;
}
int Terminal::colours() const {
  return impl_->colours;
}
bool Terminal::utf8() const {
  return impl_->utf8;
}
int Terminal::cols() const {
  return impl_->screen != nullptr ? COLS : 0;
}
int Terminal::rows() const {
  return impl_->screen != nullptr ? LINES : 0;
}

void Terminal::present(const VideoMemory& video, const HardwareCursor& cursor) {
  Impl& t = *impl_;
  if (t.screen == nullptr) return;
  t.handleEvents();
  t.cursor = cursor;
  if (t.tooSmall) {
    t.shadow.update(video);
    t.shadow.invalidate();
    return;
  }
  for (const term::CellRun& run : t.shadow.update(video)) {
    for (int col = run.col; col < run.col + run.len; ++col)
      t.drawCell(col, run.row, video.at(col, run.row));
  }
  t.placeCursor();
  wnoutrefresh(stdscr);
  doupdate();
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
  if (t.screen == nullptr) return false;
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
  if (t.screen == nullptr) throw std::logic_error("terminal not started");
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
