// End-to-end: the terminal layer inside a real terminal (tmux), through the demo program.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/cp437.h"
#include "tmux_session.h"

namespace kavri::testing {
namespace {

const std::string kDemo = KAVRI_TERM_DEMO;

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  // Starts the demo and waits for its first frame.
  void startDemo(TmuxSession& tmux, const std::string& command = kDemo) {
    tmux.start(command);
    ASSERT_TRUE(tmux.waitForText("Count: 0")) << tmux.capture().dump();
  }
};

std::string countText(int n) {
  return "Count: " + std::to_string(n);
}

TEST(TmuxScreenParse, RebuildsCellsFromSgr) {
  // Colours and bold carry across lines until changed; 9x/10x are the bright colours.
  const TmuxScreen s = TmuxScreen::parse(
      "\x1b[97m\x1b[44m\xe2\x95\x94X\x1b[0m \n\x1b[1;38;5;11;48;5;196m\xc3\xa9\x1b[39;49m.\n");
  ASSERT_EQ(s.rows(), 2);
  EXPECT_EQ(s.text(0), "╔X ");
  EXPECT_EQ(s.at(0, 0).fg, 15);
  EXPECT_EQ(s.at(1, 0).bg, 4);
  EXPECT_EQ(s.at(2, 0).fg, -1);
  EXPECT_EQ(s.at(0, 1).ch, "é");
  EXPECT_TRUE(s.at(0, 1).bold);
  EXPECT_EQ(s.at(0, 1).fg, 11);
  EXPECT_EQ(s.at(0, 1).bg, 196);
  EXPECT_EQ(s.at(1, 1).fg, -1);
  EXPECT_TRUE(s.at(1, 1).bold);
}

TEST_F(TmuxTest, ShowsGlyphsAndColours) {
  TmuxSession tmux;
  startDemo(tmux);
  const TmuxScreen s = tmux.capture();
  ASSERT_EQ(s.rows(), 25) << s.dump();
  EXPECT_EQ(s.text(2).find("  ╔══════════════════╗        ┌─────"), 0u) << s.dump();
  EXPECT_EQ(s.text(8).find("░▒▓█ ≡ ↑ ↓ ◄─┘ ☺  "), 0u) << s.dump();
  // Every code page 437 byte, 64 to a row.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(s.at(b % 64, 10 + b / 64).ch, cp437::toUtf8(std::string(1, static_cast<char>(b))))
        << "byte " << b;
  }
  // Double frame 0x1F: bright white on blue; single frame 0x1E: yellow on blue.
  EXPECT_EQ(s.at(2, 2).fg, 15);
  EXPECT_EQ(s.at(2, 2).bg, 4);
  EXPECT_EQ(s.at(30, 2).ch, "┌");
  EXPECT_EQ(s.at(30, 2).fg, 11);
  EXPECT_EQ(s.at(30, 2).bg, 4);
  // Foregrounds 0..15 on black, backgrounds 0..15 under bright white, in ANSI numbers.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(s.at(i, 15).fg, ansi[i]) << "CGA foreground " << i;
    EXPECT_EQ(s.at(i, 15).bg, 0) << "CGA foreground " << i;
    EXPECT_EQ(s.at(i, 16).bg, ansi[i]) << "CGA background " << i;
    EXPECT_EQ(s.at(i, 16).fg, 15) << "CGA background " << i;
  }
  // The bottom-right cell is drawn too (0x4E: yellow on red).
  EXPECT_EQ(s.at(79, 24).ch, "◄");
  EXPECT_EQ(s.at(79, 24).fg, 11);
  EXPECT_EQ(s.at(79, 24).bg, 1);
  // The underline cursor is shown where the program put it.
  EXPECT_EQ(tmux.format("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 10 20");
}

