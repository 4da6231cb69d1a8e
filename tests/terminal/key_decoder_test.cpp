/*
 * Drives KeyDecoder with scripted terminal input and compares the key codes that come out. A case
 * is a list of steps: whole characters, raw bytes, curses key codes and the end of the short wait,
 * which is a step of its own so that no test sleeps. decode feeds the steps to a new decoder and
 * collects its keys, and runCases compares them as hex text. Tests of what the decoder reports
 * between steps, of the modifier probe and of added terminfo keys drive it by hand.
 */
#include "platform/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavri {
namespace {

// One input step: a character, a function-key code with its terminfo name, or the end of the
// short wait.
struct Ch {
  char32_t c;
};
struct Fn {
  int code;
  // Curses numbers extended keys such as kPRV5 at run time, so the decoder knows them by name;
  // keys with a fixed curses code need none.
  const char* name = "";
};
struct Wait {};
// A Ch is a whole character already; a Byte leaves it to the decoder to tell UTF-8 from Meta keys.
struct Byte {
  std::uint8_t b;
};
using Step = std::variant<Ch, Fn, Wait, Byte>;

// Characters of a string, one step each.
std::vector<Step> chars(std::string_view s) {
  std::vector<Step> v;
  for (char c : s) v.emplace_back(Ch{static_cast<unsigned char>(c)});
  return v;
}
// Bytes as read from the terminal, one step each.
std::vector<Step> bytes(std::string_view s) {
  std::vector<Step> v;
  for (char c : s) v.emplace_back(Byte{static_cast<std::uint8_t>(c)});
  return v;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Step> one(Step s) {
  return {s};
}

// Keys are taken after each step, so they come out in input order. Nothing is forced at the end:
// an ESC still undecided gives no key unless the case adds a Wait step.
std::vector<KeyCode> decode(const std::vector<Step>& steps,
                            KeyDecoder::Encoding encoding = KeyDecoder::Encoding::kUtf8) {
  KeyDecoder d(encoding);
  std::vector<KeyCode> out;
  for (const Step& s : steps) {
    if (auto* c = std::get_if<Ch>(&s)) d.feedChar(c->c);
    if (auto* b = std::get_if<Byte>(&s)) d.feedByte(b->b);
    if (auto* f = std::get_if<Fn>(&s)) d.feedKey(f->code, f->name);
    if (std::holds_alternative<Wait>(s)) d.waitExpired();
    while (d.hasKey()) out.push_back(d.take());
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<Step> input;
  std::vector<KeyCode> expected;
};

std::string hex(const std::vector<KeyCode>& keys) {
  std::string s;
  char buf[8];
  for (KeyCode k : keys) {
    std::snprintf(buf, sizeof buf, "%04X ", k);
    s += buf;
  }
  return s;
}

// Every case gets a new decoder from decode, so no half-read sequence or chord carries over, and a
// failed case does not stop the rest.
void runCases(const std::vector<Case>& cases,
              KeyDecoder::Encoding encoding = KeyDecoder::Encoding::kUtf8) {
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode(c.input, encoding)), hex(c.expected)) << c.what;
  }
}

// The code curses returns for a bound sequence of key `k`.
Fn bound(KeyCode k) {
  const auto& known = KeyDecoder::knownSequences();
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (known[i].second == k) return Fn{KeyDecoder::boundCode(i)};
  }
  ADD_FAILURE() << "no sequence for " << k;
  return Fn{0};
}

