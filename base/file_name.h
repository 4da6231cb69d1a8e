#pragma once
#include <string>
#include <string_view>

namespace kavri {

// The file name of a path: what follows its last "/" or "\".
std::string_view fileNamePart(std::string_view name);
// The file name up to its first "." (the directories kept as they are), "." and `extension`:
// the listing, object and label names of a source. A file name without "." gets the extension.
std::string nameWithExtension(std::string_view name, std::string_view extension);

}  // namespace kavri
