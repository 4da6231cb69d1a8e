#pragma once
#include <string_view>

namespace kavri {

// The program's version, from the project's version in CMake.
inline constexpr std::string_view kProgramVersion = KAVRI_VERSION;

}  // namespace kavri
