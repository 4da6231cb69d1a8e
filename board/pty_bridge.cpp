#include "board/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavri {

std::unique_ptr<PtyBridge> PtyBridge::open(SerialPort& channel, std::string& error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return nullptr;
  }
  char name[256];
  if (ptsname_r(master, name, sizeof name) != 0) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    ::close(master);
    return nullptr;
  }
  // Keep the terminal side open ourselves: the line stays up between clients, and it is raw.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  int pipeFds[2];
  if (slave < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return nullptr;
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
