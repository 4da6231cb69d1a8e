#pragma once
// A pseudo-terminal pair for driving kavri::Terminal in-process: the terminal side is given to
// the Terminal as its input and output, the controlling side reads what it sends and types keys.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kavri::testing {

class PtyPair {
 public:
  explicit PtyPair(int cols = 80, int rows = 25) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    resize(cols, rows);
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open pseudo-terminal");
    in_ = ::fdopen(slave, "r");
    out_ = ::fdopen(::dup(slave), "w");
  }
  ~PtyPair() {
    std::fclose(in_);
    std::fclose(out_);
    ::close(master_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  std::FILE* in() const { return in_; }
  int masterFd() const { return master_; }
  std::FILE* out() const { return out_; }

  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  // Types bytes as if from the keyboard.
  void type(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write");
    }
  }
  // Everything the program has sent so far (waits until nothing more comes for `quietMs`).
  std::string drain(int quietMs = 20) {
    std::string got;
    char buf[8192];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, quietMs) <= 0) break;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

}  // namespace kavri::testing
