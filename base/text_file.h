#pragma once
#include <istream>
#include <string>

namespace kavri {

// One line of a text file into `line`, without its line end (LF or CR LF); false at the end.
bool readLine(std::istream& in, std::string& line);

// Appends the rest of the stream to `content`, read straight into it; `expected` (the file's
// size, when the caller knows it) sizes it at once, with no copy through a buffer and no growth.
// A stream longer than that is still read to its end. False when a read failed.
bool readRest(std::istream& in, std::string& content, std::size_t expected = 0);

}  // namespace kavri
