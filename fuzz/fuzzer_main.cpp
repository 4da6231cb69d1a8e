// The libFuzzer entry of one target; KAVRI_FUZZ_ENTRY names the target function.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kavri::fuzz::KAVRI_FUZZ_ENTRY(kavri::fuzz::Input(data, size));
  } catch (const kavri::fuzz::Failure& f) {
    // A broken property; any other exception stays uncaught and shows the stack of its throw.
    std::fprintf(stderr, "kavri fuzz: %s\n", f.what());
    std::abort();
  }
  return 0;
}
