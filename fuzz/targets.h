#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavri::fuzz {

// One fuzz target: a function that takes any bytes. It returns normally when the input was
// handled; a broken property throws Failure, which the libFuzzer entry prints and turns into an
// abort, so the fuzzer keeps the input.
using Input = std::span<const std::uint8_t>;
using TargetFunction = void (*)(Input);

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& what);

struct Target {
  std::string_view name;  // also the folder name under fuzz/corpus, fuzz/regressions
  TargetFunction run;
  // A property target checks a property on top of crash-freedom, on the seeds of the reader it
  // builds on (so it has no seeds of its own).
  bool property;
  std::string_view corpus;  // the folder of its seeds under fuzz/corpus
};

// Every target, in a fixed order.
std::span<const Target> targets();
const Target* findTarget(std::string_view name);

void sourceFile(Input in);
void sourceRoundTrip(Input in);
void objectFile(Input in);
void database(Input in);
void helpFile(Input in);
void keyDecoder(Input in);
void asmLine(Input in);
void disasm(Input in);
void disasmReassemble(Input in);
void board(Input in);
void configFile(Input in);
void patchNote(Input in);
void importSource(Input in);
void consoleText(Input in);
void stuckBit(Input in);
void symbolFile(Input in);
void stopCondition(Input in);
void shownName(Input in);

}  // namespace kavri::fuzz
