// The key decoder on any stream of terminal input: characters, function-key codes and ends of
// the short wait.
//
// Input: a byte below F8h is a character of its own (its code point). F8h: the short wait ran
// out. F9h lo hi n: a function-key code lo + 256 hi with name number n. FAh i: the code the
// terminal binds known sequence i to (a few past the end too). FBh a b c: the code point
// (a b c) modulo 110000h. FCh: the caller takes the waiting keys. FDh m: from now on the
// modifier probe answers m (bit 0 Shift, 1 Ctrl, 2 Alt; bit 3: it cannot tell). FEh n c x...:
// the terminal's description has the key ESC [ followed by the n % 8 bytes x under capability
// name number c. Other bytes are characters.
#include <array>
#include <optional>
#include <string>

#include "fuzz/support.h"
#include "platform/key_decoder.h"

namespace kavri::fuzz {

namespace {

// Capability names of the terminal's key strings, and a few that no terminal has.
constexpr std::array<std::string_view, 8> kCaps{"kf5",  "kf63", "kf64", "khome",
                                                "kUP5", "kbs",  "kent", "kmous"};

// Key names as keyname() gives them, and a few that no terminal has.
constexpr std::array<std::string_view, 16> kNames{
    "",     "kUP5", "kDN3", "kLFT2", "kRIT8", "kHOM6", "kEND4",    "kNXT7",
    "kPRV", "kIC5", "kDC9", "kUP",   "k",     "kUP1",  "KEY_F(1)", "kDN55"};

void takeAll(KeyDecoder& d) {
  while (d.hasKey()) {
    if (d.take() == key::kNone) fail("a waiting key read as no key");
  }
  if (d.take() != key::kNone) fail("a key came with none waiting");
}

// A probe of the held modifiers that answers what the input last set.
struct Probe final : ModifierProbe {
  std::optional<HeldModifiers> held() override {
    if (state & 8) return std::nullopt;
    return HeldModifiers{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0};
  }
  unsigned state = 8;
};

void expire(KeyDecoder& d) {
  d.waitExpired();
  if (d.needsMore()) fail("the decoder still waits for more after the short wait ran out");
}

}  // namespace

void keyDecoder(Input in) {
  KeyDecoder d;
  Probe probe;
  d.setModifierProbe(&probe);
  const std::size_t bound = KeyDecoder::knownSequences().size();
  auto byteAt = [&](std::size_t i) -> unsigned { return i < in.size() ? in[i] : 0u; };
  for (std::size_t i = 0; i < in.size();) {
    const unsigned b = in[i++];
    switch (b) {
      case 0xF8:
        expire(d);
        break;
      case 0xF9: {
        const int code = static_cast<int>(byteAt(i) | byteAt(i + 1) << 8);
        d.feedKey(code, kNames[byteAt(i + 2) % kNames.size()]);
        i += 3;
        break;
      }
      case 0xFA:
        d.feedKey(KeyDecoder::boundCode(byteAt(i) % (bound + 3)), "");
        i += 1;
        break;
      case 0xFB:
        d.feedChar(static_cast<char32_t>((byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2)) %
                                         0x110000));
        i += 3;
        break;
      case 0xFC:
        takeAll(d);
        break;
      case 0xFD:
        probe.state = byteAt(i);
        i += 1;
        break;
      case 0xFE: {
        const std::size_t n = byteAt(i) % 8;
        std::string seq = "\x1b[";
        for (std::size_t k = 0; k < n; ++k) seq += static_cast<char>(byteAt(i + 2 + k));
        d.addTerminfoKey(seq, kCaps[byteAt(i + 1) % kCaps.size()]);
        i += 2 + n;
        break;
      }
      default:
        d.feedChar(static_cast<char32_t>(b));
        break;
    }
  }
  expire(d);
  takeAll(d);
  // Ordinary typing after anything: a plain letter comes through as itself, unless a chord is
  // waiting for its next key.
  if (!d.inChord()) {
    d.feedChar(U'x');
    if (!d.hasKey() || d.take() != key::forChar('x')) fail("typing after the input lost an x");
  }
}

}  // namespace kavri::fuzz
