// What the user types for a breakpoint's condition and for a watchpoint: read, worked out, and
// for a watchpoint written again and read back.
#include <string>
#include <string_view>

#include "board/watch_device.h"
#include "debug/condition.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace kavri::fuzz {

void stopCondition(Input in) {
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  const StopCondition::Parsed c = StopCondition::parse(text);
  // Equal answers mean that both or neither are set; exactly one of the two must be.
  if (c.condition.has_value() == c.error.has_value()) fail("a condition is read or refused");
  // Columns count from 1, and one past the end is allowed for something missing there: a text of 3
  // bytes may name columns 1 to 4.
  if (c.error &&
      (c.error->column == 0 || c.error->column > text.size() + 1 || c.error->reason.empty()))
    fail("a refusal names a column of the text and a reason");
  if (c.condition) {
    if (c.condition->count() == 0) fail("a count of hits is at least 1");
    RegisterBlock regs;
    // The register bytes depend only on the index and the input's length, so a failing input fails
    // the same way when replayed.
    for (std::size_t i = 0; i < regs.bytes.size(); ++i)
      regs.bytes[i] = static_cast<std::uint8_t>(i * 37 + in.size());
    const StopCondition::Resolver resolve =
        [](std::string_view name) -> std::optional<std::uint16_t> {
      // Names of even length resolve and odd ones do not, which lets the input reach both
      // outcomes: a name of 4 letters gives 404.
      if (name.size() % 2 == 0) return static_cast<std::uint16_t>(name.size() * 101);
      return std::nullopt;
    };
    const StopCondition::MemoryReader memory = [](std::uint16_t a) -> std::optional<std::uint8_t> {
      // The upper half of memory answers nothing; below it the byte is the low half of the address
      // XOR the high half, so 1234h reads as 26h.
      if (a & 0x8000) return std::nullopt;
      return static_cast<std::uint8_t>(a ^ (a >> 8));
    };
    const StopCondition::Value v = c.condition->evaluate(regs, resolve, memory);
    if (!v.holds && v.reason.empty()) fail("no answer without a reason");
  }

  // Without names and with some: an even-length word is a name.
  const WatchNameResolver names = [](std::string_view name) -> std::optional<std::uint16_t> {
    if (name.size() % 2 == 0) return static_cast<std::uint16_t>(name.size() * 101);
    return std::nullopt;
  };
  // The cast gives both list elements one type, without which the loop could not deduce its list.
  for (const WatchNameResolver* resolver :
       {static_cast<const WatchNameResolver*>(nullptr), &names}) {
    const ParsedWatchpoint w =
        resolver == nullptr ? parseWatchpoint(text) : parseWatchpoint(text, *resolver);
    if (w.watchpoint.has_value() == w.error.has_value()) fail("a watchpoint is read or refused");
    if (w.error && (w.error->column == 0 || w.error->column > text.size() + 1))
      fail("a watchpoint's refusal names a column of the text");
    if (w.watchpoint) {
      const Watchpoint& p = *w.watchpoint;
      if (p.kinds == 0 || p.kinds > 0x0F || p.first > p.last) fail("a watchpoint read is whole");
      if ((p.kinds & kWatchPortKinds) && p.last > 0xFF) fail("a port watch beyond FFh");
      // The written text is read without a resolver even when the first reading had one, so it
      // must not depend on names.
      const ParsedWatchpoint again = parseWatchpoint(watchpointText(p));
      if (again.watchpoint != w.watchpoint) fail("a watchpoint written does not read back");
    }
  }
}

}  // namespace kavri::fuzz
