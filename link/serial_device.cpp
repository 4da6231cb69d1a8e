#include "link/serial_device.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace kavri {
namespace {

using Steady = std::chrono::steady_clock;

struct Speed {
  int baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                             {150, B150},      {200, B200},     {300, B300},     {600, B600},
                             {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                             {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                             {115200, B115200}};

// The standard rate nearest to baud.
const Speed& nearestSpeed(int baud) {
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds) {
    if (std::abs(s.baud - baud) < std::abs(best->baud - baud)) best = &s;
  }
  return *best;
}

bool configureTermios(int fd, speed_t speed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

// SP_OK, or the answer of the first setting that failed.
sp_return configureSp(sp_port* p, int baud) {
  sp_return r = sp_set_baudrate(p, baud);
  if (r != SP_OK) r = sp_set_baudrate(p, nearestSpeed(baud).baud);
  if (r == SP_OK) r = sp_set_bits(p, 8);
  if (r == SP_OK) r = sp_set_parity(p, SP_PARITY_NONE);
  if (r == SP_OK) r = sp_set_stopbits(p, 2);
  if (r == SP_OK) r = sp_set_flowcontrol(p, SP_FLOWCONTROL_NONE);
  return r;
}

// libserialport's words for a call that answered r. Only SP_ERR_FAIL comes from the system and
// has a message of its own.
std::string spReason(sp_return r) {
  switch (r) {
    case SP_ERR_FAIL: {
      char* message = sp_last_error_message();
      std::string reason = message ? message : "failed";
      sp_free_error_message(message);
      return reason;
    }
    case SP_ERR_MEM:
      return std::strerror(ENOMEM);
    case SP_ERR_SUPP:
      return "not supported by the device";
    default:
      return "invalid setting";
  }
}

constexpr int kDefaultBaud = 9600;
constexpr unsigned kWriteTimeoutMs = 1000;

// True when the other end of the terminal on fd has hung up (or the descriptor is broken).
bool hungUpFd(int fd) {
  pollfd pfd{fd, 0, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Nothing can arrive on a dead line: the wait takes its time all the same.
void waitOut(Steady::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

// A real serial line through libserialport.
class LibserialportLine final : public SerialPort {
 public:
  // Takes over an open, configured port.
  LibserialportLine(sp_port* port, bool ignoreDsr) : port_(port), ignoreDsr_(ignoreDsr) {}
  LibserialportLine(const LibserialportLine&) = delete;
  LibserialportLine& operator=(const LibserialportLine&) = delete;

  ~LibserialportLine() override {
    sp_close(port_);
    sp_free_port(port_);
  }

  // True when the other end has hung up.
  bool hungUp() const {
    int fd = -1;
    return sp_get_port_handle(port_, &fd) != SP_OK || hungUpFd(fd);
  }

  bool setUp(std::uint16_t divisor) override {
    if (divisor == 0) return false;
    return configureSp(port_, 115200 / divisor) == SP_OK;
  }

  void send(std::uint8_t b) override {
    sp_blocking_write(port_, &b, 1, kWriteTimeoutMs);  // the send status is not reported
  }

  bool byteWaiting() override { return sp_input_waiting(port_) > 0; }

  std::uint8_t receive() override {
    std::uint8_t b = 0;
    return sp_nonblocking_read(port_, &b, 1) == 1 ? b : 0;
  }

  std::size_t receiveSome(std::span<std::uint8_t> dest) override {
    if (dest.empty()) return 0;
    const int n = sp_nonblocking_read(port_, dest.data(), dest.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  bool waitByte(std::uint32_t ms) override {
    if (sp_input_waiting(port_) > 0) return true;
    if (ms == 0) return false;
    const auto deadline = Steady::now() + std::chrono::milliseconds(ms);
    sp_event_set* ev = nullptr;
    if (!hungUp() && sp_new_event_set(&ev) == SP_OK) {
      sp_add_port_events(ev, port_, SP_EVENT_RX_READY);
      sp_wait(ev, ms);
      sp_free_event_set(ev);
      if (sp_input_waiting(port_) > 0) return true;
    }
    // A hung-up line wakes every wait at once: wait out the time instead.
    if (hungUp()) waitOut(deadline);
    return false;
  }

  void setDtr(bool on) override { sp_set_dtr(port_, on ? SP_DTR_ON : SP_DTR_OFF); }

  bool dsr() override {
    if (hungUp()) return false;
    if (ignoreDsr_) return true;
    sp_signal s{};
    if (sp_get_signals(port_, &s) != SP_OK) return true;
    return (s & SP_SIG_DSR) != 0;
  }

 private:
  sp_port* port_;
  bool ignoreDsr_;
};

// A pseudo-terminal (or any terminal without modem lines) through termios. Without modem lines
// DSR counts as present while the far end is there.
class TermiosLine final : public SerialPort {
 public:
  // Takes over an open, configured descriptor.
  TermiosLine(int fd, bool ignoreDsr) : fd_(fd), ignoreDsr_(ignoreDsr) {}
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  ~TermiosLine() override { ::close(fd_); }

  bool setUp(std::uint16_t divisor) override {
    if (divisor == 0) return false;
    return configureTermios(fd_, nearestSpeed(115200 / divisor).code);
  }

  void send(std::uint8_t b) override {
    for (;;) {
      ssize_t n = ::write(fd_, &b, 1);
      if (n == 1) return;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd pfd{fd_, POLLOUT, 0};
        if (::poll(&pfd, 1, static_cast<int>(kWriteTimeoutMs)) > 0 && (pfd.revents & POLLOUT) &&
            !(pfd.revents & (POLLHUP | POLLERR))) {
          continue;
        }
      }
      return;  // the links do not look at a send's status
    }
  }

  // Reads ahead what has arrived, waiting up to timeoutMs for the first byte; false when nothing
  // is there.
  bool fill(std::uint32_t timeoutMs) {
    if (bufPos_ < buf_.size()) return true;
    buf_.clear();
    bufPos_ = 0;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
      pollfd pfd{fd_, POLLIN, 0};
      const int r = ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return false;
      if (r > 0 && (pfd.revents & POLLIN)) {
        std::uint8_t tmp[512];
        const ssize_t n = ::read(fd_, tmp, sizeof tmp);
        if (n > 0) {
          buf_.assign(tmp, tmp + n);
          return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      }
      // End of file, an error or a hang-up: nothing will come.
      waitOut(deadline);
      return false;
    }
  }

  bool byteWaiting() override { return fill(0); }

  std::uint8_t receive() override {
    if (!fill(0)) return 0;
    return buf_[bufPos_++];
  }

  std::size_t receiveSome(std::span<std::uint8_t> dest) override {
    std::size_t n = 0;
    while (n < dest.size() && fill(0)) {
      while (n < dest.size() && bufPos_ < buf_.size()) dest[n++] = buf_[bufPos_++];
    }
    return n;
  }

  bool waitByte(std::uint32_t ms) override { return fill(ms); }

  void setDtr(bool on) override {
    int bits = TIOCM_DTR;
    ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // fails harmlessly where there are no lines
  }

  bool dsr() override {
    if (hungUpFd(fd_)) return false;
    if (ignoreDsr_) return true;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return true;  // no modem lines: counts as present
    return (bits & TIOCM_DSR) != 0;
  }

 private:
  int fd_;
  bool ignoreDsr_;
  std::vector<std::uint8_t> buf_;  // bytes read ahead
  std::size_t bufPos_ = 0;
};

}  // namespace

Opened<std::unique_ptr<SerialPort>> openSerialDevice(const std::string& path, bool ignoreDsr) {
  sp_port* p = nullptr;
  if (sp_get_port_by_name(path.c_str(), &p) == SP_OK) {
    if (sp_open(p, SP_MODE_READ_WRITE) == SP_OK) {
      if (const sp_return r = configureSp(p, kDefaultBaud); r != SP_OK) {
        std::string reason = "cannot set up " + path + ": " + spReason(r);
        sp_close(p);
        sp_free_port(p);
        return OpenFailure{std::move(reason)};
      }
      sp_set_dtr(p, SP_DTR_ON);
      return std::make_unique<LibserialportLine>(p, ignoreDsr);
    }
    sp_free_port(p);
  }

  // Not a line libserialport can drive: a pseudo-terminal, or no device at all.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure{"cannot open " + path + ": " + std::strerror(errno)};
  if (!isatty(fd) || !configureTermios(fd, B9600)) {
    std::string reason = path + " is not a serial device: " + std::strerror(errno);
    ::close(fd);
    return OpenFailure{std::move(reason)};
  }
  return std::make_unique<TermiosLine>(fd, ignoreDsr);
}

}  // namespace kavri
