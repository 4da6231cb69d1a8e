#pragma once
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

  void setAddress(std::string_view s) { address_ = s.substr(0, kAddressMax); }
  void setCode(std::string_view s) { code_ = s.substr(0, kCodeMax); }
  void setLabel(std::string_view s) { label_ = s.substr(0, kLabelMax); }
  void setInstruction(std::string_view s) { instruction_ = s.substr(0, kInstructionMax); }
  void setErrorMark(bool on) { errorMark_ = on; }

 private:
  friend class LineTable;
  std::string address_;
  std::string code_;
  std::string label_;
  std::string instruction_;
  std::unique_ptr<std::string> extension_;  // a 256-byte block on the program's heap
  bool errorMark_ = false;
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

  int lineCount = 1;
  int currentLine = 1;
  int blockStart = 1;
  int blockEnd = 1;
  int blockLength = 0;
  bool blockHidden = true;
  bool modified = false;
  bool needsCompile = true;

 private:
  static std::size_t idx(int slot) { return static_cast<std::size_t>(slot - 1); }
  void releaseRecord(std::unique_ptr<SourceLine>& rec);

  Heap& heap_;
  Alert alert_;
  std::vector<std::unique_ptr<SourceLine>> slots_;
  std::vector<std::function<void()>> clearListeners_;
};

}  // namespace kavri
