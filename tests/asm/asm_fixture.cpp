#include "asm_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "source/source_file.h"

namespace kavri::test {

std::filesystem::path databasePath() {
  return std::filesystem::path(KAVRI_TEST_DATA_DIR) / "mnemcom.z80";
}

const InstructionDatabase& shippedDatabase() {
  static const InstructionDatabase db = [] {
    InstructionDatabase d;
    EXPECT_EQ(d.loadFile(databasePath()), InstructionDatabase::LoadResult::ok);
    return d;
  }();
  return db;
}

void AsmFixture::program(const std::vector<std::string>& text) {
  lines.clearSource();
  for (std::size_t i = 0; i < text.size(); ++i) {
    int slot = static_cast<int>(i + 1);
    if (slot > 1) {
      ASSERT_TRUE(lines.allocateLine(slot));
    }
    parseSourceLine(lines, slot, text[i]);
    lines.setLineCount(slot);
  }
}

CompileResult AsmFixture::compile() {
  return assembler.compile(ui);
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("kavri-asm-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

}  // namespace kavri::test
