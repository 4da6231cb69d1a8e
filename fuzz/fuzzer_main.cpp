// The libFuzzer entry of one target; KAVRI_FUZZ_ENTRY names the target function.
#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavri::fuzz::KAVRI_FUZZ_ENTRY(kavri::fuzz::Input(data, size));
  return 0;
}
