// The fault `kavri board --stuck-bit` plants, as its text: read, written again, read back.
#include <cstdio>
#include <string_view>

#include "board/stuck_bit.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace kavri::fuzz {

void stuckBit(Input in) {
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  const auto fault = StuckBit::parse(text);
  if (!fault) return;
  if (fault->bit > 7) fail("a bit past 7 was taken");
  char again[16];
  std::snprintf(again, sizeof again, "%X:%u:%u", unsigned{fault->address}, unsigned{fault->bit},
                fault->value ? 1U : 0U);
  const auto back = StuckBit::parse(again);
  if (!back || back->address != fault->address || back->bit != fault->bit ||
      back->value != fault->value)
    fail("a fault written again does not read back");
}

}  // namespace kavri::fuzz
