#pragma once
// Drives a full-screen program inside a detached tmux server, for end-to-end tests of what the
// user's terminal shows and sends.
//
//   TmuxSession tmux;                       // own server (socket in its own temp dir), 80 x 25
//   tmux.start("/path/to/program args");   // TERM=tmux-256color, LANG=C.UTF-8
//   ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& s) { return s.text(0).find("File") == 0; }));
//   tmux.sendKeys({"M-f"});                 // tmux key names: M-f, F1, C-F7, Escape, Enter ...
//   TmuxScreen s = tmux.capture();          // each cell's character, colours and bold
//   ASSERT_TRUE(tmux.waitForExit());
//   EXPECT_EQ(tmux.exitStatus(), 0);
//
// The server is killed when the object goes out of scope.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::testing {

// One cell of a captured pane. Colours are terminal colour numbers (0..15 for the ANSI and
// bright colours, 16..255 from the 256-colour palette), -1 for the terminal's default.
struct TmuxCell {
  std::string ch = " ";  // the character as UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

class TmuxScreen {
 public:
  int rows() const { return static_cast<int>(cells_.size()); }
  // The cell at a 0-based column and row; a blank default cell outside what was captured.
  const TmuxCell& at(int col, int row) const;
  // One row as UTF-8 text, trailing blanks kept.
  std::string text(int row) const;
  // The whole screen, one line per row, for failure messages.
  std::string dump() const;

  // Rebuilds the cells from `tmux capture-pane -p -e -N` output (SGR state carries across lines).
  static TmuxScreen parse(std::string_view capture);

 private:
  std::vector<std::vector<TmuxCell>> cells_;
};

class TmuxSession {
 public:
  struct Options {
    int cols = 80;
    int rows = 25;
    std::string term = "tmux-256color";
    std::string lang = "C.UTF-8";
    int escapeTimeMs = 10;
  };

  TmuxSession();
  explicit TmuxSession(Options options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether tmux can be run here at all (tests skip when it cannot).
  static bool available();

  // Starts `command` (a line of sh) in the session's only pane. The pane stays after the command
  // ends, so its exit status and last screen can still be read.
  void start(const std::string& command);
  // Sends tmux key names, e.g. {"M-f"}, {"F1"}, {"C-\\", "c", "7"}, {"Escape"}.
  void sendKeys(std::initializer_list<std::string> keys);
  // Sends text literally (UTF-8 characters included).
  void sendText(const std::string& text);
  TmuxScreen capture();

  // Polls the screen until `condition` holds; false when `deadline` passes first.
  bool waitFor(const std::function<bool(const TmuxScreen&)>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until `text` appears anywhere on the screen.
  bool waitForText(const std::string& text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until the pane's command has ended.
  bool waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The command's exit status as sh reports it (128 + n when signal n ended it), once it has
  // ended; nothing while it runs.
  std::optional<int> exitStatus();
  // The process id of the command (for sending it signals): the first child of the shell that
  // runs it, or of the interactive shell the command started.
  int programPid();

  // A tmux format for the pane, e.g. "#{alternate_on}", "#{cursor_x}", "#{pane_pid}".
  std::string format(const std::string& fmt);
  void resize(int cols, int rows);
  // Runs a tmux command against this server; returns its standard output.
  std::string tmux(const std::vector<std::string>& args);

 private:
  Options options_;
  std::string dir_;  // temporary directory: configuration, socket, exit status
  std::string socket_;
  bool started_ = false;
};

}  // namespace kavri::testing
