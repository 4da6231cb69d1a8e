/*
 * Gives the fuzz targets their shared failure exception, temporary files, instruction database and
 * quoting of raw bytes. Problems met while setting up go through fail, so they surface as the same
 * Failure as a broken property.
 */
#include "fuzz/support.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace kavri::fuzz {

void fail(const std::string& what) {
  throw Failure(what);
}

TempFile::TempFile(Input contents) {
  // mkstemp replaces the X characters in place, so path_ is taken from the string only afterwards.
  std::string name = (std::filesystem::temp_directory_path() / "kavri-fuzz-XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) fail("cannot create a temporary file");
  path_ = name;
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) {
      ::close(fd);
      fail("cannot write the temporary file");
    }
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped.
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

TempFile::~TempFile() {
  // With an error code remove does not throw on a file system error, which would end the program
  // here.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

const InstructionDatabase& shippedDatabase() {
  static const InstructionDatabase db = [] {
    InstructionDatabase d;
    const auto path = std::filesystem::path(KAVRI_FUZZ_DATA_DIR) / InstructionDatabase::kFileName;
    if (d.loadFile(path) != InstructionDatabase::LoadResult::ok)
      fail("cannot load " + path.string());
    return d;
  }();
  return db;
}

std::string escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + "\"";
}

}  // namespace kavri::fuzz
