#include "board/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavri {

Opened<std::unique_ptr<PtyBridge>> PtyBridge::open(SerialPort& channel) {
  // Each failure takes its reason from errno before a close can change it.
  const auto failure = [](std::string what) {
    return OpenFailure{std::move(what) + ": " + std::strerror(errno)};
  };
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return failure("cannot open a pseudo-terminal");
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    OpenFailure f = failure("cannot open a pseudo-terminal");
    ::close(master);
    return f;
  }
  char name[256];
  if (const int e = ptsname_r(master, name, sizeof name); e != 0) {
    errno = e;
    OpenFailure f = failure("cannot name the pseudo-terminal");
    ::close(master);
    return f;
  }
  // Keep the terminal side open ourselves: the line stays up between clients, and it is raw.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    OpenFailure f = failure(std::string("cannot open ") + name);
    ::close(master);
    return f;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    OpenFailure f = failure(std::string("cannot bridge ") + name);
    ::close(slave);
    ::close(master);
    return f;
  }
  // Non-blocking, so a write to a terminal that nobody reads waits in poll() beside the wake-up.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  termios t{};
  if (tcgetattr(slave, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  return std::unique_ptr<PtyBridge>(
      new PtyBridge(channel, master, slave, pipeFds[0], pipeFds[1], name));
}

PtyBridge::PtyBridge(SerialPort& channel, int master, int slave, int wakeRead, int wakeWrite,
                     std::string path)
    : channel_(channel),
      master_(master),
      slave_(slave),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite),
      path_(std::move(path)) {
  in_ = std::thread([this] { toBoard(); });
  out_ = std::thread([this] { toHost(); });
}

PtyBridge::~PtyBridge() {
  quit_ = true;
  char c = 0;
  [[maybe_unused]] ssize_t w = ::write(wakeWrite_, &c, 1);
  in_.join();
  out_.join();
  ::close(wakeRead_);
  ::close(wakeWrite_);
  ::close(slave_);
  ::close(master_);
}

void PtyBridge::toBoard() {
  std::uint8_t buf[256];
  while (!quit_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) channel_.send(buf[i]);
    }
  }
}

void PtyBridge::toHost() {
  std::uint8_t buf[512];
  while (!quit_) {
    if (!channel_.waitByte(50)) continue;
    const std::size_t n = channel_.receiveSome(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(master_, buf + done, n - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN) break;
      // The terminal is full until its reader takes bytes: wait for room or for the end.
      pollfd fds[2] = {{master_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
    }
  }
}

}  // namespace kavri