TEST_F(TmuxTest, KeysArriveAsPcKeyCodes) {
  struct Case {
    std::vector<std::string> keys;  // tmux key names, sent together
    const char* code;
    bool literal = false;
  };
  const Case cases[] = {
      {{"f"}, "2166"},
      {{"F"}, "2146"},
      {{"M-f"}, "2100"},
      {{"F1"}, "3B00"},
      {{"F10"}, "4400"},
      {{"Escape"}, "011B"},
      {{"Enter"}, "1C0D"},
      {{"BSpace"}, "0E08"},
      {{"C-h"}, "0E08"},
      {{"Tab"}, "0F09"},
      {{"IC"}, "5200"},
      {{"DC"}, "5300"},
      {{"Home"}, "4700"},
      {{"End"}, "4F00"},
      {{"PPage"}, "4900"},
      {{"NPage"}, "5100"},
      {{"Up"}, "4800"},
      {{"Down"}, "5000"},
      {{"Left"}, "4B00"},
      {{"Right"}, "4D00"},
      {{"C-PPage"}, "8400"},
      {{"C-NPage"}, "7600"},
      {{"C-F2"}, "5F00"},
      {{"C-F5"}, "6200"},
      {{"C-F7"}, "6400"},
      {{"C-F9"}, "6600"},
      {{"M-F4"}, "6B00"},
      {{"M-F6"}, "6D00"},
      {{"S-F3"}, "5600"},
      {{"M-1"}, "7800"},
      {{"C-n"}, "310E"},
      {{"C-y"}, "1519"},
      {{"C-k"}, "250B"},
      {{"C-c"}, "2E03"},
      {{"C-\\", "c", "7"}, "6400"},  // the chord for Ctrl-F7
      {{"C-\\", "a", "F5"}, "6C00"},
      {{"C-\\", "PPage"}, "8400"},
      {{"é"}, "0082", true},
      {{"░"}, "00B0", true},
  };
  TmuxSession tmux;
  startDemo(tmux);
  int count = 0;
  for (const Case& c : cases) {
    if (c.literal) {
      tmux.sendText(c.keys[0]);
    } else {
      std::vector<std::string> args = {"send-keys", "-t", "t"};
      args.insert(args.end(), c.keys.begin(), c.keys.end());
      tmux.tmux(args);
    }
    ++count;
    const std::string expected = std::string("Last key: ") + c.code + "  " + countText(count);
    ASSERT_TRUE(tmux.waitForText(expected))
        << "keys " << c.keys[0] << " expected " << c.code << "\n"
        << tmux.capture().dump();
  }
  tmux.sendKeys({"M-x"});  // Alt-X ends the demo
  ASSERT_TRUE(tmux.waitForExit()) << tmux.capture().dump();
  EXPECT_EQ(tmux.exitStatus(), 0);
}

TEST_F(TmuxTest, EscEscAndAltFSentTogether) {
  TmuxSession tmux;
  startDemo(tmux);
  // Two ESCs in one write are two Esc keys; ESC f in one write is Alt-F.
  tmux.sendKeys({"Escape", "Escape"});
  ASSERT_TRUE(tmux.waitForText("011B 011B")) << tmux.capture().dump();
  tmux.sendKeys({"M-f", "F1", "Escape"});
  ASSERT_TRUE(tmux.waitForText("011B 011B 2100 3B00 011B  ")) << tmux.capture().dump();
}

// Runs the demo from an interactive shell in the pane, so that what the terminal looks like
// after the program (prompt, cursor) and job control can be checked.
class TmuxShellTest : public TmuxTest {
 protected:
  void startDemoInShell(TmuxSession& tmux) {
    tmux.start("env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
    ASSERT_TRUE(tmux.waitForText("$ "));
    tmux.sendText(kDemo + "\n");
    ASSERT_TRUE(tmux.waitForText("Count: 0")) << tmux.capture().dump();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
  }
  // Waits for the shell to be back and checks the terminal is as the shell needs it.
  void expectShellBack(TmuxSession& tmux, int status) {
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
      return tmux.format("#{alternate_on}") == "0";
    })) << tmux.capture().dump();
    tmux.sendText("echo status=$?\n");
    ASSERT_TRUE(tmux.waitForText("status=" + std::to_string(status))) << tmux.capture().dump();
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
    // Echo and line editing work again: the typed command shows as typed.
    EXPECT_NE(tmux.capture().dump().find("$ echo status=$?"), std::string::npos);
    EXPECT_EQ(tmux.capture().dump().find("Terminal demo"), std::string::npos);
  }
};

