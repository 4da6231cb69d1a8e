#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap.h"

namespace kavri {

// One structured source line. Its texts keep the capacities of the program's line record: the
// setters cut longer texts.
class SourceLine {
 public:
  static constexpr std::size_t kAddressMax = 4;
  static constexpr std::size_t kCodeMax = 8;
  static constexpr std::size_t kLabelMax = 8;
  static constexpr std::size_t kInstructionMax = 15;
  static constexpr std::size_t kExtensionMax = 255;

  const std::string& address() const { return address_; }
  const std::string& code() const { return code_; }
  const std::string& label() const { return label_; }
  const std::string& instruction() const { return instruction_; }
  bool errorMark() const { return errorMark_; }
  // The comment, or the message of a DEFM line; empty when the line has no extension block.
  std::string_view extension() const {
    return extension_ ? std::string_view(*extension_) : std::string_view();
  }
  bool hasExtension() const { return extension_ != nullptr; }
  // The label or the instruction was longer than its field when it was stored and was cut, so
  // the line no longer says what was written: it must not assemble.
  bool cut() const { return labelCut_ || instructionCut_; }

  void setAddress(std::string_view s) { address_ = s.substr(0, kAddressMax); }
  void setCode(std::string_view s) { code_ = s.substr(0, kCodeMax); }
  void setLabel(std::string_view s) {
    labelCut_ = s.size() > kLabelMax;
    label_ = s.substr(0, kLabelMax);
  }
  void setInstruction(std::string_view s) {
    instructionCut_ = s.size() > kInstructionMax;
    instruction_ = s.substr(0, kInstructionMax);
  }
  void setErrorMark(bool on) { errorMark_ = on; }
  // For a reader that trims what it cut: the stored text is shorter than what was written.
  void markInstructionCut() { instructionCut_ = true; }

 private:
  friend class LineTable;
  std::string address_;
  std::string code_;
  std::string label_;
  std::string instruction_;
  std::unique_ptr<std::string> extension_;  // a 256-byte block on the program's heap
  bool errorMark_ = false;
  bool labelCut_ = false;
  bool instructionCut_ = false;
};

// The source program: up to 3000 structured lines, the one model all units share. Slots 1 to the
// line count hold lines; a slot above it may still hold a line left over from a longer program,
// which is released when its slot comes back into use. Records never move: inserting, deleting
// and moving lines move slot references only.
class LineTable {
 public:
  static constexpr int kLineLimit = 3000;
  static constexpr std::size_t kRecordSize = 44;
  static constexpr std::size_t kExtensionSize = 256;
  static constexpr std::string_view kOutOfMemory = " Out of Memory ";

  // `alert` shows a message in the error box without retry.
  using Alert = std::function<void(std::string_view message)>;

  LineTable(Heap& heap, Alert alert);
  ~LineTable();
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  // Puts a new, empty line into an empty slot. Shows " Out of Memory " and changes nothing when
  // the heap cannot supply the record.
  bool allocateLine(int slot);
  // Empties the texts, the error mark and the extension of the line in `slot`.
  void resetLine(int slot);
  // Releases the line in `slot`, if any.
  void freeLine(int slot);
  // One empty line, the block hidden, needs-compile set; runs the clear listeners (the
  // breakpoint list and the disassembler's label counter belong to other units).
  void clearSource();
  // Moves lines p..line count k slots towards the end and raises the line count by k; the caller
  // fills slots p..p+k-1 with allocateLine and has checked the line limit.
  void openGap(int p, int k);
  // Releases line p and closes the gap; the line count drops by one.
  void closeGap(int p);
  // Rotates the references of lines first..last so that line `middle` comes first; no record
  // moves (a block move).
  void rotateLines(int first, int middle, int last);
  // Gives the line in slot `to` the fields of the line in `from`, with an extension block of its
  // own holding the same text; false (and no extension) when the heap cannot supply that block.
  bool copyLine(int from, int to);

  // Stores an extension text (cut to 255), taking a 256-byte block if the line has none; the text
  // is dropped (false) when the heap cannot supply it.
  bool setExtension(int slot, std::string_view text);
  void clearExtension(int slot);

  bool hasLine(int slot) const {
    return slot >= 1 && slot <= kLineLimit && slots_[idx(slot)] != nullptr;
  }
  SourceLine& line(int slot) { return *slots_[idx(slot)]; }
  const SourceLine& line(int slot) const { return *slots_[idx(slot)]; }

  // Called by clearSource after the table itself is cleared.
  void addClearListener(std::function<void()> listener) {
    clearListeners_.push_back(std::move(listener));
  }

  // Lines 1 to the line count hold records; the current line is a slot from 1 to the limit (a
  // disassembly runs it past the line count while it fills slots, then sets the count).
  int lineCount() const { return lineCount_; }
  int currentLine() const { return currentLine_; }
  void setCurrentLine(int slot) { currentLine_ = std::clamp(slot, 1, kLineLimit); }
  // Makes lines 1..n the program (n clamped to 1..limit), giving an empty record to a slot that
  // has none; false when the heap ran out, with the program ending before that slot.
  bool setLineCount(int n);

  // The marked block: lines start..end, shown unless hidden; end < start is an empty block.
  struct Block {
    int start = 1;
    int end = 1;
    bool hidden = true;
  };
  const Block& block() const { return block_; }
  // Marks and shows lines start..end, clamped to the program.
  void markBlock(int start, int end);
  // The editor's verbs: each bound as it is set, the block shown or hidden on its own.
  void setBlockStart(int line) { block_.start = line; }
  void setBlockEnd(int line) { block_.end = line; }
  void showBlock() { block_.hidden = false; }
  void hideBlock() { block_.hidden = true; }

  // Changed since it was last loaded or saved.
  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }
  // The object code may not match the source: Compile must run before the next run.
  bool needsCompile() const { return needsCompile_; }
  void setNeedsCompile(bool on) { needsCompile_ = on; }

 private:
  static std::size_t idx(int slot) { return static_cast<std::size_t>(slot - 1); }
  void releaseRecord(std::unique_ptr<SourceLine>& rec);

  Heap& heap_;
  Alert alert_;
  std::vector<std::unique_ptr<SourceLine>> slots_;
  std::vector<std::function<void()>> clearListeners_;
  int lineCount_ = 1;
  int currentLine_ = 1;
  Block block_;
  bool modified_ = false;
  bool needsCompile_ = true;
};

}  // namespace kavri
