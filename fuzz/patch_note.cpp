// The note of breakpoint bytes a run ended by a signal leaves: read, written again, read back.
#include <string_view>

#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "link/patch_ledger.h"

namespace kavri::fuzz {

void patchNote(Input in) {
  const std::string_view text(reinterpret_cast<const char*>(in.data()), in.size());
  const auto ledger = PatchLedger::fromNote(text);
  if (!ledger) return;
  const auto again = PatchLedger::fromNote(ledger->noteText());
  if (!again) fail("a note written from a note does not read back");
  if (again->pending().size() != ledger->pending().size()) fail("patches lost in the round trip");
  for (std::size_t i = 0; i < ledger->pending().size(); ++i) {
    const auto& a = ledger->pending()[i];
    const auto& b = again->pending()[i];
    if (a.address != b.address || a.original != b.original) fail("a patch changed");
  }
}

}  // namespace kavri::fuzz
