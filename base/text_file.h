#pragma once
#include <istream>
#include <string>

namespace kavri {

// One line of a text file into `line`, without its line end (LF or CR LF); false at the end.
bool readLine(std::istream& in, std::string& line);

// Appends the rest of the stream to `content`: read straight into it, sized at once when the
// stream can tell its length (no copy through a buffer, no growth). False when a read failed.
bool readRest(std::istream& in, std::string& content);

}  // namespace kavri
