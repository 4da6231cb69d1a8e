/*
 * Cuts names by scanning for separators.
 */
#include "base/file_name.h"

namespace kavri {

std::string_view fileNamePart(std::string_view name) {
  const std::size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

std::string nameWithExtension(std::string_view name, std::string_view extension) {
  // Searching from here leaves dots in directories alone: "a.b/c" with "lst" gives "a.b/c.lst".
  const std::size_t fileStart = name.size() - fileNamePart(name).size();
  std::string s(name.substr(0, name.find('.', fileStart)));
  s += '.';
  s += extension;
  return s;
}

}  // namespace kavri
