#pragma once
#include <cstdint>
#include <optional>

#include "debug/t_state_count.h"
#include "shell/target.h"

namespace kavri {

// The T-states of one run as the host can know them: the built-in board's own count when the
// run-control line reaches it, exact whatever the run did; on a board behind a device, the sum of
// the documented timing of each instruction stepped, and not known once a Go ran or a step's
// timing was not to be had.
class RunMeter {
 public:
  explicit RunMeter(const Target& target) : target_(target), start_(target.builtInTStates()) {}

  // Whether the board counts the run itself (the steps' timing is then not needed).
  bool boardCounts() const { return start_.has_value(); }
  // A step whose instruction takes `tStates`; nothing: its timing is not known.
  void stepped(std::optional<std::uint16_t> tStates) {
    if (tStates)
      counted_ += *tStates;
    else
      known_ = false;
  }
  // A Go: only a board that counts knows its T-states.
  void went() { known_ = false; }

  RunTStates result() const {
    if (start_) {
      const std::optional<std::uint64_t> now = target_.builtInTStates();
      if (now) return {*now - *start_, true};
    }
    return {counted_, known_ && !start_};
  }

 private:
  const Target& target_;
  std::optional<std::uint64_t> start_;
  std::uint64_t counted_ = 0;
  bool known_ = true;
};

}  // namespace kavri
