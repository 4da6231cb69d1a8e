/*
 * Holds the fixed table that ties a target's name to its function and its folder of seeds. One
 * function hands out the whole table as a span and the other searches it by name; both give access
 * to constants with static storage, so the results stay valid for the whole run.
 */
#include <array>

#include "fuzz/targets.h"

namespace kavri::fuzz {

namespace {

// The size is part of the type, so a new row needs a larger number here.
constexpr std::array<Target, 18> kTargets{{
    {"source_file", sourceFile, false, "source_file"},
    {"source_roundtrip", sourceRoundTrip, true, "source_file"},
    {"object_file", objectFile, false, "object_file"},
    {"database", database, false, "database"},
    {"help_file", helpFile, false, "help_file"},
    {"key_decoder", keyDecoder, false, "key_decoder"},
    {"asm_line", asmLine, false, "asm_line"},
    {"disasm", disasm, false, "disasm"},
    {"disasm_reassemble", disasmReassemble, true, "disasm"},
    {"board", board, false, "board"},
    {"config_file", configFile, false, "config_file"},
    {"patch_note", patchNote, false, "patch_note"},
    {"import_source", importSource, false, "import_source"},
    {"console_text", consoleText, false, "console_text"},
    {"stuck_bit", stuckBit, false, "stuck_bit"},
    {"symbol_file", symbolFile, false, "symbol_file"},
    {"stop_condition", stopCondition, false, "stop_condition"},
    {"shown_name", shownName, false, "shown_name"},
}};

}  // namespace

std::span<const Target> targets() {
  return kTargets;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : kTargets) {
    if (t.name == name) return &t;
  }
  // An unknown name gives null, which the caller has to test.
  return nullptr;
}

}  // namespace kavri::fuzz
