#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "asm/database.h"
#include "fuzz/targets.h"

namespace kavri::fuzz {

// A file of its own in the temporary directory holding one input, removed again when the
// object goes: for readers that take a file name.
class TempFile {
 public:
  explicit TempFile(Input contents);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The instruction database the program is delivered with, loaded once (read-only afterwards).
const InstructionDatabase& shippedDatabase();

inline std::string_view text(Input in) {
  return {reinterpret_cast<const char*>(in.data()), in.size()};
}

// Quoted with C escapes, for failure messages.
std::string escaped(std::string_view s);

}  // namespace kavri::fuzz
