#include "platform/key_decoder.h"

#include <curses.h>

#include <optional>
#include <unordered_map>

#include "platform/cp437.h"

namespace kavri {
namespace {

// Modifiers as the PC keyboard tells them apart for function and cursor keys. Shift leaves the
// cursor keys unchanged; Ctrl wins over Alt when both are held.
enum Mod { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

// Function and cursor keys: F1..F12 are 0..11, then the cursor block.
enum Base {
  kF1 = 0,
  kF12 = 11,
  kHome = 12,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kBaseCount
};

constexpr std::uint8_t kNavScan[kPlain + 4][10] = {
    // Home  Up   PgUp Left Right End  Down PgDn Ins  Del
    {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53},  // plain
    {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53},  // Shift
    {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93},  // Ctrl
    {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3},  // Alt
};
// First scan code of F1..F10 and the scan codes of F11, F12, by modifier.
constexpr std::uint8_t kFScan[4][3] = {
    {0x3B, 0x85, 0x86}, {0x54, 0x87, 0x88}, {0x5E, 0x89, 0x8A}, {0x68, 0x8B, 0x8C}};

KeyCode pcKey(int base, int mod) {
  if (base < 10) return static_cast<KeyCode>((kFScan[mod][0] + base) << 8);
  if (base <= kF12) return static_cast<KeyCode>(kFScan[mod][base - 9] << 8);
  return static_cast<KeyCode>(kNavScan[mod][base - kHome] << 8);
}

// The xterm modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
int xtermMod(int p) {
  int bits = p - 1;
  if (bits & 4) return kCtrl;
  if (bits & 10) return kAlt;
  if (bits & 1) return kShift;
  return kPlain;
}

// Alt with a printable ASCII character other than space: the scan code of its key, character 0.
KeyCode altPrintable(char32_t c) {
  std::uint8_t scan = key::scanOf(key::forChar(static_cast<std::uint8_t>(c)));
  // The digit row has Alt codes of its own: Alt-1 is 0x7800 ... Alt-= 0x8300.
  if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<std::uint8_t>(scan + 0x76);
  return static_cast<KeyCode>(scan << 8);
}

// The length of the UTF-8 character a lead byte starts; 0 for a byte that starts none.
std::size_t utf8Length(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether `b` may follow `sofar` in a well-formed UTF-8 character (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool continuesUtf8(std::string_view sofar, std::uint8_t b) {
  if (sofar.size() == 1) {
    switch (static_cast<std::uint8_t>(sofar[0])) {
      case 0xE0:
        return b >= 0xA0 && b <= 0xBF;
      case 0xED:
        return b >= 0x80 && b <= 0x9F;
      case 0xF0:
        return b >= 0x90 && b <= 0xBF;
      case 0xF4:
        return b >= 0x80 && b <= 0x8F;
      default:
        break;
    }
  }
  return b >= 0x80 && b <= 0xBF;
}

char32_t decodeUtf8(std::string_view bytes) {
  static constexpr std::uint8_t kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<std::uint8_t>(bytes[0]) & kLeadMask[bytes.size()];
  for (std::size_t i = 1; i < bytes.size(); ++i)
    c = (c << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
  return c;
}

constexpr KeyCode kShiftTab = 0x0F00;
constexpr KeyCode kCtrlBackslash = 0x2B1C;

// A function or cursor key after decoding: a base with modifier, or a key of its own.
struct FnKey {
  int base = -1;
  int mod = kPlain;
  KeyCode special = key::kNone;
};

std::optional<FnKey> functionKey(int code, std::string_view name) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // Terminfo numbers modified function keys in blocks of 12: none, Shift, Ctrl, Ctrl-Shift,
    // Alt, Alt-Shift.
    int n = code - KEY_F(1);
    static constexpr int kBlockMod[6] = {kPlain, kShift, kCtrl, kCtrl, kAlt, kAlt};
    return FnKey{n % 12, kBlockMod[n / 12]};
  }
  // The curses codes of cursor and editing keys.
  static const std::pair<int, FnKey> kCodes[] = {
      {KEY_HOME, FnKey{kHome}},
      {KEY_FIND, FnKey{kHome}},
      {KEY_A1, FnKey{kHome}},
      {KEY_UP, FnKey{kUp}},
      {KEY_PPAGE, FnKey{kPgUp}},
      {KEY_A3, FnKey{kPgUp}},
      {KEY_LEFT, FnKey{kLeft}},
      {KEY_RIGHT, FnKey{kRight}},
      {KEY_END, FnKey{kEnd}},
      {KEY_SELECT, FnKey{kEnd}},
      {KEY_C1, FnKey{kEnd}},
      {KEY_DOWN, FnKey{kDown}},
      {KEY_NPAGE, FnKey{kPgDn}},
      {KEY_C3, FnKey{kPgDn}},
      {KEY_IC, FnKey{kIns}},
      {KEY_DC, FnKey{kDel}},
      {KEY_SHOME, FnKey{kHome, kShift}},
      {KEY_SR, FnKey{kUp, kShift}},
      {KEY_SPREVIOUS, FnKey{kPgUp, kShift}},
      {KEY_SLEFT, FnKey{kLeft, kShift}},
      {KEY_SRIGHT, FnKey{kRight, kShift}},
      {KEY_SEND, FnKey{kEnd, kShift}},
      {KEY_SF, FnKey{kDown, kShift}},
      {KEY_SNEXT, FnKey{kPgDn, kShift}},
      {KEY_SIC, FnKey{kIns, kShift}},
      {KEY_SDC, FnKey{kDel, kShift}},
      {KEY_BACKSPACE, FnKey{-1, kPlain, key::kBackspace}},
      {KEY_ENTER, FnKey{-1, kPlain, key::kEnter}},
      {KEY_BTAB, FnKey{-1, kPlain, kShiftTab}},
  };
  for (const auto& [c, k] : kCodes) {
    if (c == code) return k;
  }
  // Extended keys that terminfo names after the xterm modifier: kUP5 is Ctrl-Up.
  static constexpr std::pair<std::string_view, int> kNames[] = {
      {"kHOM", kHome}, {"kUP", kUp},   {"kPRV", kPgUp}, {"kLFT", kLeft}, {"kRIT", kRight},
      {"kEND", kEnd},  {"kDN", kDown}, {"kNXT", kPgDn}, {"kIC", kIns},   {"kDC", kDel}};
  if (name.size() >= 2) {
    char last = name.back();
    std::string_view stem = name.substr(0, name.size() - 1);
    if (last >= '2' && last <= '8') {
      for (auto [n, base] : kNames) {
        if (stem == n) return FnKey{base, xtermMod(last - '0')};
      }
    }
  }
  return std::nullopt;
}

// The key a terminfo key capability names (kf13, khome, kUP5), as functionKey() reads it.
std::optional<FnKey> capabilityKey(std::string_view cap) {
  if (cap.size() > 2 && cap.substr(0, 2) == "kf") {
    int n = 0;
    for (char c : cap.substr(2)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 63 ? functionKey(KEY_F(n), cap) : std::nullopt;
  }
  static constexpr std::pair<std::string_view, int> kCaps[] = {
      {"khome", KEY_HOME},  {"kfnd", KEY_FIND},   {"ka1", KEY_A1},         {"kcuu1", KEY_UP},
      {"kpp", KEY_PPAGE},   {"ka3", KEY_A3},      {"kcub1", KEY_LEFT},     {"kcuf1", KEY_RIGHT},
      {"kend", KEY_END},    {"kslt", KEY_SELECT}, {"kc1", KEY_C1},         {"kcud1", KEY_DOWN},
      {"knp", KEY_NPAGE},   {"kc3", KEY_C3},      {"kich1", KEY_IC},       {"kdch1", KEY_DC},
      {"kHOM", KEY_SHOME},  {"kri", KEY_SR},      {"kPRV", KEY_SPREVIOUS}, {"kLFT", KEY_SLEFT},
      {"kRIT", KEY_SRIGHT}, {"kEND", KEY_SEND},   {"kind", KEY_SF},        {"kNXT", KEY_SNEXT},
      {"kIC", KEY_SIC},     {"kDC", KEY_SDC},     {"kbs", KEY_BACKSPACE},  {"kent", KEY_ENTER},
      {"kcbt", KEY_BTAB}};
  for (const auto& [name, code] : kCaps) {
    if (name == cap) return functionKey(code, cap);
  }
  return functionKey(0, cap);  // extended names: kUP5, kDC3 ...
}

KeyCode fromFnKey(const FnKey& k) {
  if (k.special != key::kNone) return k.special;
  return pcKey(k.base, k.mod);
}

// Alt with a function or cursor key (an ESC in front of the key's sequence).
KeyCode altFnKey(const FnKey& k) {
  if (k.special == key::kBackspace) return 0x0E00;
  if (k.special == key::kEnter) return 0x1C00;
  if (k.special != key::kNone) return k.special;
  return pcKey(k.base, k.mod == kCtrl ? kCtrl : kAlt);
}

// Control characters that are not Ctrl+letter.
std::optional<KeyCode> otherControl(char32_t c) {
  switch (c) {
    case 0x00:
      return KeyCode{0x0300};  // Ctrl-@ (Ctrl-2)
    case 0x1C:
      return kCtrlBackslash;
    case 0x1D:
      return KeyCode{0x1B1D};  // Ctrl-]
    case 0x1E:
      return KeyCode{0x071E};  // Ctrl-^ (Ctrl-6)
    case 0x1F:
      return KeyCode{0x0C1F};  // Ctrl-_ (Ctrl--)
    case 0x7F:
      return key::kBackspace;
    default:
      return std::nullopt;
  }
}

KeyCode charKey(char32_t c) {
  if (auto k = otherControl(c)) return *k;
  if (c < 0x80) return key::forChar(static_cast<std::uint8_t>(c));
  auto b = cp437::fromUnicode(c);
  return b ? static_cast<KeyCode>(*b) : key::kNotInCodePage;
}

std::vector<std::pair<std::string, KeyCode>> buildSequences() {
  std::vector<std::pair<std::string, KeyCode>> out;
  auto add = [&](std::string s, KeyCode k) { out.emplace_back(std::move(s), k); };
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  struct Final {
    char c;
    int base;
  };
  static constexpr Final kNavFinals[] = {{'A', kUp},   {'B', kDown}, {'C', kRight},
                                         {'D', kLeft}, {'H', kHome}, {'F', kEnd}};
  static constexpr Final kFFinals[] = {{'P', 0}, {'Q', 1}, {'R', 2}, {'S', 3}};
  for (auto f : kNavFinals) {
    add(csi + f.c, pcKey(f.base, kPlain));
    add(ss3 + f.c, pcKey(f.base, kPlain));
  }
  for (auto f : kFFinals) add(ss3 + f.c, pcKey(f.base, kPlain));
  for (int p = 2; p <= 8; ++p) {
    const std::string csiMod = csi + "1;" + std::to_string(p);
    const std::string ss3Mod = ss3 + std::to_string(p);
    for (auto f : kNavFinals) add(csiMod + f.c, pcKey(f.base, xtermMod(p)));
    for (auto f : kFFinals) {
      add(csiMod + f.c, pcKey(f.base, xtermMod(p)));
      add(ss3Mod + f.c, pcKey(f.base, xtermMod(p)));
    }
  }
  struct Tilde {
    int n;
    int base;
  };
  static constexpr Tilde kTilde[] = {{1, kHome}, {2, kIns},  {3, kDel}, {4, kEnd}, {5, kPgUp},
                                     {6, kPgDn}, {7, kHome}, {8, kEnd}, {11, 0},   {12, 1},
                                     {13, 2},    {14, 3},    {15, 4},   {17, 5},   {18, 6},
                                     {19, 7},    {20, 8},    {21, 9},   {23, 10},  {24, 11}};
  for (auto t : kTilde) {
    const std::string n = csi + std::to_string(t.n);
    add(n + "~", pcKey(t.base, kPlain));
    for (int p = 2; p <= 8; ++p) add(n + ";" + std::to_string(p) + "~", pcKey(t.base, xtermMod(p)));
    add(n + "^", pcKey(t.base, kCtrl));   // rxvt Ctrl
    add(n + "@", pcKey(t.base, kCtrl));   // rxvt Ctrl-Shift
    add(n + "$", pcKey(t.base, kShift));  // rxvt Shift
  }
  // rxvt and the Linux console send Shift-F3..F10 as F13..F20.
  static constexpr int kShiftF[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) add(csi + std::to_string(kShiftF[i]) + "~", pcKey(2 + i, kShift));
  // rxvt Shift- and Ctrl-arrows.
  static constexpr Final kRxvtArrows[] = {{'a', kUp}, {'b', kDown}, {'c', kRight}, {'d', kLeft}};
  for (auto f : kRxvtArrows) {
    add(csi + f.c, pcKey(f.base, kShift));
    add(ss3 + f.c, pcKey(f.base, kCtrl));
  }
  // Linux console F1..F5.
  for (int i = 0; i < 5; ++i) add(csi + "[" + static_cast<char>('A' + i), pcKey(i, kPlain));
  add(csi + "Z", kShiftTab);
  // The numeric keypad in application mode.
  add(ss3 + "M", key::kEnter);
  for (char c : std::string_view("*+,-./0123456789")) {
    add(ss3 + static_cast<char>(c - '*' + 'j'), key::forChar(static_cast<std::uint8_t>(c)));
  }
  return out;
}

const std::unordered_map<std::string, KeyCode>& sequenceMap() {
  static const std::unordered_map<std::string, KeyCode> map = [] {
    std::unordered_map<std::string, KeyCode> m;
    for (const auto& [s, k] : KeyDecoder::knownSequences()) m.emplace(s, k);
    return m;
  }();
  return map;
}

constexpr std::size_t kMaxSequence = 32;

}  // namespace

const std::vector<std::pair<std::string, KeyCode>>& KeyDecoder::knownSequences() {
  static const std::vector<std::pair<std::string, KeyCode>> sequences = buildSequences();
  return sequences;
}

KeyCode KeyDecoder::take() {
  if (ready_.empty()) return key::kNone;
  KeyCode k = ready_.front();
  ready_.pop_front();
  return k;
}

void KeyDecoder::discardKeys() {
  ready_.clear();
  chord_ = Chord::kNone;
  chordMod_ = kPlain;
}

void KeyDecoder::feedChar(char32_t c) {
  switch (state_) {
    case State::kIdle:
      plainChar(c);
      return;
    case State::kEsc:
      if (c == 0x1B) {
        // Two ESCs in a row: the first is Esc, or Alt when a sequence follows at once.
        flushEscBefore();
        escBefore_ = true;
      } else if (c == '[') {
        state_ = State::kCsi;
        seq_ = "\x1b[";
      } else if (c == 'O') {
        state_ = State::kSs3;
        seq_ = "\x1bO";
      } else {
        flushEscBefore();
        state_ = State::kIdle;
        altChar(c);
      }
      return;
    case State::kCsi:
      if (seq_ == "\x1b[" && c == '[') {  // Linux console F1..F5: ESC [ [ letter
        seq_ += '[';
      } else if (c == '$' || (c >= 0x40 && c <= 0x7E)) {  // the final (after ESC [ [ too)
        seq_ += static_cast<char>(c);
        endSequence();
      } else if (c >= 0x20 && c <= 0x3F) {
        if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(c);
      } else {
        dropSequence();
        plainChar(c);
      }
      return;
    case State::kSs3:
      if ((c >= '0' && c <= '9') || c == ';') {
        if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(c);
      } else if (c >= 0x40 && c <= 0x7E) {
        seq_ += static_cast<char>(c);
        endSequence();
      } else {
        dropSequence();
        plainChar(c);
      }
      return;
  }
}

void KeyDecoder::feedByte(std::uint8_t b) {
  if (b < 0x80) {
    flushUtf8AsMeta();
    feedChar(b);
    return;
  }
  if (encoding_ == Encoding::kAscii) {
    metaByte(b);
    return;
  }
  if (!utf8_.empty()) {
    if (continuesUtf8(utf8_, b)) {
      utf8_ += static_cast<char>(b);
      if (utf8_.size() == utf8Length_) {
        const char32_t c = decodeUtf8(utf8_);
        utf8_.clear();
        feedChar(c);
      }
      return;
    }
    flushUtf8AsMeta();
  }
  const std::size_t length = utf8Length(b);
  if (length == 0) {
    metaByte(b);
    return;
  }
  utf8_.assign(1, static_cast<char>(b));
  utf8Length_ = length;
}

// The bytes of a UTF-8 character that did not come whole were Meta keys, one each.
void KeyDecoder::flushUtf8AsMeta() {
  const std::string bytes = std::move(utf8_);
  utf8_.clear();
  for (char b : bytes) metaByte(static_cast<std::uint8_t>(b));
}

void KeyDecoder::metaByte(std::uint8_t b) {
  // Like a decoded key, a Meta key ends an ESC or a raw sequence under way.
  if (state_ == State::kEsc) {
    flushEscBefore();
    state_ = State::kIdle;
    emit(key::kEsc);
  } else if (state_ != State::kIdle) {
    dropSequence();
  }
  const char32_t c = b & 0x7F;
  if (c == 0x1B) {
    emit(key::kEsc);
  } else if ((c >= 1 && c <= 26) || c >= 0x20) {
    altChar(c);
  }
  // Meta with Ctrl-@, Ctrl-\, Ctrl-], Ctrl-^ or Ctrl-_ is no key the program uses.
}

void KeyDecoder::feedKey(int code, std::string_view name) {
  flushUtf8AsMeta();
  const bool afterEsc = state_ == State::kEsc;
  if (state_ != State::kIdle) {
    if (afterEsc) {
      flushEscBefore();
      state_ = State::kIdle;
    } else {
      dropSequence();  // a key decoded in the middle of a raw sequence ends it
    }
  }
  const auto& known = knownSequences();
  if (code >= kBoundBase && code < boundCode(known.size())) {
    const KeyCode k = known[static_cast<std::size_t>(code - kBoundBase)].second;
    if (afterEsc) {
      emit(altOfKnown(k));
    } else {
      emitSequenceKey(k);
    }
    return;
  }
  auto fn = functionKey(code, name);
  if (!fn) return;  // a key the program has no use for
  if (afterEsc) {
    emit(altFnKey(*fn));
  } else {
    emitSequenceKey(fromFnKey(*fn));
  }
}

// Alt in front of a known sequence (rxvt sends Alt-F7 as ESC + F7): the key's Alt form.
KeyCode KeyDecoder::altOfKnown(KeyCode k) {
  for (int base = 0; base < kBaseCount; ++base) {
    for (int mod = kPlain; mod <= kAlt; ++mod) {
      if (pcKey(base, mod) == k) return altFnKey(FnKey{base, mod});
    }
  }
  if (k == key::kBackspace) return 0x0E00;
  return k == key::kEnter ? KeyCode{0x1C00} : k;
}

void KeyDecoder::addTerminfoKey(std::string_view sequence, std::string_view capability) {
  if (sequence.size() < 3 || sequence[0] != '\x1b' || (sequence[1] != '[' && sequence[1] != 'O'))
    return;
  // Looked at only when a sequence is not in the table, which comes first; most never are.
  terminfoKeys_.emplace_back(sequence, capability);
}

std::optional<KeyCode> KeyDecoder::terminfoKey(const std::string& sequence) const {
  for (const auto& [seq, cap] : terminfoKeys_) {
    if (seq != sequence) continue;
    if (auto fn = capabilityKey(cap)) return fromFnKey(*fn);
  }
  return std::nullopt;
}

void KeyDecoder::flushEscBefore() {
  if (!escBefore_) return;
  escBefore_ = false;
  emit(key::kEsc);
}

void KeyDecoder::waitExpired() {
  flushUtf8AsMeta();
  flushEscBefore();
  switch (state_) {
    case State::kEsc:
      emit(key::kEsc);
      break;
    case State::kCsi:
      if (seq_ == "\x1b[") emit(key::forChar('[') & 0xFF00);  // Alt-[
      break;
    case State::kSs3:
      if (seq_ == "\x1bO") emit(key::alt('o'));
      break;
    default:
      break;
  }
  state_ = State::kIdle;
  seq_.clear();
}

void KeyDecoder::plainChar(char32_t c) {
  if (c == 0x1B) {
    state_ = State::kEsc;
    return;
  }
  emit(charKey(c));
}

void KeyDecoder::altChar(char32_t c) {
  switch (c) {
    case 0x08:
    case 0x7F:
      emit(0x0E00);
      return;  // Alt-Backspace
    case '\r':
    case '\n':
      emit(0x1C00);
      return;  // Alt-Enter
    case '\t':
      emit(0xA500);
      return;  // Alt-Tab
    case ' ':
      emit(0x3920);
      return;
    default:
      break;
  }
  if (c >= 1 && c <= 26) {
    emit(key::alt(static_cast<char>('a' + c - 1)));
    return;
  }
  if (c > 0x20 && c < 0x7F) {
    emit(altPrintable(c));
    return;
  }
  // Not a key Alt combines with: Esc, then the character itself.
  emit(key::kEsc);
  plainChar(c);
}

void KeyDecoder::emit(KeyCode k) {
  if (k == key::kNone) return;
  if (chord_ != Chord::kNone) {
    chordInput(k);
  } else if (k == kCtrlBackslash) {
    chord_ = Chord::kPrefix;
    chordMod_ = kPlain;
  } else {
    ready_.push_back(k);
  }
}

KeyCode KeyDecoder::withHeld(KeyCode k, const HeldModifiers& held) {
  if (!held.ctrl && !held.alt) return k;
  for (int base = 0; base < kBaseCount; ++base) {
    if (k == pcKey(base, kPlain)) return pcKey(base, held.ctrl ? kCtrl : kAlt);
  }
  return k;
}

void KeyDecoder::emitSequenceKey(KeyCode k) {
  // Only keys the probe can change are worth asking it about.
  if (probe_ != nullptr && withHeld(k, HeldModifiers{false, true, false}) != k) {
    if (const auto held = probe_->held()) k = withHeld(k, *held);
  }
  emit(k);
}

void KeyDecoder::chordInput(KeyCode k) {
  const Chord was = chord_;
  chord_ = Chord::kNone;
  int fIndex = -1;
  const char ch = static_cast<char>(key::charOf(k));
  if (key::scanOf(k) != 0 && ch >= '0' && ch <= '9') fIndex = ch == '0' ? 9 : ch - '1';
  for (int base = 0; base <= kF12; ++base) {
    if (k == pcKey(base, kPlain)) fIndex = base;
  }
  if (fIndex >= 0) {
    ready_.push_back(pcKey(fIndex, chordMod_));
    return;
  }
  // Alt with a letter or punctuation key; the digits stand for the F keys.
  if (was == Chord::kModifier && chordMod_ == kAlt && key::scanOf(k) != 0 && ch > 0x20 &&
      ch < 0x7F) {
    ready_.push_back(altPrintable(static_cast<char32_t>(ch)));
    return;
  }
  if (was != Chord::kPrefix) return;  // after c or s only an F key counts
  if (k == kCtrlBackslash) {
    ready_.push_back(k);
    return;
  }
  static constexpr std::pair<char, int> kModLetters[] = {{'s', kShift}, {'c', kCtrl}, {'a', kAlt}};
  for (auto [letter, mod] : kModLetters) {
    if (key::scanOf(k) != 0 && (ch | 0x20) == letter) {
      chord_ = Chord::kModifier;
      chordMod_ = mod;
      return;
    }
  }
  for (int base = kHome; base <= kPgDn; ++base) {
    if (k == pcKey(base, kPlain)) ready_.push_back(pcKey(base, kCtrl));
  }
}

void KeyDecoder::endSequence() {
  std::optional<KeyCode> k;
  if (auto it = sequenceMap().find(seq_); it != sequenceMap().end()) {
    k = it->second;
  } else {
    k = terminfoKey(seq_);
  }
  if (k && escBefore_) {
    escBefore_ = false;
    emit(altOfKnown(*k));
  } else if (k) {
    emitSequenceKey(*k);
  }
  dropSequence();
}

void KeyDecoder::dropSequence() {
  flushEscBefore();  // an ESC in front of a sequence that is no key was Esc
  state_ = State::kIdle;
  seq_.clear();
}

}  // namespace kavri
