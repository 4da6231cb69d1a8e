#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "asm/database.h"
#include "import/importer.h"
#include "tests/support/temp_dir.h"

namespace kavri::test {

using TempDir = kavri::testing::TempDir;
using importer::ImportMessage;
using importer::ImportResult;

// The shipped instruction database, loaded once.
const InstructionDatabase& database();

// Memory as a program fills it: address to byte.
using Image = std::map<std::uint16_t, std::uint8_t>;

// The files of a test program, by name (a name may have a folder); the first is the main file.
using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files into `dir` and imports the first.
ImportResult importFiles(const TempDir& dir, const Files& files);
// What KAVRI's assembler makes of the converted lines; a failed compile is a test failure.
Image kavriImage(const ImportResult& r);
// The lines of the result as the source file holds them, one text per line.
std::vector<std::string> sourceLines(const ImportResult& r);
// The messages of one kind, as "LINE: text".
std::vector<std::string> messagesOf(const ImportResult& r, ImportMessage::Kind kind);

enum class Oracle { pasmo, z80asm };
const char* oracleName(Oracle o);
bool haveOracle(Oracle o);
// The oracle's image of the main file, run in `dir` (pasmo through its Intel-HEX output;
// z80asm's binary placed at `start`). Empty when it refused the program; `log` gets its output.
std::optional<Image> oracleImage(Oracle o, const TempDir& dir, const std::string& main,
                                 std::uint16_t start, std::string& log);
// Empty when KAVRI's image has the oracle's bytes; the space KAVRI leaves open (DEFS, which it
// turns into an ORG) must hold zeros in the oracle's.
std::string compareImages(const Image& kavri, const Image& oracle);

}  // namespace kavri::test
