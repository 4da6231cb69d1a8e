// The openers of outside resources, through the real system calls: what they answer when the
// resource cannot be had, and that what they open works.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/frontend.h"
#include "board/pty_bridge.h"
#include "link/serial_device.h"
#include "link/serial_ports.h"
#include "tests/support/far_end.h"
#include "tests/support/opened.h"
#include "tests/support/temp_dir.h"

namespace kavri {
namespace {

using testing::FarEnd;
using testing::isOpened;
using testing::TempDir;

struct DeviceCase {
  const char* name;
  std::string path;
  std::string reason;  // what the device opener answers
};

// Paths that are no serial device, each with the reason in the system's words.
std::vector<DeviceCase> badDevices(const TempDir& dir) {
  const std::string missing = (dir.path() / "no-such-tty").string();
  const std::string file = dir.write("plain-file", "not a terminal").string();
  const std::string folder = dir.path().string();
  return {
      {"missing", missing, "cannot open " + missing + ": " + std::strerror(ENOENT)},
      {"regular file", file, file + " is not a serial device: " + std::strerror(ENOTTY)},
      {"directory", folder, "cannot open " + folder + ": " + std::strerror(EISDIR)},
  };
}

TEST(Openers, ADeviceThatCannotBeOpenedAnswersTheSystemsReason) {
  const TempDir dir;
  for (const DeviceCase& c : badDevices(dir)) {
    SCOPED_TRACE(c.name);
    const auto device = openSerialDevice(c.path, false);
    EXPECT_FALSE(device);
    EXPECT_EQ(device.reason(), c.reason);

    // The port attach says which port, and leaves the number with nothing connected.
    UnconnectedPort none;
    SerialPorts ports(none, none);
    const auto attached = ports.attach(2, c.path, false);
    EXPECT_FALSE(attached);
    EXPECT_EQ(attached.reason(), "COM3: " + c.reason);
    EXPECT_FALSE(ports.attached(2));
    EXPECT_FALSE(ports.runControlPort(2).dsr());
  }
}

TEST(Openers, AnAttachReplacesWhatWasBehindTheNumber) {
  const TempDir dir;
  FarEnd far;
  ASSERT_FALSE(far.path.empty());
  Board board;
  SerialPorts ports(board.runControl(), board.memoryAccess());
  const std::string missing = (dir.path() / "no-such-tty").string();

  ASSERT_TRUE(isOpened(ports.attach(1, far.path, false)));
  EXPECT_TRUE(ports.attached(1));
  EXPECT_FALSE(ports.attach(1, missing, false)) << "the device is gone, nothing is connected";
  EXPECT_FALSE(ports.attached(1));
  EXPECT_FALSE(ports.runControlPort(1).dsr());
  ASSERT_TRUE(isOpened(ports.attach(1, far.path, false))) << "a good device after a bad one";
  EXPECT_TRUE(ports.attached(1));
  EXPECT_TRUE(ports.runControlPort(1).dsr());

  const auto outOfRange = ports.attach(4, far.path, false);
  EXPECT_FALSE(outOfRange);
  EXPECT_EQ(outOfRange.reason(), "no such port number: 5");
}

TEST(Openers, APseudoTerminalOpensAsALineBothWays) {
  FarEnd far;
  ASSERT_FALSE(far.path.empty());
  auto device = openSerialDevice(far.path, false);
  ASSERT_TRUE(isOpened(device));
  SerialPort& line = **device;
  EXPECT_TRUE(line.dsr());

  line.send(0xA5);
  std::uint8_t got = 0;
  ASSERT_EQ(::read(far.master, &got, 1), 1);
  EXPECT_EQ(got, 0xA5);

  const std::uint8_t reply = 0x5A;
  ASSERT_EQ(::write(far.master, &reply, 1), 1);
  ASSERT_TRUE(line.waitByte(1000));
  EXPECT_EQ(line.receive(), 0x5A);
}

// A byte sent on `line` arrives at the far end `far`.
bool reaches(SerialPort& line, const FarEnd& far, std::uint8_t b) {
  line.send(b);
  std::uint8_t got = 0;
  return ::read(far.master, &got, 1) == 1 && got == b;
}

// A device another opener holds is refused, naming it, without touching the line that holds it;
// once that one is closed the device opens again. Two port numbers cannot hold one device.
TEST(Openers, ADeviceHeldElsewhereIsBusy) {
  FarEnd far;
  ASSERT_FALSE(far.path.empty());
  const std::string busy = far.path + " is busy: another program has it open";
  {
    auto first = openSerialDevice(far.path, false);
    ASSERT_TRUE(isOpened(first));
    (*first)->setUp(1);  // 115200 baud: a second opener must not change it

    const auto second = openSerialDevice(far.path, false);
    EXPECT_FALSE(second);
    EXPECT_EQ(second.reason(), busy);
    UnconnectedPort none;
    SerialPorts ports(none, none);
    const auto attached = ports.attach(1, far.path, false);
    EXPECT_FALSE(attached);
    EXPECT_EQ(attached.reason(), "COM2: " + busy);

    termios t{};
    ASSERT_EQ(tcgetattr(far.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200)) << "the busy device was set up";
    EXPECT_TRUE(reaches(**first, far, 0x42));
  }
  UnconnectedPort none;
  SerialPorts ports(none, none);
  ASSERT_TRUE(isOpened(ports.attach(1, far.path, false))) << "free again once closed";
  const auto twice = ports.attach(2, far.path, false);
  EXPECT_FALSE(twice);
  EXPECT_EQ(twice.reason(), "COM3: " + far.path + " is already the device of COM2");
  EXPECT_TRUE(reaches(ports.runControlPort(1), far, 0x43));
}

// A device the user may not open: the reason names it and the group whose members may.
TEST(Openers, APermissionFailureNamesTheGroupThatGrantsAccess) {
  FarEnd far;
  ASSERT_FALSE(far.path.empty());
  const group* tty = getgrnam("tty");
  if (!tty) GTEST_SKIP() << "no group tty";
  const gid_t ttyGid = tty->gr_gid;
  // The group may read and write, its owner nothing, so an owner who is not root is refused too.
  ASSERT_EQ(::chown(far.path.c_str(), static_cast<uid_t>(-1), ttyGid), 0);
  ASSERT_EQ(::chmod(far.path.c_str(), 0060), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root may open anything: the opener runs as nobody, outside every group.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    const auto device = openSerialDevice(far.path, false);
    const std::string reason = device ? "opened" : device.reason();
    (void)!::write(pipeFds[1], reason.data(), reason.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string reason;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    reason.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the opener could not run";
  const std::string denied = "cannot open " + far.path + ": " + std::strerror(EACCES) + "; ";
  EXPECT_EQ(reason.rfind(denied, 0), 0u) << reason;
  EXPECT_NE(reason.find("group tty"), std::string::npos) << reason;
  EXPECT_NE(reason.find("usermod -aG tty"), std::string::npos) << reason;
}

// A device named for a port number is opened again by reopen() when it was missing or has gone
// (its far end hung up, or its path now names another device); a line still in order is kept.
TEST(Openers, ReopenTakesADeviceThatCameLateOrCameBack) {
  const TempDir dir;
  const std::filesystem::path link = dir.path() / "ttyBOARD";
  UnconnectedPort none;
  SerialPorts ports(none, none);
  const auto missing = ports.attach(1, link.string(), false);
  EXPECT_EQ(missing.reason(), "COM2: cannot open " + link.string() + ": " + std::strerror(ENOENT));

  FarEnd first;
  ASSERT_FALSE(first.path.empty());
  std::filesystem::create_symlink(first.path, link);
  ASSERT_TRUE(isOpened(ports.reopen(1))) << "came late";
  ASSERT_TRUE(ports.attached(1));
  SerialPort* line = &ports.runControlPort(1);
  EXPECT_TRUE(reaches(*line, first, 0x11));
  ASSERT_TRUE(isOpened(ports.reopen(1)));
  EXPECT_EQ(&ports.runControlPort(1), line) << "a line in order is not opened again";

  // Power-cycled: the old terminal hangs up, the name comes back on a new one.
  first.hangUp();
  FarEnd second;
  ASSERT_FALSE(second.path.empty());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(second.path, link);
  ASSERT_TRUE(isOpened(ports.reopen(1))) << "came back";
  EXPECT_TRUE(ports.runControlPort(1).dsr());
  EXPECT_TRUE(reaches(ports.runControlPort(1), second, 0x22));

  // The name moves to another terminal while the old one is still there.
  FarEnd third;
  ASSERT_FALSE(third.path.empty());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(third.path, link);
  ASSERT_TRUE(isOpened(ports.reopen(1)));
  EXPECT_TRUE(reaches(ports.runControlPort(1), third, 0x33));

  // Gone for good: nothing is connected, and reopen says why.
  std::filesystem::remove(link);
  const auto gone = ports.reopen(1);
  EXPECT_EQ(gone.reason(), missing.reason());
  EXPECT_FALSE(ports.attached(1));
  EXPECT_FALSE(ports.runControlPort(1).dsr());

  // A number with no device named has nothing to reopen.
  EXPECT_TRUE(isOpened(ports.reopen(0)));
  EXPECT_FALSE(ports.attached(0));
}

// The lowest descriptor number that is free.
int lowestFreeFd() {
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

// Lets the process open only `more` further descriptors until it ends.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int more) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    // The free numbers in order; the one after the allowed ones is the first refused.
    std::vector<int> fds;
    for (int i = 0; i <= more; ++i) fds.push_back(::dup(0));
    for (int fd : fds) ::close(fd);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(fds.back());
    ok_ = fds.back() >= 0 && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST(Openers, ABridgeWithoutDescriptorsAnswersTheSystemsReasonAndLeaksNone) {
  struct BridgeCase {
    int descriptors;  // how many the bridge may open
    const char* reasonStart;
  };
  const BridgeCase cases[] = {
      {0, "cannot open a pseudo-terminal"},  // the controlling side
      {1, "cannot open /dev/pts/"},          // the terminal side
      {2, "cannot bridge /dev/pts/"},        // the wake-up pipe
  };
  const std::string systemsReason = std::string(": ") + std::strerror(EMFILE);
  Board board;
  for (const BridgeCase& c : cases) {
    SCOPED_TRACE(c.descriptors);
    const int firstFree = lowestFreeFd();
    std::string reason;
    {
      DescriptorLimit limit(c.descriptors);
      ASSERT_TRUE(limit.ok());
      const auto bridge = PtyBridge::open(board.runControl());
      ASSERT_FALSE(bridge);
      reason = bridge.reason();
    }
    EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    ASSERT_GE(reason.size(), systemsReason.size());
    EXPECT_EQ(reason.substr(reason.size() - systemsReason.size()), systemsReason) << reason;
    EXPECT_EQ(lowestFreeFd(), firstFree) << "a descriptor was left open";
  }
  // With the limit gone the bridge opens.
  ASSERT_TRUE(isOpened(PtyBridge::open(board.runControl())));
}

// `kavri board` says why it has no terminals, whichever of its two bridges failed, and ends.
TEST(Openers, TheBoardCommandShowsTheBridgesReason) {
#ifdef KAVRI_SANITIZED
  // The sanitizers' runtime needs descriptors of its own the first time it checks a class's
  // virtual table (the board's channels, the output streams) and takes their lack for a fault.
  GTEST_SKIP() << "needs descriptors the sanitizers' runtime takes";
#endif
  struct CommandCase {
    // The board's two channels take one each (the descriptor that polls readable while a reply
    // waits), a bridge 4: the terminal, its other side, the wake-up pipe.
    int descriptors;
    const char* reasonStart;
  };
  const CommandCase cases[] = {
      {0, "kavri board: cannot open a pseudo-terminal: "},  // the run-control bridge
      {7, "kavri board: cannot open /dev/pts/"},            // the memory-access bridge
  };
  const std::string args[] = {"--clock", "0"};
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.descriptors);
    std::ostringstream out, err;
    int rc = 0;
    {
      DescriptorLimit limit(c.descriptors);
      ASSERT_TRUE(limit.ok());
      rc = runBoardCommand(args, out, err);
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out.str(), "") << "no paths without both terminals";
    EXPECT_EQ(err.str().rfind(c.reasonStart, 0), 0u) << err.str();
    EXPECT_NE(err.str().find(std::strerror(EMFILE)), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace kavri
