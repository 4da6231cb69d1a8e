/*
 * Parses typed watchpoints, prints them back, and records the accesses a running machine makes to
 * watched ranges. set() replaces the machine's watches with a new list; the four access callbacks
 * then all lead to record(), which finds the matching range, stores a hit and asks the machine to
 * stop. take() hands the stored hits to the host. Only the hits are guarded by the mutex: the list
 * is read without it in record(), so set() must run on the thread that delivers the accesses.
 */
#include "board/watch_device.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/numfmt.h"

namespace kavri {

namespace {
// A letter's index is its bit number: 'I' stands at 2 and 1 << 2 is 4, kWatchIn. Parsing and
// printing both depend on this order.
constexpr std::string_view kKindLetters = "RWIO";  // in the order of the WatchKind bits

ParsedWatchpoint refused(std::size_t column, std::string reason) {
  return {std::nullopt, WatchpointError{column, std::move(reason)}};
}
}  // namespace

ParsedWatchpoint parseWatchpoint(std::string_view text, const WatchNameResolver& names) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  // A hex number of one to four digits at i.
  const auto number = [&]() -> std::optional<std::uint16_t> {
    const std::size_t start = i;
    while (i < text.size() && hexDigit(text[i]) >= 0) ++i;
    // All the digits are consumed before the length is judged, so "12345" is refused instead of
    // being read as 1234 with a stray 5. On failure i may have moved, which is why callers keep
    // the start column in `at`.
    if (i == start || i - start > 4) return std::nullopt;
    return parseHex(text.substr(start, i - start));
  };
  // Set by address() when a word can only have been a name; noAddress() then prefers this message
  // to the general one.
  std::optional<WatchpointError> unknownName;
  // An address at i: hex digits first, else (with a resolver) the name the word spells.
  const auto address = [&]() -> std::optional<std::uint16_t> {
    const std::size_t start = i;
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '-') ++end;
    // The word stops at a blank or '-', so "_result-9001" looks up "_result", and a name
    // containing '-' cannot be matched.
    const std::string_view word = text.substr(start, end - start);
    const bool hex = !word.empty() && word.size() <= 4 &&
                     std::all_of(word.begin(), word.end(), [](char c) { return hexDigit(c) >= 0; });
    if (!hex && names && !word.empty()) {
      if (const std::optional<std::uint16_t> named = names(word)) {
        i = end;
        return named;
      }
      // A word that begins with a hex digit may still be an address with its kinds ("9000W").
      if (hexDigit(word.front()) < 0) {
        unknownName = WatchpointError{
            start + 1, "\"" + std::string(word) + "\" is neither a hex address nor a known name"};
        return std::nullopt;
      }
    }
    // For "9000W" this reads 9000 and leaves i on the W, where the loop over the kinds picks it
    // up.
    return number();
  };
  const auto noAddress = [&](std::size_t column) {
    if (unknownName) return ParsedWatchpoint{std::nullopt, unknownName};
    return refused(column, names ? "a hex address or a known name is expected"
                                 : "a hex address of 1 to 4 digits is expected");
  };
  blanks();
  std::size_t at = i;
  const std::optional<std::uint16_t> first = address();
  if (!first) return noAddress(at + 1);
  // A single address is a range whose two ends are equal, so later code needs no special case.
  Watchpoint w{*first, *first, 0};
  blanks();
  if (i < text.size() && text[i] == '-') {
    ++i;
    blanks();
    at = i;
    const std::optional<std::uint16_t> last = address();
    if (!last) return noAddress(at + 1);
    if (*last < *first) return refused(at + 1, "the last address is below the first");
    w.last = *last;
    blanks();
  }
  at = i;
  for (; i < text.size() && text[i] != ' '; ++i) {
    const auto c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    const std::size_t k = kKindLetters.find(c);
    if (k == std::string_view::npos) return refused(i + 1, "the kinds are R, W, I and O");
    // Bits are ORed in, so a repeated letter changes nothing: "RWR" gives 1 | 2 = 3.
    w.kinds |= static_cast<std::uint8_t>(1U << k);
  }
  if (w.kinds == 0) return refused(at + 1, "no kind: R (read), W (write), I (IN) or O (OUT)");
  blanks();
  if (i < text.size()) return refused(i + 1, "nothing may follow the kinds");
  // Checking the last address is enough, since the first is not above it. The limit also holds for
  // mixed kinds: "100 RI" is refused although R alone would be accepted there.
  if ((w.kinds & kWatchPortKinds) && w.last > 0xFF)
    return refused(at + 1, "I and O watch ports, which are 00 to FF");
  return {w, std::nullopt};
}

