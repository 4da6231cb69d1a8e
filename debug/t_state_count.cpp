/*
 * Keeps the T-states of the last run and a running total, and fits both into a row of limited
 * width. add and takeBack move the total in opposite directions, and either one makes it inexact
 * for good when its count is not known. text can count in a run still under way without changing
 * what is stored.
 */
#include "debug/t_state_count.h"

#include <array>

namespace kavri {

namespace {

// n in units of 1000^scale, rounded down, with the unit's letter.
std::string scaled(std::uint64_t n, int scale, bool minus = false) {
  static constexpr std::array<char, 7> kUnits = {'\0', 'k', 'M', 'G', 'T', 'P', 'E'};
  // Dividing in steps rounds down just as one division would: 1234567 gives 1234k at scale 1 and
  // 1M at scale 2.
  for (int i = 0; i < scale; ++i) n /= 1000;
  std::string text = (minus ? "-" : "") + std::to_string(n);
  if (scale > 0) text += kUnits[static_cast<std::size_t>(scale)];
  return text;
}

}  // namespace

void TStateCount::add(RunTStates run) {
  last_ = run;
  lastBack_ = false;
  total_ += static_cast<std::int64_t>(run.count);
  if (!run.known) totalExact_ = false;
  shown_ = true;
}

void TStateCount::takeBack(RunTStates step) {
  last_ = step;
  lastBack_ = true;
  total_ -= static_cast<std::int64_t>(step.count);
  if (!step.known) totalExact_ = false;
  shown_ = true;
}

std::string TStateCount::text(std::size_t width, std::optional<RunTStates> running) const {
  if (!shown_ && !running) return {};
  const std::optional<RunTStates> last = running ? running : last_;
  std::int64_t total = total_;
  bool exact = totalExact_;
  if (running) {
    total += static_cast<std::int64_t>(running->count);
    exact = exact && running->known;
  }
  const bool back = !running && lastBack_;
  const bool below = total < 0;
  // Negating total + 1 avoids overflow at the lowest 64-bit value: -5 gives 4, then 5.
  const std::uint64_t magnitude =
      below ? static_cast<std::uint64_t>(-(total + 1)) + 1 : static_cast<std::uint64_t>(total);
  const bool lastKnown = last && last->known;
  int lastScale = 0, totalScale = 0;
  for (;;) {
    const std::string lastText = !last        ? "-"
                                 : !lastKnown ? (back ? "-?" : "?")
                                              : scaled(last->count, lastScale, back);
    const std::string totalText = scaled(magnitude, totalScale, below) + (exact ? "" : "+");
    std::string row = "T=";
    row += lastText;
    row += ' ';
    row += totalText;
    if (row.size() <= width || (lastScale == 6 && totalScale == 6)) return row;
    // The longer text gives way first, the total on a tie. For 1234567 and 7654321 in 12 columns,
    // the total goes to 7654k, the last run to 1234k, then the total to 7M: "T=1234k 7M".
    if (totalText.size() >= lastText.size() && totalScale < 6)
      ++totalScale;
    else
      ++lastScale;
  }
}

}  // namespace kavri
