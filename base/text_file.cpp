#include "base/text_file.h"

namespace kavri {

bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool readRest(std::istream& in, std::string& content) {
  std::size_t want = 16384;
  const std::istream::pos_type start = in.tellg();
  if (start != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    in.seekg(start);
    // One more than the length, so that a file that grew meanwhile is read on to its end.
    if (end != std::istream::pos_type(-1) && end >= start)
      want = static_cast<std::size_t>(end - start) + 1;
  }
  in.clear(in.rdstate() & ~std::ios::failbit);
  for (;;) {
    const std::size_t at = content.size();
    content.resize(at + want);
    in.read(content.data() + at, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    content.resize(at + got);
    if (got < want) break;
    want = 16384;
  }
  return !in.bad();
}

}  // namespace kavri
