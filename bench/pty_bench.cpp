// Key-to-screen and start-up times of whole programs on a pseudo-terminal, measured from outside:
// the harness types as a user would and reads what the program sends.
//
//   pty_bench first-frame RUNS COMMAND [ARG]...   start to the last byte of the first frame
//   pty_bench f9 RUNS KAVRI FILE                  F9 (Compile) of FILE, key to the last byte
//   pty_bench menu RUNS KAVRI                     bytes sent for one move of a pull-down's bar
//
// A frame has ended when nothing more comes for kQuietMs; its time is that of its last byte, so
// the wait for quiet is not counted. Prints the median, the best and the worst of RUNS.
// The terminal is xterm-256color, 80 x 25, in the C.UTF-8 locale.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kQuietMs = 400;

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "pty_bench: %s\n", what.c_str());
  std::exit(1);
}

Child spawn(const std::vector<std::string>& argv) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  Child c;
  c.pid = ::forkpty(&c.fd, nullptr, nullptr, &ws);
  if (c.pid < 0) fail("forkpty failed");
  if (c.pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::_Exit(127);
  }
  return c;
}

// Ends the program; answers the processor time it took in all (user and system, microseconds).
double finish(Child& c) {
  ::kill(c.pid, SIGTERM);
  // Empty the terminal so the program is not held writing its restore.
  char buf[4096];
  for (;;) {
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0 || ::read(c.fd, buf, sizeof buf) <= 0) break;
  }
  rusage u{};
  ::wait4(c.pid, nullptr, 0, &u);
  ::close(c.fd);
  return 1e6 * (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Frame {
  Clock::time_point last{};  // arrival of the frame's last byte
  std::string bytes;
};

// What comes until nothing more does for kQuietMs (or the program ends).
Frame readFrame(const Child& c, int firstByteWaitMs = 5000) {
  Frame f;
  char buf[65536];
  int wait = firstByteWaitMs;
  for (;;) {
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) break;
    const ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n <= 0) break;
    f.last = Clock::now();
    f.bytes.append(buf, static_cast<std::size_t>(n));
    wait = kQuietMs;
  }
  return f;
}

void type(const Child& c, const std::string& keys) {
  if (::write(c.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    fail("cannot type");
  }
}

double us(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.0f %s, best %.0f, worst %.0f (%zu runs)\n", what, v[v.size() / 2], unit,
              v.front(), v.back(), v.size());
}

int firstFrame(int runs, const std::vector<std::string>& argv) {
  std::vector<double> t, cpu;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    Child c = spawn(argv);
    const Frame f = readFrame(c);
    if (f.bytes.empty()) fail(argv[0] + " showed nothing");
    t.push_back(us(f.last - start));
    cpu.push_back(finish(c));
  }
  report("first frame, wall", t, "us");
  report("first frame, processor time of the whole run (start, frame, end)", cpu, "us");
  return 0;
}

const std::string kF3 = "\x1bOR", kF9 = "\x1b[20~", kF10 = "\x1b[21~", kDown = "\x1b[B",
                  kUp = "\x1b[A", kRight = "\x1b[C", kEsc = "\x1b";

int f9(int runs, const std::string& kavri, const std::string& file) {
  Child c = spawn({kavri});
  readFrame(c);
  type(c, kF3);
  readFrame(c);
  type(c, file + "\r");
  const Frame loaded = readFrame(c);
  if (loaded.bytes.empty()) fail("loading " + file + " showed nothing");
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    type(c, kF9);
    const Frame f = readFrame(c);
    // A compiled line shows its address and code, which the loaded text has not.
    if (i == 0 && f.bytes.find("0100:3E00") == std::string::npos) {
      fail("F9 did not show the compiled code");
    }
    t.push_back(us(f.last - start));
  }
  finish(c);
  report("F9, key to screen", t, "us");
  return 0;
}

int menu(int runs, const std::string& kavri) {
  Child c = spawn({kavri});
  readFrame(c);
  type(c, kF10);
  readFrame(c);
  type(c, kRight + "\r");  // the File pull-down opens
  if (readFrame(c).bytes.find("oad-Mnem") == std::string::npos) fail("no File pull-down");
  std::vector<double> bytes;
  for (int i = 0; i < runs; ++i) {
    type(c, i % 2 == 0 ? kDown : kUp);  // between the first two items
    const Frame f = readFrame(c);
    if (std::getenv("PTY_BENCH_DUMP") != nullptr)
      std::fwrite(f.bytes.data(), 1, f.bytes.size(), stderr);
    bytes.push_back(static_cast<double>(f.bytes.size()));
  }
  type(c, kEsc);
  finish(c);
  report("pull-down highlight move", bytes, "bytes");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: pty_bench first-frame RUNS COMMAND [ARG]...\n"
                 "       pty_bench f9 RUNS KAVRI FILE\n"
                 "       pty_bench menu RUNS KAVRI\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int runs = std::max(1, std::atoi(argv[2]));
  if (mode == "first-frame")
    return firstFrame(runs, std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "f9" && argc == 5) return f9(runs, argv[3], argv[4]);
  if (mode == "menu") return menu(runs, argv[3]);
  fail("unknown mode " + mode);
}
