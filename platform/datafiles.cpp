/*
 * Builds an ordered list of data directories and looks names up in it, the first regular file
 * winning. Directories that depend on the executable's place are added only when its link can be
 * read.
 */
#include "platform/datafiles.h"

#include <system_error>

namespace kavri {

namespace fs = std::filesystem;

DataFiles DataFiles::standard() {
  std::vector<fs::path> dirs{fs::path(".")};
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // An installed program finds its data beside it, wherever the prefix was moved to.
    dirs.push_back(exe.parent_path().parent_path() / "share" / "kavri");
  }
  dirs.emplace_back(KAVRI_INSTALL_DATA_DIR);
  if (!ec) {
    fs::path build = fs::weakly_canonical(fs::path(KAVRI_BUILD_DIR), ec);
    // Outside the build tree this relative path begins with "..", which keeps the source folder
    // off the list.
    auto rel = exe.lexically_relative(build);
    if (!ec && !rel.empty() && *rel.begin() != "..") dirs.emplace_back(KAVRI_SOURCE_DATA_DIR);
  }
  return DataFiles(std::move(dirs));
}

fs::path DataFiles::find(std::string_view name) const {
  for (const fs::path& dir : dirs_) {
    std::error_code ec;
    fs::path p = dir / name;
    if (fs::is_regular_file(p, ec)) return dir == fs::path(".") ? fs::path(name) : p;
  }
  return fs::path(name);
}

}  // namespace kavri
