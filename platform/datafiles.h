#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

namespace kavri {

// Where the program finds the files it is delivered with ("mnemcom.z80", "KAVRI.HLP",
// "KAVRI.CFG"): the current directory first, then the installed data directory, and, for a
// program run from its build tree, the source tree's data folder.
class DataFiles {
 public:
  // The standard search order for this build of the program.
  static DataFiles standard();
  explicit DataFiles(std::vector<std::filesystem::path> dirs) : dirs_(std::move(dirs)) {}

  // The path to open for `name`: the first directory that holds it, else the bare name (in the
  // current directory), so that opening it fails the ordinary way.
  std::filesystem::path find(std::string_view name) const;
  const std::vector<std::filesystem::path>& dirs() const { return dirs_; }

 private:
  std::vector<std::filesystem::path> dirs_;
};

}  // namespace kavri