// A code holds the PC scan code in its high byte and the character in its low one: f is 2166h and
// F 2146h, the same key with another letter. A character outside ASCII has no scan code, so é is
// 0082h, its place in code page 437. Terminals send either 7Fh or 08h for Backspace, and both must
// give the same code.
TEST(KeyDecoder, PlainCharactersAndControls) {
  runCases({
      {"lower and upper letter", chars("fF"), {0x2166, 0x2146}},
      {"digits and punctuation", chars("1!;"), {0x0231, 0x0221, 0x273B}},
      {"space", chars(" "), {0x3920}},
      {"Enter is CR", chars("\r"), {key::kEnter}},
      {"Tab", chars("\t"), {key::kTab}},
      {"DEL is Backspace", one(Ch{0x7F}), {key::kBackspace}},
      {"^H is Backspace", one(Ch{0x08}), {key::kBackspace}},
      {"Ctrl-N, Ctrl-Y, Ctrl-K, Ctrl-C",
       one(Ch{14}) + one(Ch{25}) + one(Ch{11}) + one(Ch{3}),
       {0x310E, 0x1519, 0x250B, 0x2E03}},
      {"other control characters",
       one(Ch{0}) + one(Ch{0x1D}) + one(Ch{0x1E}) + one(Ch{0x1F}),
       {0x0300, 0x1B1D, 0x071E, 0x0C1F}},
      {"UTF-8 character code page 437 has",
       one(Ch{U'é'}) + one(Ch{U'░'}) + one(Ch{U'≡'}),
       {0x0082, 0x00B0, 0x00F0}},
      {"character code page 437 lacks is a key without a character",
       one(Ch{U'€'}) + chars("a"),
       {key::kNotInCodePage, 0x1E61}},
  });
}

// Terminfo numbers the modified function keys in groups of twelve: from 13 Shift, 25 Ctrl, 37
// Ctrl-Shift, 49 Alt, 61 Alt-Shift. KEY_F(31) is therefore 24 + 7, Ctrl-F7, and KEY_F(43) is 36 +
// 7, which falls back to Ctrl-F7. In extended names the last digit is the modifier, 2 Shift, 3 Alt
// and 5 Ctrl; the numbers from 1000 are arbitrary, as the name decides.
TEST(KeyDecoder, CursesKeyCodes) {
  runCases({
      {"cursor block",
       {Fn{KEY_UP}, Fn{KEY_DOWN}, Fn{KEY_LEFT}, Fn{KEY_RIGHT}, Fn{KEY_HOME}, Fn{KEY_END},
        Fn{KEY_PPAGE}, Fn{KEY_NPAGE}, Fn{KEY_IC}, Fn{KEY_DC}},
       {key::kUp, key::kDown, key::kLeft, key::kRight, key::kHome, key::kEnd, key::kPgUp,
        key::kPgDn, key::kIns, key::kDel}},
      {"Backspace, keypad Enter, Shift-Tab",
       {Fn{KEY_BACKSPACE}, Fn{KEY_ENTER}, Fn{KEY_BTAB}},
       {key::kBackspace, key::kEnter, 0x0F00}},
      {"Find and Select are Home and End", {Fn{KEY_FIND}, Fn{KEY_SELECT}}, {key::kHome, key::kEnd}},
      {"shifted cursor keys stay plain",
       {Fn{KEY_SR}, Fn{KEY_SLEFT}, Fn{KEY_SNEXT}},
       {key::kUp, key::kLeft, key::kPgDn}},
      {"F1..F10",
       {Fn{KEY_F(1)}, Fn{KEY_F(2)}, Fn{KEY_F(9)}, Fn{KEY_F(10)}},
       {0x3B00, 0x3C00, 0x4300, 0x4400}},
      {"F11, F12", {Fn{KEY_F(11)}, Fn{KEY_F(12)}}, {0x8500, 0x8600}},
      {"Shift-F1..F10 (kf13..)", {Fn{KEY_F(13)}, Fn{KEY_F(22)}}, {0x5400, 0x5D00}},
      {"Ctrl-F2, Ctrl-F5..F9 (kf25..)",
       {Fn{KEY_F(26)}, Fn{KEY_F(29)}, Fn{KEY_F(30)}, Fn{KEY_F(31)}, Fn{KEY_F(32)}, Fn{KEY_F(33)}},
       {key::kCtrlF2, key::kCtrlF5, key::kCtrlF6, key::kCtrlF7, key::kCtrlF8, key::kCtrlF9}},
      {"Ctrl-Shift-F7 counts as Ctrl-F7", {Fn{KEY_F(43)}}, {key::kCtrlF7}},
      {"Alt-F1, Alt-F4..F6, Alt-F10 (kf49..)",
       {Fn{KEY_F(49)}, Fn{KEY_F(52)}, Fn{KEY_F(53)}, Fn{KEY_F(54)}, Fn{KEY_F(58)}},
       {0x6800, key::kAltF4, key::kAltF5, key::kAltF6, 0x7100}},
      {"Alt-Shift-F2 counts as Alt-F2", {Fn{KEY_F(62)}}, {0x6900}},
      {"extended keys by name",
       {Fn{1000, "kPRV5"}, Fn{1001, "kNXT5"}, Fn{1002, "kUP5"}, Fn{1003, "kLFT3"}, Fn{1004, "kDC5"},
        Fn{1005, "kHOM2"}},
       {key::kCtrlPgUp, key::kCtrlPgDn, 0x8D00, 0x9B00, 0x9300, key::kHome}},
      {"unknown codes and names are dropped",
       {Fn{KEY_MOUSE}, Fn{1006, "kxIN"}, Fn{KEY_F(2)}},
       {key::kF2}},
      {"bound sequences pass their key code",
       {bound(key::kCtrlF7), bound(key::kCtrlPgUp)},
       {key::kCtrlF7, key::kCtrlPgUp}},
  });
}

