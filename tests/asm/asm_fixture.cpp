/*
 * Loads the shipped instruction database for the tests and runs the fixture's assembler with its
 * recording UI.
 */
#include "asm_fixture.h"

namespace kavri::test {

std::filesystem::path databasePath() {
  return std::filesystem::path(KAVRI_TEST_DATA_DIR) / "mnemcom.z80";
}

const InstructionDatabase& shippedDatabase() {
  static const InstructionDatabase db = [] {
    InstructionDatabase d;
    // A failed load is reported in the test that asks first.
    EXPECT_EQ(d.loadFile(databasePath()), InstructionDatabase::LoadResult::ok);
    return d;
  }();
  return db;
}

CompileResult AsmFixture::compile() {
  return assembler.compile(ui);
}

}  // namespace kavri::test