std::string watchpointText(const Watchpoint& w) {
  const int digits = (w.kinds & ~kWatchPortKinds) == 0 ? 2 : 4;
  std::string text = hexText(w.first, digits);
  if (w.last != w.first) text += "-" + hexText(w.last, digits);
  text += ' ';
  for (std::size_t k = 0; k < kKindLetters.size(); ++k)
    if (w.kinds & (1U << k)) text += kKindLetters[k];
  return text;
}

void WatchDevice::attachTo(BoardMachine& machine) {
  machine_ = &machine;
  machine.attach(*this);
}

void WatchDevice::set(BoardMachine& machine, std::span<const Watchpoint> list) {
  // The old watches go first, or the ranges of the previous list would go on reporting beside the
  // new ones.
  machine.unwatchMemory(*this);
  machine.unwatchPorts(*this);
  list_.assign(list.begin(),
               list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kMax)));
  using W = BoardMachine::Watch;
  for (const Watchpoint& w : list_) {
    // The memory bits are cast straight to W, which relies on both enums giving reads and writes
    // the same values. The port bits, 4 and 8, are translated one by one below.
    const auto memory = static_cast<std::uint8_t>(w.kinds & (kWatchRead | kWatchWrite));
    if (memory != 0) machine.watchMemory(*this, w.first, w.last, static_cast<W>(memory));
    std::uint8_t ports = 0;
    if (w.kinds & kWatchIn) ports |= static_cast<std::uint8_t>(W::kReads);
    if (w.kinds & kWatchOut) ports |= static_cast<std::uint8_t>(W::kWrites);
    // A list need not come from the parser, so ranges are cut to the ports here: F0-1FF watches
    // F0-FF, and a range starting above FF watches none.
    if (ports != 0 && w.first <= 0xFF)
      machine.watchPorts(*this, static_cast<std::uint8_t>(w.first),
                         static_cast<std::uint8_t>(std::min<std::uint16_t>(w.last, 0xFF)),
                         static_cast<W>(ports));
  }
  // Stored hits hold indexes into the old list, so they must not outlive it.
  std::lock_guard lk(mu_);
  hits_ = {};
}

WatchDevice::Hits WatchDevice::take() {
  std::lock_guard lk(mu_);
  // Emptying and returning happen under one lock, so a hit recorded meanwhile is neither lost nor
  // handed out twice.
  return std::exchange(hits_, {});
}

bool WatchDevice::anyHit() const {
  std::lock_guard lk(mu_);
  return !hits_.hits.empty();
}

void WatchDevice::memoryRead(std::uint16_t addr, std::uint8_t value) {
  record(kWatchRead, addr, value);
}
void WatchDevice::memoryWrite(std::uint16_t addr, std::uint8_t value) {
  record(kWatchWrite, addr, value);
}
void WatchDevice::portRead(std::uint8_t port, std::uint8_t value) {
  record(kWatchIn, port, value);
}
void WatchDevice::portWritten(std::uint8_t port, std::uint8_t value) {
  record(kWatchOut, port, value);
}

// The machine calls once per range that holds the access; overlapping ranges make one hit, of
// the first of them.
void WatchDevice::record(WatchKind kind, std::uint16_t address, std::uint8_t value) {
  if (machine_ == nullptr) return;
  const BoardMachine::AccessContext context = machine_->accessContext();
  std::size_t index = 0;
  while (index < list_.size() && !((list_[index].kinds & kind) && address >= list_[index].first &&
                                   address <= list_[index].last))
    ++index;
  if (index == list_.size()) return;
  const WatchHit hit{
      index, kind,       address,          kind == kWatchWrite ? context.replaced : value,
      value, context.pc, context.interrupt};
  {
    std::lock_guard lk(mu_);
    // The value is not compared: the same instruction repeating an access before the next take()
    // keeps the first hit, and the repeat is not counted in `more`.
    const bool again = std::ranges::find_if(hits_.hits, [&](const WatchHit& h) {
                         return h.kind == kind && h.address == address && h.pc == hit.pc;
                       }) != hits_.hits.end();
    if (!again) {
      if (hits_.hits.size() < kMaxHits)
        hits_.hits.push_back(hit);
      else
        ++hits_.more;
    }
  }
  // Asked for after the lock is released, and for repeated hits too, so a matched access requests
  // a stop even when nothing new was stored.
  machine_->requestStop();
}

}  // namespace kavri