// ESC can be the Esc key, the mark of Alt or the start of a sequence, and only what follows, or
// the wait running out, tells which. ESC [ and ESC O are open in the same way, so Alt-[ and Alt-O
// also need the wait.
TEST(KeyDecoder, EscAloneOrAlt) {
  // Literals are split after \x1b where a hex digit follows, because a hex escape takes in all hex
  // digits after it: \x1bf would be read as the one value 1BFh.
  runCases({
      {"lone ESC is Esc once the wait ran out", chars("\x1b") + one(Wait{}), {key::kEsc}},
      {"ESC then nothing yet: no key", chars("\x1b"), {}},
      {"ESC f at once is Alt-F",
       chars("\x1b"
             "f"),
       {key::alt('f')}},
      {"ESC F (Shift) is Alt-F too",
       chars("\x1b"
             "F"),
       {key::alt('f')}},
      {"ESC x is Alt-X", chars("\x1bx"), {key::kAltX}},
      {"Alt-digits",
       chars("\x1b"
             "1\x1b"
             "0\x1b-\x1b="),
       {0x7800, 0x8100, 0x8200, 0x8300}},
      {"Alt-punctuation", chars("\x1b;\x1b,"), {0x2700, 0x3300}},
      {"Alt-Backspace, Alt-Enter, Alt-Tab",
       chars("\x1b\x7f\x1b\r\x1b\t"),
       {0x0E00, 0x1C00, 0xA500}},
      {"Esc Esc",
       chars("\x1b") + one(Wait{}) + chars("\x1b") + one(Wait{}),
       {key::kEsc, key::kEsc}},
      {"Esc Esc sent together", chars("\x1b\x1b") + one(Wait{}), {key::kEsc, key::kEsc}},
      {"Esc, wait, then a letter is Esc and the letter",
       chars("\x1b") + one(Wait{}) + chars("f"),
       {key::kEsc, 0x2166}},
      {"ESC before a function key is Alt", chars("\x1b") + one(Fn{KEY_F(5)}), {key::kAltF5}},
      {"ESC before a cursor key is Alt", chars("\x1b") + one(Fn{KEY_UP}), {0x9800}},
      {"ESC before a bound F key is Alt", chars("\x1b") + one(bound(key::kF6)), {key::kAltF6}},
      {"ESC before a bound Ctrl key stays Ctrl",
       chars("\x1b") + one(bound(key::kCtrlF7)),
       {key::kCtrlF7}},
      {"ESC before a non-ASCII character: Esc, then it",
       chars("\x1b") + one(Ch{U'é'}),
       {key::kEsc, 0x0082}},
      {"Alt-[ and Alt-O by time",
       chars("\x1b[") + one(Wait{}) + chars("\x1bO") + one(Wait{}),
       {0x1A00, 0x1800}},
  });
}

