/*
 * Holds the source lines in a fixed set of slots, numbered from 1, and charges each record and
 * extension block to the heap budget. Whatever takes from the budget is matched by a release of
 * the same size, in releaseRecord or clearExtension. Moving lines only passes pointers between
 * slots, so texts and charges stay as they are. line() does not check its slot, so a slot emptied
 * by openGap needs allocateLine before it is read.
 */
#include "source/line_table.h"

#include <algorithm>

namespace kavri {

LineTable::LineTable(Heap& heap, Alert alert)
    : heap_(heap), alert_(std::move(alert)), slots_(kLineLimit) {}

LineTable::~LineTable() {
  // Destroying the records would free their memory but not return their charges to the heap, which
  // this object does not own.
  for (auto& rec : slots_) releaseRecord(rec);
}

void LineTable::releaseRecord(std::unique_ptr<SourceLine>& rec) {
  if (!rec) return;
  if (rec->extension_) heap_.give(kExtensionSize);
  heap_.give(kRecordSize);
  rec.reset();
}

bool LineTable::allocateLine(int slot) {
  // The new record is charged before an old one is released, so a failure leaves the slot
  // untouched.
  if (!heap_.take(kRecordSize)) {
    if (alert_) alert_(kOutOfMemory);
    return false;
  }
  // Slots own their records alone, so a record still in the slot (one left over from a longer
  // program) is released rather than lost.
  releaseRecord(slots_[idx(slot)]);
  slots_[idx(slot)] = std::make_unique<SourceLine>();
  return true;
}

void LineTable::resetLine(int slot) {
  SourceLine& l = line(slot);
  clearExtension(slot);
  l.address_.clear();
  l.code_.clear();
  l.label_.clear();
  l.instruction_.clear();
  l.errorMark_ = false;
  l.labelCut_ = l.instructionCut_ = false;
}

void LineTable::freeLine(int slot) {
  releaseRecord(slots_[idx(slot)]);
}

void LineTable::clearSource() {
  for (auto& rec : slots_) releaseRecord(rec);
  currentLine_ = lineCount_ = 1;
  block_ = Block{};
  // Listeners run while slot 1 is still empty, so they must not read a line.
  for (auto& listener : clearListeners_) listener();
  allocateLine(1);
  needsCompile_ = true;
}

void LineTable::openGap(int p, int k) {
  if (k <= 0) return;
  // Left-over records in the slots that come into use go first.
  for (int s = lineCount_ + 1; s <= lineCount_ + k; ++s) freeLine(s);
  // Goes from the last line down so that no unmoved line is overwritten: with 5 lines, p = 3 and k
  // = 2, the moves are 5 to 7, 4 to 6, 3 to 5.
  for (int s = lineCount_; s >= p; --s) slots_[idx(s + k)] = std::move(slots_[idx(s)]);
  lineCount_ += k;
}

void LineTable::closeGap(int p) {
  freeLine(p);
  for (int s = p; s < lineCount_; ++s) slots_[idx(s)] = std::move(slots_[idx(s + 1)]);
  --lineCount_;
}

void LineTable::rotateLines(int first, int middle, int last) {
  if (first < 1 || last > kLineLimit || !(first <= middle && middle <= last)) return;
  std::rotate(slots_.begin() + static_cast<std::ptrdiff_t>(idx(first)),
              slots_.begin() + static_cast<std::ptrdiff_t>(idx(middle)),
              slots_.begin() + static_cast<std::ptrdiff_t>(idx(last)) + 1);
}

bool LineTable::copyLine(int from, int to) {
  const SourceLine& src = line(from);
  SourceLine& dst = line(to);
  clearExtension(to);
  dst.address_ = src.address_;
  dst.code_ = src.code_;
  dst.label_ = src.label_;
  dst.instruction_ = src.instruction_;
  dst.errorMark_ = src.errorMark_;
  dst.labelCut_ = src.labelCut_;
  dst.instructionCut_ = src.instructionCut_;
  return !src.extension_ || setExtension(to, *src.extension_);
}

bool LineTable::setLineCount(int n) {
  n = std::clamp(n, 1, kLineLimit);
  // A slot without a record gets an empty line; where the heap cannot supply it the program
  // ends before it.
  for (int s = 1; s <= n; ++s) {
    // A record already in the slot is kept with its texts, so slots filled beforehand become lines
    // as they are.
    if (!slots_[idx(s)] && !allocateLine(s)) {
      lineCount_ = std::max(1, s - 1);
      return false;
    }
  }
  lineCount_ = n;
  return true;
}

void LineTable::markBlock(int start, int end) {
  block_.start = std::clamp(start, 1, lineCount_);
  block_.end = std::clamp(end, block_.start, lineCount_);
  block_.hidden = false;
}

bool LineTable::setExtension(int slot, std::string_view text) {
  SourceLine& l = line(slot);
  if (!l.extension_) {
    // Only the first text of a line is charged; a later one reuses the block.
    if (!heap_.take(kExtensionSize)) return false;
    l.extension_ = std::make_unique<std::string>();
  }
  l.extension_->assign(text.substr(0, SourceLine::kExtensionMax));
  return true;
}

void LineTable::clearExtension(int slot) {
  SourceLine& l = line(slot);
  if (!l.extension_) return;
  l.extension_.reset();
  heap_.give(kExtensionSize);
}

}  // namespace kavri
