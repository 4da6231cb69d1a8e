#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/link_ui.h"
#include "link/mem_link.h"
#include "link/run_link.h"
#include "link/serial_port.h"
#include "link/serial_ports.h"
#include "platform/clock.h"

namespace kavri::test {

// The screen as the links see it: records every error box that was shown (only while boxes are
// on, as the toolkit does) and answers it with the next scripted command (default Esc).
class FakeUi : public LinkUi {
 public:
  struct Box {
    bool retry;
    std::string message;
  };
  void errorBox(bool retry, std::string_view message) override {
    if (!enabled) return;
    boxes.push_back({retry, std::string(message)});
    selected = answers.empty() ? LinkCommand::kExit : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (onBox) onBox();
  }
  bool errorBoxesEnabled() override { return enabled; }
  void setErrorBoxesEnabled(bool on) override { enabled = on; }
  LinkCommand selectedCommand() override { return selected; }
  bool escPressed() override {
    ++escPolls;
    return escAfter >= 0 && escPolls > escAfter;
  }

  bool enabled = true;
  LinkCommand selected = LinkCommand::kNone;
  std::deque<LinkCommand> answers;
  std::vector<Box> boxes;
  std::function<void()> onBox;
  int escAfter = -1;  // Esc is pressed once this many polls have passed; -1 never
  int escPolls = 0;
};

// A scripted line on virtual time. Every byte sent goes to the responder, which may queue reply
// bytes, each due at a virtual time; waiting for a byte moves the clock.
class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(VirtualClock& clock) : clock_(clock) {}

  bool setUp(std::uint16_t divisor) override {
    divisors.push_back(divisor);
    return divisor != 0;
  }
  void send(std::uint8_t b) override {
    sent.push_back(b);
    if (responder) responder(b);
  }
  bool byteWaiting() override { return due() > 0; }
  std::uint8_t receive() override {
    if (due() == 0) return 0;
    std::uint8_t b = replies_.front().byte;
    replies_.pop_front();
    return b;
  }
  bool waitByte(std::uint32_t ms) override {
    if (due() > 0) return true;
    const std::uint64_t limit = clock_.nowMs() + ms;
    if (!replies_.empty() && replies_.front().at <= limit) {
      clock_.advanceTo(replies_.front().at);
      return true;
    }
    clock_.advanceTo(limit);
    return false;
  }
  void setDtr(bool on) override { dtr = on; }
  bool dsr() override {
    ++dsrChecks;
    return dsrScript.empty() ? dsrUp : next(dsrScript);
  }

  // Queues a reply byte due delayMs after now.
  void reply(std::uint8_t b, std::uint64_t delayMs = 0) {
    replies_.push_back({b, clock_.nowMs() + delayMs});
  }
  void reply(std::initializer_list<std::uint8_t> bytes) {
    for (auto b : bytes) reply(b);
  }

  std::vector<std::uint8_t> sent;
  std::function<void(std::uint8_t)> responder;
  std::vector<std::uint16_t> divisors;
  bool dtr = false;
  bool dsrUp = true;
  std::deque<bool> dsrScript;  // answers of the next DSR reads, before dsrUp applies
  int dsrChecks = 0;

 private:
  struct Reply {
    std::uint8_t byte;
    std::uint64_t at;
  };
  static bool next(std::deque<bool>& q) {
    bool v = q.front();
    q.pop_front();
    return v;
  }
  std::size_t due() const {
    std::size_t n = 0;
    for (const Reply& r : replies_) {
      if (r.at > clock_.nowMs()) break;
      ++n;
    }
    return n;
  }
  VirtualClock& clock_;
  std::deque<Reply> replies_;
};

// A line in front of another: passes everything on, records each byte sent with the name of the
// line it went out on (in one log shared by several lines, so the order across them shows), and
// answers needsPacing() as told.
class RecordingLine final : public SerialPort {
 public:
  struct Sent {
    char line;
    std::uint8_t byte;
    bool operator==(const Sent&) const = default;
  };
  RecordingLine(SerialPort& inner, char name, std::vector<Sent>& log, bool paced)
      : inner_(inner), name_(name), log_(log), paced_(paced) {}

  bool setUp(std::uint16_t divisor) override { return inner_.setUp(divisor); }
  void send(std::uint8_t b) override {
    log_.push_back({name_, b});
    inner_.send(b);
  }
  bool byteWaiting() override { return inner_.byteWaiting(); }
  std::uint8_t receive() override { return inner_.receive(); }
  bool waitByte(std::uint32_t ms) override { return inner_.waitByte(ms); }
  void setDtr(bool on) override { inner_.setDtr(on); }
  bool dsr() override { return inner_.dsr(); }
  std::size_t receiveSome(std::span<std::uint8_t> dest) override {
    return inner_.receiveSome(dest);
  }
  bool needsPacing() const override { return paced_; }

 private:
  SerialPort& inner_;
  char name_;
  std::vector<Sent>& log_;
  bool paced_;
};

// Both links on scripted lines and virtual time.
struct LinksOnScriptedLines : ::testing::Test {
  VirtualClock clock;
  ScriptedPort runPort{clock}, memPort{clock};
  SerialPorts ports{runPort, memPort};
  FakeUi ui;
  RunControlLink run{ports, ui, clock};
  MemoryAccessLink mem{ports, ui, clock};
};

}  // namespace kavri::test