// Here the sequences arrive as plain characters, not matched by curses. In ESC [ 18 ; 5 ~ the 18
// names F7 and the 5 is 1 plus 4 for Ctrl; Alt adds 2 and Shift 1, while rxvt ends the sequence
// with ^ for Ctrl. A sequence the decoder does not know must be swallowed to its last character,
// or its tail would be typed as text.
TEST(KeyDecoder, RawSequences) {
  runCases({
      {"xterm Ctrl-F7", chars("\x1b[18;5~"), {key::kCtrlF7}},
      {"xterm Ctrl-F2", chars("\x1b[1;5Q"), {key::kCtrlF2}},
      {"xterm Alt-F4", chars("\x1b[1;3S"), {key::kAltF4}},
      {"xterm Ctrl-PgUp, Ctrl-PgDn", chars("\x1b[5;5~\x1b[6;5~"), {key::kCtrlPgUp, key::kCtrlPgDn}},
      {"xterm Shift-F5", chars("\x1b[15;2~"), {0x5800}},
      {"SS3 F1 and old modified SS3 F2", chars("\x1bOP\x1bO5Q"), {key::kF1, key::kCtrlF2}},
      {"normal and application cursor keys", chars("\x1b[A\x1bOB"), {key::kUp, key::kDown}},
      {"rxvt Ctrl-F9, Ctrl-PgUp", chars("\x1b[20^\x1b[5^"), {key::kCtrlF9, key::kCtrlPgUp}},
      {"rxvt and console Shift-F10", chars("\x1b[34~"), {0x5D00}},
      {"Linux console F1, F5", chars("\x1b[[A\x1b[[E"), {key::kF1, key::kF5}},
      {"Shift-Tab", chars("\x1b[Z"), {0x0F00}},
      {"keypad Enter and digit", chars("\x1bOM\x1bOq"), {key::kEnter, 0x0231}},
      {"unknown CSI dropped whole", chars("\x1b[1;9Z") + chars("a"), {0x1E61}},
      {"unknown SS3 dropped whole", chars("\x1bOz") + chars("a"), {0x1E61}},
      {"mouse-like CSI dropped whole", chars("\x1b[<0;12;5M") + chars("b"), {0x3062}},
      {"partial sequence cut by the wait is dropped",
       chars("\x1b[18;") + one(Wait{}) + chars("c"),
       {0x2E63}},
      {"overlong sequence dropped", chars("\x1b[" + std::string(100, '1') + "~x"), {0x2D78}},
      {"sequence broken by a control character: dropped, character kept",
       chars("\x1b[1") + one(Ch{'\r'}),
       {key::kEnter}},
      {"a decoded key inside a raw sequence ends it",
       chars("\x1b[1;") + one(Fn{KEY_F(1)}),
       {key::kF1}},
  });
}

// A probe whose answer the test sets.
struct HeldNow final : ModifierProbe {
  std::optional<HeldModifiers> held() override { return now; }
  // Empty means the probe cannot tell, and the key then stays plain.
  std::optional<HeldModifiers> now;
};

// A plain function or cursor key takes the modifiers held, by every way it can arrive (a raw
// sequence, a bound one, a terminfo key code); a key that came with its own, Alt by ESC in front,
// a character and the chord's keys do not.
TEST(KeyDecoder, APlainFunctionKeyTakesTheModifiersHeld) {
  // The fields are Shift, Ctrl and Alt in that order. Ctrl wins over Alt when both are held, and
  // Shift alone changes nothing.
  const HeldModifiers ctrl{false, true, false};
  const struct {
    const char* what;
    std::optional<HeldModifiers> held;
    std::vector<Step> input;
    KeyCode expected;
  } cases[] = {
      {"raw F7, Ctrl held", ctrl, chars("\x1b[18~"), key::kCtrlF7},
      {"bound F7, Ctrl held", ctrl, one(bound(key::kF7)), key::kCtrlF7},
      {"terminfo F9, Ctrl held", ctrl, one(Fn{KEY_F(9), "kf9"}), key::kCtrlF9},
      {"console F2, Ctrl held", ctrl, chars("\x1b[[B"), key::kCtrlF2},
      {"Left, Ctrl held", ctrl, chars("\x1b[D"), 0x7300},
      {"F5, Alt held", HeldModifiers{false, false, true}, chars("\x1b[15~"), key::kAltF5},
      {"F5, Ctrl and Alt held: Ctrl", HeldModifiers{false, true, true}, chars("\x1b[15~"),
       key::kCtrlF5},
      {"F7, only Shift held", HeldModifiers{true, false, false}, chars("\x1b[18~"), key::kF7},
      {"F7, the probe cannot tell", std::nullopt, chars("\x1b[18~"), key::kF7},
      {"Alt-F4 as sent, Ctrl held", ctrl, chars("\x1b[1;3S"), key::kAltF4},
      {"ESC F6 (Alt), Ctrl held", ctrl, chars("\x1b") + one(bound(0x4000)), key::kAltF6},
      {"chord F8, Ctrl held", ctrl,
       chars("\x1c"
             "8"),
       key::kF8},
      {"Enter, Ctrl held", ctrl, chars("\r"), key::kEnter},
  };
  for (const auto& c : cases) {
    HeldNow probe;
    probe.now = c.held;
    KeyDecoder d;
    d.setModifierProbe(&probe);
    for (const Step& s : c.input) {
      if (auto* ch = std::get_if<Ch>(&s)) d.feedChar(ch->c);
      if (auto* f = std::get_if<Fn>(&s)) d.feedKey(f->code, f->name);
    }
    EXPECT_EQ(d.take(), c.expected) << c.what;
    EXPECT_FALSE(d.hasKey()) << c.what;
  }
}

