// The openers of outside resources, through the real system calls: what they answer when the
// resource cannot be had, and that what they open works.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    int descriptors;  // a bridge takes 4: the terminal, its other side, the wake-up pipe
    const char* reasonStart;
  };
  const CommandCase cases[] = {
      {0, "kavri board: cannot open a pseudo-terminal: "},  // the run-control bridge
      {5, "kavri board: cannot open /dev/pts/"},            // the memory-access bridge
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
