#pragma once
// The far end of a serial line for tests: a pseudo-terminal whose controlling side the test
// holds, and the path of the other side, which the program opens as its device. Nobody answers
// on it unless the test writes to `master`.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kavri::testing {

struct FarEnd {
  FarEnd() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[256] = {};
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
        ptsname_r(master, name, sizeof name) == 0) {
      path = name;
    }
  }
  ~FarEnd() { hangUp(); }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;
  void hangUp() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  int master = -1;
  std::string path;  // empty when no pseudo-terminal could be had
};

}  // namespace kavri::testing