// The prefix starts a chord: a digit gives that F key, 0 meaning F10, and c, a or s in front of it
// picks Ctrl, Alt or Shift. A key that fits no chord ends it and is itself lost, so prefix x y
// types only y. After a, one letter completes the chord, so prefix a n y gives Alt-N and then a
// plain y.
TEST(KeyDecoder, ChordForKeysTerminalsSwallow) {
  const Ch prefix{0x1C};  // Ctrl-backslash
  runCases({
      {"prefix digit: F-key", {prefix, Ch{'1'}, prefix, Ch{'0'}}, {key::kF1, key::kF10}},
      {"prefix c digit: Ctrl-F",
       {prefix, Ch{'c'}, Ch{'7'}, prefix, Ch{'C'}, Ch{'2'}},
       {key::kCtrlF7, key::kCtrlF2}},
      {"prefix a digit: Alt-F", {prefix, Ch{'a'}, Ch{'4'}}, {key::kAltF4}},
      {"prefix s digit: Shift-F", {prefix, Ch{'s'}, Ch{'1'}}, {0x5400}},
      {"prefix modifier then an F key", {prefix, Ch{'c'}, Fn{KEY_F(5)}}, {key::kCtrlF5}},
      {"prefix modifier then a raw F key", one(prefix) + chars("a\x1b[17~"), {key::kAltF6}},
      {"prefix PgUp, PgDn: Ctrl forms",
       {prefix, Fn{KEY_PPAGE}, prefix, Fn{KEY_NPAGE}},
       {key::kCtrlPgUp, key::kCtrlPgDn}},
      {"prefix twice is the key itself", {prefix, prefix}, {0x2B1C}},
      {"anything else cancels", {prefix, Ch{'x'}, Ch{'y'}}, {0x1579}},
      {"Esc cancels", one(prefix) + chars("\x1b") + one(Wait{}) + chars("y"), {0x1579}},
      {"modifier then a non-F key cancels", {prefix, Ch{'c'}, Ch{'x'}, Ch{'y'}}, {0x1579}},
      {"prefix a letter: Alt+letter, Shift or not",
       {prefix, Ch{'a'}, Ch{'x'}, prefix, Ch{'A'}, Ch{'F'}, prefix, Ch{'a'}, Ch{'a'}},
       {key::kAltX, key::alt('f'), key::alt('a')}},
      {"prefix a punctuation: Alt with it", {prefix, Ch{'a'}, Ch{';'}}, {0x2700}},
      {"the chord takes one key after a",
       {prefix, Ch{'a'}, Ch{'n'}, Ch{'y'}},
       {key::kAltN, 0x1579}},
  });
}

