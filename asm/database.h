#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace kavri {

// The instruction set, read from "mnemcom.z80": mnemonic names, operand templates, one
// encoding entry per instruction form and the entries sorted by opcode template. Numbers are
// 1-based positions in the file; template number 0 is the empty template (no operand). The
// texts are views of the file's text, which the tables keep: they may be moved, not copied.
class InstructionDatabase {
 public:
  static constexpr int kMnemonicCapacity = 70;
  static constexpr int kTemplateCapacity = 310;
  static constexpr int kEntryCapacity = 700;
  static constexpr std::size_t kMnemonicWidth = 4;
  static constexpr std::size_t kTemplateWidth = 10;
  static constexpr std::string_view kFileName = "mnemcom.z80";
  static constexpr std::string_view kNotFoundMessage = "Database codici mnemonici non trovato";

  struct Entry {
    std::uint8_t mnemonic = 0;
    std::uint8_t first = 0;   // first operand template, 0 for none
    std::uint8_t second = 0;  // second operand template, 0 for none
    std::string_view opcode;  // hex pairs and the placeholders dd, NN, NNNN, dj
  };

  enum class LoadResult {
    ok,
    truncated,  // the file ended early; the tables hold what was read completely
    missing,    // the file cannot be opened
    malformed,  // a capacity exceeded, a number outside the tables, or not a number
  };
  // True for the results the program can run with; the others show kNotFoundMessage.
  static bool usable(LoadResult r) { return r == LoadResult::ok || r == LoadResult::truncated; }

  // Replaces the tables with the file's contents. A refused file leaves the tables empty.
  LoadResult load(std::istream& in);
  LoadResult loadFile(const std::filesystem::path& path);

  int mnemonicCount() const { return mnemonicCount_; }
  int templateCount() const { return templateCount_; }
  int entryCount() const { return entryCount_; }
  // 1..mnemonicCount.
  std::string_view mnemonic(int n) const { return mnemonics_[static_cast<std::size_t>(n - 1)]; }
  // 0..templateCount; 0 gives the empty text.
  std::string_view operandTemplate(int n) const {
    return n == 0 ? std::string_view() : templates_[static_cast<std::size_t>(n - 1)];
  }
  // 1..entryCount.
  const Entry& entry(int n) const { return entries_[static_cast<std::size_t>(n - 1)]; }
  // The entry number at position 1..entryCount of the sorted index.
  int sortedEntry(int pos) const { return sorted_[static_cast<std::size_t>(pos - 1)]; }

  // The position of the template's first blank (where its value stands), npos when it has none.
  std::size_t templateBlank(int n) const { return blanks_[static_cast<std::size_t>(n)]; }

  // The mnemonic's number (names compared exactly; the first of equal names), 0 when absent.
  int findMnemonic(std::string_view name) const;
  // The first entry of the mnemonic's run, 0 when the mnemonic has no entry.
  int runStart(int mnemonic) const { return runStart_[static_cast<std::size_t>(mnemonic - 1)]; }
  // The entry after the mnemonic's run: its first entry that belongs to another mnemonic, or
  // entryCount + 1 (runStart when the mnemonic has no entry).
  int runEnd(int mnemonic) const { return runEnd_[static_cast<std::size_t>(mnemonic - 1)]; }
  // The entry after the consecutive entries from n on that share n's first template (whatever
  // their mnemonic). 1..entryCount.
  int groupEnd(int n) const { return groupEnd_[static_cast<std::size_t>(n - 1)]; }
  // True when an earlier entry of the run has the same mnemonic and operands, so the entry's text
  // assembles to that entry's bytes (the spare encodings ED 63 and ED 6B). 1..entryCount.
  bool shadowed(int n) const { return shadowed_[static_cast<std::size_t>(n - 1)]; }
  // The first sorted-index position whose entry's opcode starts with the byte's two digits, 0
  // when none does (opcodes never start with a placeholder).
  int firstSortedForByte(std::uint8_t byte) const { return firstSorted_[byte]; }

 private:
  void clear();
  void index();
  // load over the file's whole text.
  LoadResult loadText(std::string_view text);

  int mnemonicCount_ = 0;
  int templateCount_ = 0;
  int entryCount_ = 0;
  // The file's text, which the names, templates and opcodes below are views of.
  std::unique_ptr<std::string> text_;
  std::array<std::string_view, kMnemonicCapacity> mnemonics_;
  std::array<std::string_view, kTemplateCapacity> templates_;
  std::array<Entry, kEntryCapacity> entries_;
  std::array<int, kEntryCapacity> sorted_{};
  std::array<int, kMnemonicCapacity> runStart_{};
  std::array<int, kMnemonicCapacity> runEnd_{};
  std::array<int, kEntryCapacity> groupEnd_{};
  // The mnemonic names by a hash of their text (open addressing): the mnemonic's number, 0 for
  // an empty slot, and the name's key (its length and characters packed).
  static constexpr std::size_t kNameSlots = 256;
  std::array<std::uint8_t, kNameSlots> nameSlots_{};
  std::array<std::uint64_t, kNameSlots> nameKeys_{};
  std::array<bool, kEntryCapacity> shadowed_{};
  std::array<int, 256> firstSorted_{};
  std::array<std::size_t, kTemplateCapacity + 1> blanks_{};
};

// The position of a placeholder ("NN", "NNNN", "dd", "dj") among the byte pairs of an opcode
// template, npos when absent.
std::size_t findPair(std::string_view code, std::string_view placeholder);

}  // namespace kavri
