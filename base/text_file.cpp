#include "base/text_file.h"

namespace kavri {

bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool readRest(std::istream& in, std::string& content, std::size_t expected) {
  // One more than expected, so that the read that fills it tells of more to come.
  std::size_t want = expected > 0 ? expected + 1 : 16384;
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