TEST(KeyDecoder, BytesInUtf8AndMetaKeys) {
  // A Meta key sends its character with the top bit set: f is 66h, so Meta-F is E6h. That byte
  // also begins a three-byte UTF-8 character, so the decoder must hold it until the next bytes or
  // the wait settle it. F8h begins no character and is 78h, x, with the top bit, so it is Alt-X at
  // once.
  const KeyCode altF = key::alt('f');
  // EDh A0h would begin an encoded surrogate, so the bytes are taken as Meta keys instead: 6Dh
  // gives Alt-M and 20h the space.
  runCases({
      {"UTF-8 characters are assembled",
       bytes("\xc3\xa9\xe2\x95\x94"
             "a"),
       {0x0082, 0x00C9, 0x1E61}},
      {"a character the terminal encoded stays text (\xc3\xa6, not Meta-F)",
       bytes("\xc3\xa6"),
       {0x0091}},
      {"a lead byte cut by the wait is Meta: 0xE6 is Alt-F", bytes("\xe6") + one(Wait{}), {altF}},
      {"a lead byte broken by ASCII: Meta key, then the character", bytes("\xe6q"), {altF, 0x1071}},
      {"a byte that starts no character is Meta at once", bytes("\xf8"), {key::kAltX}},
      {"a stray continuation byte is Meta (Alt-1)", bytes("\xb1"), {0x7800}},
      {"two Meta letters", bytes("\xe6\xee") + one(Wait{}), {altF, key::kAltN}},
      {"Meta letter then Meta digit, cut by the wait",
       bytes("\xe6\xb1") + one(Wait{}),
       {altF, 0x7800}},
      {"an encoded surrogate is no character",
       bytes("\xed\xa0") + one(Wait{}),
       {key::alt('m'), 0x3920}},
      {"ESC then a Meta key: Esc, then it", bytes("\x1b\xe6") + one(Wait{}), {key::kEsc, altF}},
      {"Meta Ctrl-letter is Alt-letter, Meta ESC is Esc",
       bytes("\x98\x9b"),
       {key::kAltX, key::kEsc}},
      {"Ctrl-\\ then a Meta digit is no F key",
       bytes("\x1c\xb1"
             "y"),
       {0x1579}},
  });
  KeyDecoder d;
  d.feedByte(0xC3);
  EXPECT_TRUE(d.needsMore()) << "waits briefly for the rest of the character";
  EXPECT_FALSE(d.hasKey());
  d.feedByte(0xA9);
  EXPECT_FALSE(d.needsMore());
  EXPECT_EQ(d.take(), 0x0082);
}

// C3h A9h, which is é in UTF-8, is two keys here: 43h, C, gives Alt-C, and 29h, the ) on the 0
// key, gives Alt-0. No byte can begin a longer character, so no wait is needed.
TEST(KeyDecoder, BytesInAsciiAreMetaKeys) {
  runCases({{"every high byte is Meta",
             bytes("\xe6\xf8\xc3\xa9"),
             {key::alt('f'), key::kAltX, key::alt('c'), 0x8100}}},
           KeyDecoder::Encoding::kAscii);
}

// needsMore asks the caller for a short wait and then waitExpired; it must be false once the key
// is settled, or the caller would wait for nothing.
TEST(KeyDecoder, StatesForTheCaller) {
  KeyDecoder d;
  d.feedChar(0x1B);
  EXPECT_TRUE(d.needsMore());
  EXPECT_FALSE(d.hasKey());
  d.waitExpired();
  EXPECT_FALSE(d.needsMore());
  EXPECT_EQ(d.take(), key::kEsc);
  d.feedChar(0x1C);
  EXPECT_TRUE(d.inChord());
  EXPECT_FALSE(d.needsMore());  // a chord waits without a time limit
  d.feedChar('3');
  EXPECT_FALSE(d.inChord());
  EXPECT_EQ(d.take(), key::kF3);
  // Taking from an empty decoder is allowed and gives kNone.
  EXPECT_EQ(d.take(), key::kNone);
}

