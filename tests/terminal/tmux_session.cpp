/*
 * Runs a private tmux server by spawning the tmux client once per request and reading back what it
 * prints. The constructor makes a temporary directory with a configuration, start launches the
 * command in a session named t, and the calls that touch the pane address it by that name. Screens
 * come back as text with colour sequences, which TmuxScreen::parse turns into cells. Nothing is
 * pushed to the caller, so waiting means capturing the screen or reading the exit file again every
 * 20 ms until a deadline.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kavri::testing {
namespace {

struct Result {
  // Stays -1 when the program could not be spawned; run also reports -1 for one ended by a signal.
  int status = -1;
  std::string out;
};

// Runs a program with arguments (no shell), with `env` overriding the environment, and
// collects its standard output.
Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    const std::string_view name = kv.substr(0, kv.find('='));
    // TMUX marks a process as running inside tmux. It is dropped so that tests started from a tmux
    // pane do not pass that on to their own server.
    bool overridden = name == "TMUX";
    for (const std::string& o : env)
      overridden |= std::string_view(o).substr(0, o.find('=')) == name;
    if (!overridden) envStrings.emplace_back(kv);
  }
  for (const std::string& o : env) envStrings.push_back(o);
  // Both arrays hold pointers into argv and envStrings, so neither may change before the spawn.
  // The null at the end of each is how posix_spawnp finds its length.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // With O_CLOEXEC the child keeps the write end only as its standard output, since dup2 makes a
  // copy without the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  Result r;
  if (rc != 0) {
    ::close(fds[0]);
    return r;
  }
  // The output is drained before waitpid: a child blocked on a full pipe would never exit. End of
  // file can arrive because the parent has closed its own write end.
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The length of the UTF-8 character starting with byte `b`.
std::size_t utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// Applies one SGR sequence to the pen. For "1;38;5;11;48;5;196" it sets bold, then foreground 11,
// then background 196; codes it does not know are skipped.
void applySgr(std::string_view params, TmuxCell& pen) {
  std::vector<int> p;
  std::size_t i = 0;
  // The <= lets empty parameters yield one part, read as 0, so "ESC[m" resets the pen just as
  // "ESC[0m" does.
  while (i <= params.size()) {
    const std::size_t end = std::min(params.find_first_of(";:", i), params.size());
    const std::string_view part = params.substr(i, end - i);
    p.push_back(part.empty() ? 0 : std::atoi(std::string(part).c_str()));
    i = end + 1;
  }
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int c = p[k];
    if (c == 0) {
      pen = TmuxCell{};
    } else if (c == 1) {
      pen.bold = true;
    } else if (c == 22) {
      pen.bold = false;
    } else if (c == 7) {
      pen.reverse = true;
    } else if (c == 27) {
      pen.reverse = false;
    } else if (c >= 30 && c <= 37) {
      pen.fg = c - 30;
    } else if (c >= 40 && c <= 47) {
      pen.bg = c - 40;
    } else if (c >= 90 && c <= 97) {
      pen.fg = c - 90 + 8;
    } else if (c >= 100 && c <= 107) {
      pen.bg = c - 100 + 8;
    } else if (c == 39) {
      pen.fg = -1;
    } else if (c == 49) {
      pen.bg = -1;
    } else if ((c == 38 || c == 48) && k + 1 < p.size()) {
      int& target = c == 38 ? pen.fg : pen.bg;
      if (p[k + 1] == 5 && k + 2 < p.size()) {
        target = p[k + 2];
        // Steps over the 5 and the colour number, which would otherwise be read as codes of their
        // own.
        k += 2;
      } else if (p[k + 1] == 2) {
        k += 4;  // direct colour: not used by the program
      }
    }
  }
}

}  // namespace

const TmuxCell& TmuxScreen::at(int col, int row) const {
  // Static because a reference to it is returned and must outlive the call.
  static const TmuxCell kBlank{};
  if (row < 0 || row >= rows()) return kBlank;
  const auto& line = cells_[static_cast<std::size_t>(row)];
  if (col < 0 || col >= static_cast<int>(line.size())) return kBlank;
  return line[static_cast<std::size_t>(col)];
}

// Offsets in the result are bytes, not columns: in "╔X" the X is column 1 but byte 3. A find
// position equals the column only while the characters before it are ASCII.
std::string TmuxScreen::text(int row) const {
  std::string s;
  if (row < 0 || row >= rows()) return s;
  for (const TmuxCell& c : cells_[static_cast<std::size_t>(row)]) s += c.ch;
  return s;
}

std::string TmuxScreen::dump() const {
  std::string s;
  for (int row = 0; row < rows(); ++row) s += text(row) + "\n";
  return s;
}

TmuxScreen TmuxScreen::parse(std::string_view capture) {
  TmuxScreen screen;
  // The pen lives outside the loop and is not reset at a newline, which is what carries colours on
  // to the next row.
  TmuxCell pen;
  std::vector<TmuxCell> line;
  std::size_t i = 0;
  while (i < capture.size()) {
    const auto b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      screen.cells_.push_back(std::move(line));
      line.clear();
      ++i;
    } else if (b == 0x1B) {
      // CSI parameters and final byte; only SGR changes the cells.
      std::size_t j = i + 1;
      if (j < capture.size() && capture[j] == '[') {
        ++j;
        const std::size_t start = j;
        while (j < capture.size() && static_cast<unsigned char>(capture[j]) < 0x40) ++j;
        if (j < capture.size() && capture[j] == 'm')
          applySgr(capture.substr(start, j - start), pen);
        i = j + 1;
      } else {
        i = j + 1;
      }
    } else {
      // The min keeps a character cut off at the end of the capture from reaching past it.
      const std::size_t n = std::min(utf8Length(b), capture.size() - i);
      TmuxCell cell = pen;
      cell.ch = std::string(capture.substr(i, n));
      line.push_back(cell);
      i += n;
    }
  }
  // Keeps a last row that has no newline; after a final newline the line is empty and adds no
  // extra row.
  if (!line.empty()) screen.cells_.push_back(std::move(line));
  return screen;
}

TmuxSession::TmuxSession() : TmuxSession(Options{}) {}

TmuxSession::TmuxSession(Options options) : options_(std::move(options)) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kavri-tmux-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  // The server's socket lives in the session's own directory: unique per session, and removed
  // with it (tmux leaves its socket file behind when the server is killed).
  socket_ = dir_ + "/sock";
  std::ofstream conf(dir_ + "/tmux.conf");
  // With the status line off, all the rows asked for belong to the program. remain-on-exit keeps
  // the last screen readable after the command ends.
  conf << "set -s escape-time " << options_.escapeTimeMs << "\n"
       << "set -g default-terminal " << options_.term << "\n"
       << "set -g remain-on-exit on\n"
       << "set -g status off\n"
       << "set -g exit-empty off\n";
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
  std::error_code ec;
  // The error_code overload is used so that a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

bool TmuxSession::available() {
  return run({"tmux", "-V"}, {}).status == 0;
}

// The exit status is discarded, so a failed command shows up only as missing output. The
// configuration is read when the server starts, not by later calls. An empty LC_ALL leaves the
// locale to LANG.
std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, {"LANG=" + options_.lang, "LC_ALL="}).out;
}

void TmuxSession::start(const std::string& command) {
  if (started_) throw std::logic_error("session already started");
  // Set before anything is launched, so the destructor kills the server even if the check below
  // throws.
  started_ = true;
  // A small script runs the command and keeps its exit status: tmux does not always learn the
  // status of a pane's process when the terminal closes first.
  {
    // The inner block closes the file, and so flushes it, before tmux runs the script.
    std::ofstream script(dir_ + "/run.sh");
    script << command << "\necho $? > '" << dir_ << "/exit'\n";
  }
  tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(options_.cols), "-y",
        std::to_string(options_.rows), "-e", "LANG=" + options_.lang, "-e",
        "LC_ALL=", "sh '" + dir_ + "/run.sh'"});
  // The pane exists once tmux answers for it.
  if (format("#{pane_id}").empty()) throw std::runtime_error("tmux session did not start");
}

void TmuxSession::sendKeys(std::initializer_list<std::string> keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::sendText(const std::string& text) {
  // -l stops tmux from reading the text as key names: "Enter" is typed as five letters.
  tmux({"send-keys", "-t", "t", "-l", text});
}

TmuxScreen TmuxSession::capture() {
  // -e adds the colour sequences parse needs, and -N keeps trailing blanks, so coloured empty
  // cells are captured too.
  return TmuxScreen::parse(tmux({"capture-pane", "-t", "t", "-p", "-e", "-N"}));
}

bool TmuxSession::waitFor(const std::function<bool(const TmuxScreen&)>& condition,
                          std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a zero deadline.
    if (condition(capture())) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::waitForText(const std::string& text, std::chrono::milliseconds deadline) {
  return waitFor([&](const TmuxScreen& s) { return s.dump().find(text) != std::string::npos; },
                 deadline);
}

bool TmuxSession::waitForExit(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (exitStatus().has_value()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<int> TmuxSession::exitStatus() {
  std::ifstream f(dir_ + "/exit");
  int status = 0;
  // The shell creates the file before echo fills it. Reading an empty file fails here and counts
  // as still running.
  if (!(f >> status)) return std::nullopt;
  return status;
}

int TmuxSession::programPid() {
  // Without an answer from tmux this is 0, no /proc entry opens, and 0 is returned; callers check
  // for that before sending a signal.
  int pid = std::atoi(format("#{pane_pid}").c_str());
  // Down the chain of first children: run.sh, then an interactive shell's job, if any.
  for (int depth = 0; depth < 2; ++depth) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = 0;
    // With no child the walk stops at the process reached so far, so call this once the program is
    // known to be up, or the result may be the shell.
    if (!(f >> child)) break;
    pid = child;
  }
  return pid;
}

std::string TmuxSession::format(const std::string& fmt) {
  return trimmed(tmux({"display-message", "-t", "t", "-p", fmt}));
}

void TmuxSession::resize(int cols, int rows) {
  tmux({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

}  // namespace kavri::testing
