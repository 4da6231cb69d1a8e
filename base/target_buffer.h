#pragma once
#include <cstddef>

namespace kavri {

// Size of the target data buffer: the memory, port and stack windows, the object transfer and the
// disassembler work in it. The memory-access link owns it; the command-line disassembler has its
// own of the same size.
inline constexpr std::size_t kTargetDataBufferSize = 8000;

}  // namespace kavri
