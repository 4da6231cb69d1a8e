#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/opened.h"

namespace kavri {

// The message for a failed file operation, in the system's words and naming the file:
// "cannot read nofile.msa: No such file or directory" (`what` is "read", `errnum` an errno).
OpenFailure fileFailure(std::string_view what, const std::filesystem::path& path, int errnum);

// Whether `path` is a regular file this process can open for reading; if not, the reason.
Opened<void> readableFile(const std::filesystem::path& path);

}  // namespace kavri
