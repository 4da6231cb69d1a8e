#pragma once
// A board machine on the test's thread, with what it answers and reports collected.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "link/register_block.h"

namespace kavri::testing {

struct MachineFixture : ::testing::Test {
  using Bytes = std::vector<std::uint8_t>;
  static constexpr int kRun = BoardMachine::kRunControl, kMem = BoardMachine::kMemoryAccess;
  static constexpr std::uint16_t kBlock = monitor::kDefaultRegisterBlock;

  std::array<Bytes, 2> replies;
  std::vector<int> abandoned;  // the channel of each frame abandoned after a pause
  std::vector<std::pair<std::uint8_t, std::uint8_t>> portWrites;  // port, value
  BoardMachine m{
      {.onPortWrite = [this](std::uint8_t p, std::uint8_t v) { portWrites.emplace_back(p, v); },
       .onFrameAbandoned = [this](int ch) { abandoned.push_back(ch); },
       .onMailbox = {}},
      [this](int ch, std::span<const std::uint8_t> b) {
        replies[ch].insert(replies[ch].end(), b.begin(), b.end());
      }};

  void send(int ch, const Bytes& bytes, std::uint64_t atMs = 0) {
    for (std::uint8_t b : bytes) m.input(ch, b, atMs);
  }
  void load(std::uint16_t addr, const Bytes& code) {
    for (std::size_t i = 0; i < code.size(); ++i) m.memory()[(addr + i) & 0xFFFF] = code[i];
  }
  std::uint16_t memWord(std::uint16_t addr) {
    return word(m.memory()[addr], m.memory()[static_cast<std::uint16_t>(addr + 1)]);
  }
  RegisterBlock block() {
    RegisterBlock r;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = m.memory()[kBlock + i];
    return r;
  }
  void setBlock(const RegisterBlock& r) { load(kBlock, Bytes(r.bytes.begin(), r.bytes.end())); }
  // The register block with only PC and the stack set, as after a reset.
  void setStart(std::uint16_t pc) {
    RegisterBlock r;
    r.setPc(pc);
    r.setSp(BoardMachine::kResetStackPointer);
    setBlock(r);
  }
};

}  // namespace kavri::testing
