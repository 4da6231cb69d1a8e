// The board's pace on a clock the test moves: the T-states run up to any moment against the
// nominal clock, the time a run's reply is due, and a pace that has fallen far behind.
#include "board/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kavri {
namespace {

constexpr std::uint64_t kMs = 1'000'000, kSecond = 1000 * kMs;

struct Slice {
  std::uint64_t at;  // when it ran (at once: the CPU is far faster than the board)
  std::uint64_t tStates;
};

// Drives the pacer as the board's thread does for `length` of time from `start`, waking late
// by up to 0.3 ms. Every seventh slice stops early, as at a breakpoint, and its reply must be due
// when the program reaches that T-state on the nominal clock; the run goes on from there.
std::vector<Slice> drive(Pacer& p, double mhz, std::uint64_t start, std::uint64_t length) {
  std::vector<Slice> run;
  std::uint64_t now = start, total = 0, jitter = 12345;
  p.restart(now);
  while (now < start + length) {
    if (const auto until = p.waitUntil(now)) {
      EXPECT_GT(*until, now);
      jitter = jitter * 1103515245 + 12345;
      now = *until + (jitter >> 8) % 300'000;
      continue;
    }
    std::uint64_t t = p.sliceTStates();
    if (run.size() % 7 == 6) t = t / 3 + 1;
    p.ran(t);
    total += t;
    run.push_back({now, t});
    const double nominal = static_cast<double>(start) + static_cast<double>(total) * 1000.0 / mhz;
    EXPECT_NEAR(static_cast<double>(p.due()), nominal, 1.0 * kMs) << "a reply's due time";
  }
  return run;
}

std::uint64_t ranWithin(const std::vector<Slice>& run, std::uint64_t from, std::uint64_t to) {
  std::uint64_t t = 0;
  for (const Slice& s : run) {
    if (s.at >= from && s.at < to) t += s.tStates;
  }
  return t;
}

TEST(Pacer, HoldsTheNominalClockOverAnySecondToWithinOnePercent) {
  for (const double mhz : {4.0, 2.4576, 0.5, 20.0}) {
    SCOPED_TRACE(mhz);
    Pacer p(mhz);
    const std::uint64_t start = 5 * kSecond;
    const std::vector<Slice> run = drive(p, mhz, start, 4 * kSecond);
    const double nominal = mhz * 1e6;
    // Windows of one second starting every 0.25 ms, and at every slice and just after it.
    std::vector<std::uint64_t> from;
    for (std::uint64_t a = start; a + kSecond <= start + 3 * kSecond; a += kMs / 4)
      from.push_back(a);
    for (const Slice& s : run) {
      if (s.at + kSecond <= start + 3 * kSecond) {
        from.push_back(s.at);
        from.push_back(s.at + 1);
      }
    }
    double worst = 0;
    for (const std::uint64_t a : from) {
      const double ran = static_cast<double>(ranWithin(run, a, a + kSecond));
      worst = std::max(worst, std::abs(ran - nominal) / nominal);
    }
    EXPECT_LE(worst, 0.01);
  }
}

TEST(Pacer, FarBehindStartsAfreshInsteadOfCatchingUp) {
  Pacer p(4.0);
  const std::uint64_t start = kSecond;
  p.restart(start);
  p.ran(p.sliceTStates());
  // Within the lag the next slice runs at once, catching up on the one missed.
  EXPECT_FALSE(p.waitUntil(start + Pacer::kSliceNs + Pacer::kMaxLagNs).has_value());
  p.ran(p.sliceTStates());
  // Stopped for 200 ms (the host suspended): the pace counts from now; the next slice waits its
  // turn instead of 25 running at once.
  const std::uint64_t back = start + 200 * kMs;
  EXPECT_FALSE(p.waitUntil(back).has_value());
  EXPECT_EQ(p.due(), back);
  p.ran(p.sliceTStates());
  const auto until = p.waitUntil(back);
  ASSERT_TRUE(until.has_value());
  EXPECT_EQ(*until, back + Pacer::kSliceNs);
}

}  // namespace
}  // namespace kavri
