/*
 * Plays a script of keys and signals to the program and renders its screen as text. Both kinds of
 * entry share one queue, in order of due time. Polling leaves the clock where it is, while reading
 * a key moves it forward to the entry's due time, so a script runs without real waiting. The
 * rendering functions only read video memory.
 */
#include "platform/headless.h"

#include <map>

#include "platform/cp437.h"

namespace kavri {

ScriptedKeys& ScriptedKeys::press(KeyCode k) {
  // The gap is spent on the first entry after it: after(50) followed by two keys makes both due
  // together, 50 ms past the previous entry.
  lastDue_ += gap_;
  gap_ = 0;
  script_.push_back({k, lastDue_});
  return *this;
}

ScriptedKeys& ScriptedKeys::press(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys) press(k);
  return *this;
}

ScriptedKeys& ScriptedKeys::type(std::string_view text) {
  for (char ch : text) press(key::forChar(static_cast<std::uint8_t>(ch)));
  return *this;
}

ScriptedKeys& ScriptedKeys::after(std::uint32_t ms) {
  gap_ += ms;
  return *this;
}

ScriptedKeys& ScriptedKeys::endBySignal(int sig) {
  lastDue_ += gap_;
  gap_ = 0;
  // The key is a filler: a nonzero signal number marks the entry, and takeSignal() throws for it
  // before it could be returned as a key.
  script_.push_back({0, lastDue_, sig});
  return *this;
}

void ScriptedKeys::takeSignal() {
  if (script_.empty() || script_.front().signal == 0 || script_.front().due > clock_.nowMs())
    return;
  const int sig = script_.front().signal;
  script_.pop_front();
  throw TerminationRequested(sig);
}

bool ScriptedKeys::keyWaiting() {
  takeSignal();
  return !script_.empty() && script_.front().due <= clock_.nowMs();
}

KeyCode ScriptedKeys::readKey() {
  if (script_.empty()) throw ScriptEnded{};
  if (script_.front().signal != 0) {
    // With the clock moved to the due time first, takeSignal() cannot find the entry early and
    // return, so it must throw here.
    clock_.advanceTo(script_.front().due);
    takeSignal();
  }
  Entry e = script_.front();
  script_.pop_front();
  // A key already overdue leaves the clock alone, since advanceTo() never goes back.
  clock_.advanceTo(e.due);
  return e.key;
}

std::string screenText(const VideoMemory& video, int col, int row, int count) {
  std::string out;
  for (int c = col - 1; c < col - 1 + count && c < VideoMemory::kCols; ++c) {
    cp437::appendUtf8(out, cp437::toUnicode(video.at(c, row - 1).ch));
  }
  return out;
}

std::string screenRow(const VideoMemory& video, int row) {
  // Rows count from 0 here but from 1 in screenText().
  return screenText(video, 1, row + 1, VideoMemory::kCols);
}

std::string attrRow(const VideoMemory& video, int row) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int c = 0; c < VideoMemory::kCols; ++c) {
    std::uint8_t a = video.at(c, row).attr;
    out += kHex[a >> 4];
    out += kHex[a & 0xF];
  }
  return out;
}

std::string dumpScreen(const VideoMemory& video, const HardwareCursor& cursor) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  for (int r = 0; r < VideoMemory::kRows; ++r) out += screenRow(video, r) + "\n";
  out += "--\n";
  std::map<std::uint8_t, char> letterOf;
  std::string legend;
  for (int r = 0; r < VideoMemory::kRows; ++r) {
    for (int c = 0; c < VideoMemory::kCols; ++c) {
      std::uint8_t a = video.at(c, r).attr;
      auto it = letterOf.find(a);
      if (it == letterOf.end()) {
        // Letters go out in order of first appearance, from the top left; after 62 different
        // attributes the rest share '?', though the legend still lists each value.
        char letter = letterOf.size() < kLetters.size() ? kLetters[letterOf.size()] : '?';
        it = letterOf.emplace(a, letter).first;
        legend +=
            std::string(legend.empty() ? "" : " ") + letter + "=" + kHex[a >> 4] + kHex[a & 0xF];
      }
      out += it->second;
    }
    out += "\n";
  }
  out += "legend: " + legend + "\n";
  if (cursor.visible()) {
    out += "cursor: " + std::to_string(cursor.col + 1) + "," + std::to_string(cursor.row + 1) +
           (cursor.tall() ? " block\n" : " underline\n");
  } else {
    out += "cursor: hidden\n";
  }
  return out;
}

}  // namespace kavri
