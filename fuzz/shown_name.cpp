// A file name from the disk as the screen shows it (shownName), on any bytes.
//
// Input: the first byte's low bit says whether names are UTF-8; the rest is the name.
#include <string>
#include <string_view>

#include "dialogs/file_names.h"
#include "fuzz/support.h"

namespace kavri::fuzz {

void shownName(Input in) {
  if (in.empty()) return;
  const bool utf8 = (in[0] & 1) != 0;
  const std::string_view name(reinterpret_cast<const char*>(in.data()) + 1, in.size() - 1);
  const std::string shown = kavri::shownName(name, utf8);
  // One cell at most for each byte, one for each byte outside UTF-8, and nothing that moves
  // the cursor or hides a cell.
  if (shown.size() > name.size()) fail("more cells than the name has bytes");
  if (!utf8 && shown.size() != name.size()) fail("not one cell for each byte");
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) fail("a control character shown");
  }
  // The name line steps over a name by shownLength: each step is one cell of shownName, and the
  // steps cover the name's bytes.
  std::size_t cells = 0;
  for (std::size_t i = 0; i < name.size(); ++cells) {
    const std::size_t length = kavri::shownLength(name, i, utf8);
    if (length == 0 || i + length > name.size()) fail("a step outside the name");
    if (kavri::shownName(name.substr(i, length), utf8).size() != 1) fail("a step not one cell");
    i += length;
  }
  if (cells != shown.size()) fail("the steps and the cells differ");
  // Printable ASCII shows as it is.
  bool ascii = true;
  for (const char c : name) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii && shown != name) fail("an ASCII name shown otherwise");
}

}  // namespace kavri::fuzz
