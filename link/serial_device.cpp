#include "link/serial_device.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kavri {
namespace {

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

bool configureSp(sp_port* p, int baud) {
  if (sp_set_baudrate(p, baud) != SP_OK && sp_set_baudrate(p, nearestSpeed(baud).baud) != SP_OK) {
    return false;
  }
  return sp_set_bits(p, 8) == SP_OK && sp_set_parity(p, SP_PARITY_NONE) == SP_OK &&
         sp_set_stopbits(p, 2) == SP_OK && sp_set_flowcontrol(p, SP_FLOWCONTROL_NONE) == SP_OK;
}

constexpr int kDefaultBaud = 9600;
constexpr unsigned kWriteTimeoutMs = 1000;

}  // namespace

std::unique_ptr<SerialDevice> SerialDevice::open(const std::string& path, bool ignoreDsr,
                                                 std::string& error) {
  std::unique_ptr<SerialDevice> dev(new SerialDevice());
  dev->ignoreDsr_ = ignoreDsr;

  sp_port* p = nullptr;
  if (sp_get_port_by_name(path.c_str(), &p) == SP_OK) {
    if (sp_open(p, SP_MODE_READ_WRITE) == SP_OK) {
      if (!configureSp(p, kDefaultBaud)) {
        error = "cannot set up " + path + ": " + sp_last_error_message();
        sp_close(p);
        sp_free_port(p);
        return nullptr;
      }
      sp_set_dtr(p, SP_DTR_ON);
      dev->sp_ = p;
      return dev;
    }
    sp_free_port(p);
  }

  // Not a line libserialport can drive: a pseudo-terminal, or no device at all.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd) || !configureTermios(fd, B9600)) {
    error = path + " is not a serial device";
    ::close(fd);
    return nullptr;
  }
  dev->fd_ = fd;
  return dev;
}

SerialDevice::~SerialDevice() {
  if (sp_) {
    sp_close(sp_);
    sp_free_port(sp_);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool SerialDevice::setUp(std::uint16_t divisor) {
  if (divisor == 0) return false;
  const int baud = 115200 / divisor;
  if (sp_) return configureSp(sp_, baud);
  return configureTermios(fd_, nearestSpeed(baud).code);
}

void SerialDevice::send(std::uint8_t b) {
  if (sp_) {
    sp_blocking_write(sp_, &b, 1, kWriteTimeoutMs);
    return;
  }
  for (;;) {
    ssize_t n = ::write(fd_, &b, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, static_cast<int>(kWriteTimeoutMs)) > 0) continue;
    }
    return;  // the send status is not reported, as on the original line
  }
}

bool SerialDevice::fill(int timeoutMs) {
  if (bufPos_ < buf_.size()) return true;
  buf_.clear();
  bufPos_ = 0;
  pollfd pfd{fd_, POLLIN, 0};
  int r = ::poll(&pfd, 1, timeoutMs);
  if (r <= 0 || !(pfd.revents & POLLIN)) return false;
  std::uint8_t tmp[512];
  ssize_t n = ::read(fd_, tmp, sizeof tmp);
  if (n <= 0) return false;
  buf_.assign(tmp, tmp + n);
  return true;
}

bool SerialDevice::byteWaiting() {
  if (sp_) return sp_input_waiting(sp_) > 0;
  return fill(0);
}

std::uint8_t SerialDevice::receive() {
  if (sp_) {
    std::uint8_t b = 0;
    return sp_nonblocking_read(sp_, &b, 1) == 1 ? b : 0;
  }
  if (!fill(0)) return 0;
  return buf_[bufPos_++];
}

std::size_t SerialDevice::receiveSome(std::span<std::uint8_t> dest) {
  if (dest.empty()) return 0;
  if (sp_) {
    int n = sp_nonblocking_read(sp_, dest.data(), dest.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::size_t n = 0;
  while (n < dest.size() && fill(0)) {
    while (n < dest.size() && bufPos_ < buf_.size()) dest[n++] = buf_[bufPos_++];
  }
  return n;
}

bool SerialDevice::waitByte(std::uint32_t ms) {
  if (sp_) {
    if (sp_input_waiting(sp_) > 0) return true;
    if (ms == 0) return false;
    sp_event_set* ev = nullptr;
    if (sp_new_event_set(&ev) != SP_OK) return false;
    sp_add_port_events(ev, sp_, SP_EVENT_RX_READY);
    sp_wait(ev, ms);
    sp_free_event_set(ev);
    return sp_input_waiting(sp_) > 0;
  }
  return fill(static_cast<int>(ms));
}

void SerialDevice::setDtr(bool on) {
  if (sp_) {
    sp_set_dtr(sp_, on ? SP_DTR_ON : SP_DTR_OFF);
    return;
  }
  int bits = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // fails harmlessly where there are no lines
}

bool SerialDevice::dsr() {
  if (ignoreDsr_) return true;
  if (sp_) {
    sp_signal s{};
    if (sp_get_signals(sp_, &s) != SP_OK) return true;
    return (s & SP_SIG_DSR) != 0;
  }
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return true;  // no modem lines: counts as present
  return (bits & TIOCM_DSR) != 0;
}

}  // namespace kavri
