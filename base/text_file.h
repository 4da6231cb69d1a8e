#pragma once
#include <istream>
#include <string>

namespace kavri {

// One line of a text file into `line`, without its line end (LF or CR LF); false at the end.
bool readLine(std::istream& in, std::string& line);

}  // namespace kavri