// The terminal reads raw bytes: an ESC straight before a sequence that is a key makes it the
// Alt key, as it did when the sequences were matched before the decoder saw them.
TEST(KeyDecoder, EscBeforeARawSequenceIsAltWithItsKey) {
  // The first ESC stays open until the second one's sequence is known: a key there absorbs it, as
  // Alt where it can, and anything else makes it an Esc of its own. With ESC ESC [ cut by the
  // wait, the first is Esc and ESC [ becomes Alt-[. Before a plain letter only the nearest ESC
  // counts as Alt, and before a Meta byte, which is Alt already, none does.
  runCases({
      {"ESC ESC [ 18 ~ is Alt-F7", chars("\x1b\x1b[18~"), {key::kAltF7}},
      {"ESC ESC [ A is Alt-Up", chars("\x1b\x1b[A"), {0x9800}},
      {"ESC ESC O P is Alt-F1", chars("\x1b\x1bOP"), {0x6800}},
      {"a Ctrl key stays Ctrl", chars("\x1b\x1b[18;5~"), {key::kCtrlF7}},
      {"ESC ESC O M is Alt-Enter", chars("\x1b\x1bOM"), {0x1C00}},
      {"before a sequence that is no key: Esc, and the sequence is dropped",
       chars("\x1b\x1b[1;9Zq"),
       {key::kEsc, 0x1071}},
      {"before ESC [ cut by the wait: Esc, then Alt-[",
       chars("\x1b\x1b[") + one(Wait{}),
       {key::kEsc, 0x1A00}},
      {"three ESCs and a letter: Esc, Esc, Alt-f",
       chars("\x1b\x1b\x1b") + chars("f"),
       {key::kEsc, key::kEsc, 0x2100}},
      {"ESC ESC and a letter: Esc, Alt-f",
       chars("\x1b\x1b"
             "f"),
       {key::kEsc, 0x2100}},
      {"ESC ESC and a Meta byte: Esc, Esc, Alt-f",
       bytes("\x1b\x1b\xe6") + one(Wait{}),
       {key::kEsc, key::kEsc, 0x2100}},
  });
}

// Sequences the terminal's description has and the table lacks still decode; the table's own
// meaning of a sequence wins over the description's.
TEST(KeyDecoder, TheDescriptionsOwnKeysComeAfterTheTable) {
  struct Added {
    const char* seq;
    const char* cap;
  };
  // ESC [ A is added as F1 although the table has it as Up, and the table must win. kmous and kf77
  // name no key of the program: their sequences must yield nothing, not loose characters.
  const Added added[] = {{"\x1b[99~", "kf5"},  {"\x1b[98~", "kf17"}, {"\x1bOw", "khome"},
                         {"\x1b[97~", "kUP5"}, {"\x1b[A", "kf1"},    {"\x1b[96~", "kmous"},
                         {"\x1bX", "kf2"},     {"\x1b[95~", "kf77"}};
  struct Probe {
    const char* seq;
    std::vector<KeyCode> keys;
  };
  const Probe probes[] = {
      {"\x1b[99~", {key::kF5}},        {"\x1b[98~", {0x5800}},  // kf17: Shift-F5
      {"\x1bOw", {key::forChar('7')}},                    // the table's keypad 7 wins over khome
      {"\x1b[97~", {0x8D00}},                             // kUP5: Ctrl-Up
      {"\x1b[A", {key::kUp}},          {"\x1b[96~", {}},  // a key the program has no use for
      {"\x1b\x1b[99~", {key::kAltF5}}, {"\x1b[95~", {}},
  };
  for (const Probe& p : probes) {
    KeyDecoder d;
    for (const Added& a : added) d.addTerminfoKey(a.seq, a.cap);
    std::vector<KeyCode> out;
    for (char c : std::string_view(p.seq)) d.feedChar(static_cast<unsigned char>(c));
    d.waitExpired();
    while (d.hasKey()) out.push_back(d.take());
    // Skips the ESC itself, which would disturb the terminal the message is printed on.
    EXPECT_EQ(hex(out), hex(p.keys)) << "ESC" << (p.seq + 1);
  }
  // ESC X is not a form the decoder collects: it stays Alt-X.
  KeyDecoder d;
  // ESC and a letter are complete as soon as the letter comes, so the decoder answers on the X and
  // the added kf2 does not count.
  d.addTerminfoKey("\x1bX", "kf2");
  d.feedChar(0x1B);
  d.feedChar('X');
  EXPECT_EQ(d.take(), key::alt('x'));
}

// No Wait step is given, so each sequence must give its key, and only that one, by its last
// character.
TEST(KeyDecoder, EveryKnownSequenceDecodesRawToItsKey) {
  // The terminal binds these in curses; when they arrive unbound the decoder must agree.
  for (const auto& [seq, code] : KeyDecoder::knownSequences()) {
    EXPECT_EQ(hex(decode(chars(seq))), hex({code})) << "sequence ESC" << seq.substr(1);
  }
}

}  // namespace
}  // namespace kavri