TEST_F(TmuxShellTest, ExitRestoresTheTerminal) {
  TmuxSession tmux;
  startDemoInShell(tmux);
  tmux.sendKeys({"M-x"});
  expectShellBack(tmux, 0);
}

TEST_F(TmuxShellTest, ExceptionRestoresTheTerminal) {
  TmuxSession tmux;
  startDemoInShell(tmux);
  tmux.sendKeys({"C-e"});  // the demo throws out of its loop
  expectShellBack(tmux, 3);
}

TEST_F(TmuxShellTest, FatalSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TmuxSession tmux;
    startDemoInShell(tmux);
    const int pid = tmux.programPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, sig);
    expectShellBack(tmux, 128 + sig);
  }
}

TEST_F(TmuxShellTest, SuspendRestoresAndResumeRedraws) {
  TmuxSession tmux;
  startDemoInShell(tmux);
  const int pid = tmux.programPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(tmux.waitForText("Stopped")) << tmux.capture().dump();
  EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1");
  tmux.sendText("fg\n");
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& s) {
    return s.text(2).find("╔═══") == 2 && s.text(20).find("Count: 0") != std::string::npos;
  })) << tmux.capture().dump();
  EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
  tmux.sendKeys({"F2"});  // raw mode is back: the key arrives decoded
  ASSERT_TRUE(tmux.waitForText("3C00  Count: 1")) << tmux.capture().dump();
  tmux.sendKeys({"M-x"});
  expectShellBack(tmux, 0);
}

TEST_F(TmuxTest, SmallWindowShowsNoticeUntilLargeEnough) {
  TmuxSession tmux;
  startDemo(tmux);
  tmux.resize(60, 20);
  ASSERT_TRUE(tmux.waitForText("Terminal too small: 60 x 20, needs 80 x 25"))
      << tmux.capture().dump();
  // Keys typed while the notice is up are dropped, not kept for later.
  tmux.sendKeys({"F1"});
  ASSERT_FALSE(tmux.waitForText("3B00", std::chrono::milliseconds(300)));
  tmux.resize(100, 30);
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& s) {
    return s.text(2).find("╔═══") == 2 && s.text(20).find("Count: 0") != std::string::npos;
  })) << tmux.capture().dump();
  const TmuxScreen s = tmux.capture();
  EXPECT_EQ(s.text(0).find("too small"), std::string::npos);
  EXPECT_EQ(s.at(79, 24).ch, "◄");  // at the top left of the larger window
}

// Many terminals open at 80 x 24: the notice says how to get the 25th row, and a key typed
// blind (Alt-X would end the program) does nothing.
TEST_F(TmuxTest, At80x24KeysDoNothingUntilTheWindowGrows) {
  TmuxSession tmux(TmuxSession::Options{.cols = 80, .rows = 24});
  tmux.start(kDemo);
  ASSERT_TRUE(tmux.waitForText("Terminal too small: 80 x 24, needs 80 x 25"))
      << tmux.capture().dump();
  const std::string notice = tmux.capture().dump();
  EXPECT_NE(notice.find("Keys are ignored"), std::string::npos) << notice;
  EXPECT_NE(notice.find("25 rows"), std::string::npos) << notice;
  tmux.sendKeys({"M-x"});
  EXPECT_FALSE(tmux.waitForExit(std::chrono::milliseconds(500))) << "Alt-X acted unseen";
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& s) {
    return s.text(2).find("╔═══") == 2 && s.text(20).find("----  Count: 0") != std::string::npos;
  })) << tmux.capture().dump();
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitForText("3C00  Count: 1")) << tmux.capture().dump();
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForExit());
  EXPECT_EQ(tmux.exitStatus(), 0);
}

}  // namespace
}  // namespace kavri::testing
