#include "link/serial_device.h"

#include <fcntl.h>
#include <grp.h>
#include <libserialport.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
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

std::string busyReason(const std::string& path) {
  return path + " is busy: another program has it open";
}

// Whether the process runs with group `gid` now.
bool inSessionGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return n > 0 && std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// Whether the group database lists `user` in group `gid`: a membership added since the session
// began shows only there.
bool listedInGroup(const passwd& user, gid_t gid) {
  int n = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &n) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// What usually grants access to a device the user may not open: being in the group that owns
// it, when that group may read and write it; else only its owner may.
std::string accessHint(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const passwd* me = ::getpwuid(::geteuid());
  const std::string user = me ? me->pw_name : "$USER";
  const group* g = ::getgrgid(st.st_gid);
  const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (g && groupMayUse && st.st_gid != 0 && !inSessionGroup(st.st_gid)) {
    const std::string name = g->gr_name;
    if (me && listedInGroup(*me, st.st_gid))
      return "; you are in its group " + name + " since this session began: log in again";
    return "; the group " + name + " may open it: sudo usermod -aG " + name + " " + user +
           ", then log in again";
  }
  const passwd* owner = ::getpwuid(st.st_uid);
  return "; only its owner " + (owner ? std::string(owner->pw_name) : std::to_string(st.st_uid)) +
         " may open it";
}

// The reason an open of path failed with `error`.
std::string openReason(const std::string& path, int error) {
  if (error == EBUSY) return busyReason(path);
  std::string reason = "cannot open " + path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) reason += accessHint(path);
  return reason;
}

// Whether path names the device open on fd.
bool namesDevice(const std::string& path, int fd) {
  struct stat named {
  }, open{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && S_ISCHR(named.st_mode) &&
         named.st_rdev == open.st_rdev;
}

// The descriptor that holds a device for this program: opened first, locked before anything is
// set on the device, and the terminal made exclusive once every descriptor of this program is
// open. Closing it gives the device back.
class DeviceHold {
 public:
  explicit DeviceHold(int fd) : fd_(fd) {}
  ~DeviceHold() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);  // the terminal outlives this program's use of it (a pty)
    ::close(fd_);
  }
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A real serial line through libserialport.
class LibserialportLine final : public HostSerialLine {
 public:
  // Takes over an open, configured port and the descriptor that holds the device.
  LibserialportLine(sp_port* port, int hold, std::string path, bool ignoreDsr)
      : port_(port), hold_(hold), path_(std::move(path)), ignoreDsr_(ignoreDsr) {}
  LibserialportLine(const LibserialportLine&) = delete;
  LibserialportLine& operator=(const LibserialportLine&) = delete;

  ~LibserialportLine() override {
    sp_close(port_);
    sp_free_port(port_);
  }

  const std::string& path() const override { return path_; }
  bool current() const override { return !hungUp() && namesDevice(path_, hold_.fd()); }
  bool isDevice(const std::string& other) const override { return namesDevice(other, hold_.fd()); }

  // True when the other end has hung up.
  bool hungUp() const { return hungUpFd(hold_.fd()); }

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
  DeviceHold hold_;
  std::string path_;
  bool ignoreDsr_;
};

// A pseudo-terminal (or any terminal without modem lines) through termios. Without modem lines
// DSR counts as present while the far end is there.
class TermiosLine final : public HostSerialLine {
 public:
  // Takes over an open, configured descriptor that holds the device.
  TermiosLine(int fd, std::string path, bool ignoreDsr)
      : hold_(fd), fd_(fd), path_(std::move(path)), ignoreDsr_(ignoreDsr) {}
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  const std::string& path() const override { return path_; }
  bool current() const override { return !hungUpFd(fd_) && namesDevice(path_, fd_); }
  bool isDevice(const std::string& other) const override { return namesDevice(other, fd_); }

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
  DeviceHold hold_;
  int fd_;
  std::string path_;
  bool ignoreDsr_;
  std::vector<std::uint8_t> buf_;  // bytes read ahead
  std::size_t bufPos_ = 0;
};

}  // namespace

Opened<std::unique_ptr<HostSerialLine>> openSerialDevice(const std::string& path, bool ignoreDsr) {
  DeviceHold hold(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (hold.fd() < 0) return OpenFailure{openReason(path, errno)};
  if (!isatty(hold.fd()))
    return OpenFailure{path + " is not a serial device: " + std::strerror(errno)};
  if (::flock(hold.fd(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return OpenFailure{busyReason(path)};
    return OpenFailure{"cannot lock " + path + ": " + std::strerror(errno)};
  }

  // A line libserialport can drive opens a descriptor of its own; the terminal refuses further
  // opens only once it has.
  sp_port* p = nullptr;
  if (sp_get_port_by_name(path.c_str(), &p) == SP_OK) {
    if (sp_open(p, SP_MODE_READ_WRITE) == SP_OK) {
      ::ioctl(hold.fd(), TIOCEXCL);
      if (const sp_return r = configureSp(p, kDefaultBaud); r != SP_OK) {
        std::string reason = "cannot set up " + path + ": " + spReason(r);
        sp_close(p);
        sp_free_port(p);
        return OpenFailure{std::move(reason)};
      }
      sp_set_dtr(p, SP_DTR_ON);
      return std::make_unique<LibserialportLine>(p, hold.release(), path, ignoreDsr);
    }
    sp_free_port(p);
  }

  // Not a line libserialport can drive: a pseudo-terminal.
  ::ioctl(hold.fd(), TIOCEXCL);
  if (!configureTermios(hold.fd(), B9600))
    return OpenFailure{"cannot set up " + path + ": " + std::strerror(errno)};
  return std::make_unique<TermiosLine>(hold.release(), path, ignoreDsr);
}

}  // namespace kavri
