#pragma once
#include <string_view>

namespace kavri {

// The program's version, from the project's version in CMake.
inline constexpr std::string_view kVersion = KAVRI_VERSION;

}  // namespace kavri
