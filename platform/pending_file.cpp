#include "platform/pending_file.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

namespace kavri {
namespace {

// The one pending file, reachable from a signal handler (as the terminal's context is).
char gPendingPath[PATH_MAX];
std::atomic<bool> gPending{false};

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPrevious[std::size(kEndSignals)];
bool gInstalled[std::size(kEndSignals)];

extern "C" void onEndWhilePending(int sig) {
  removePendingFile();
  // SA_RESETHAND has put the default action back; SA_NODEFER lets it act now.
  ::raise(sig);
}

}  // namespace

void removePendingFile() noexcept {
  if (gPending.exchange(false)) ::unlink(gPendingPath);
}

PendingFile::PendingFile(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= sizeof gPendingPath || gPending.load()) return;
  std::memcpy(gPendingPath, text.c_str(), text.size() + 1);
  held_ = true;
  gPending.store(true);
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    gInstalled[i] = false;
    if (::sigaction(kEndSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if ((gPrevious[i].sa_flags & SA_SIGINFO) != 0 || gPrevious[i].sa_handler != SIG_DFL) continue;
    struct sigaction mine {};
    mine.sa_handler = onEndWhilePending;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = SA_RESETHAND | SA_NODEFER;
    gInstalled[i] = ::sigaction(kEndSignals[i], &mine, nullptr) == 0;
  }
}

PendingFile::~PendingFile() {
  if (!held_) return;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
    if (gInstalled[i]) ::sigaction(kEndSignals[i], &gPrevious[i], nullptr);
  // The file is in place or removed by now: nothing is left to remove.
  gPending.store(false);
}

}  // namespace kavri
