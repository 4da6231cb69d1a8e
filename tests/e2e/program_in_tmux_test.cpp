#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "config/config_file.h"
#include "tests/support/temp_dir.h"
#include "tmux_session.h"

namespace kavri::testing {
namespace {

// Terminal colour numbers of the CGA colours the screen uses (ANSI order).
constexpr int kBlack = 0, kRed = 1, kGreen = 2, kBlue = 4, kCyan = 6, kLightGrey = 7;

class ProgramInTmux : public ::testing::Test {
 protected:
  // The program runs in an empty directory of its own and finds its data files beside its source
  // tree, as a program run from its build tree does.
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  void startProgram(TmuxSession& tmux) {
    tmux.start("env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
    ASSERT_TRUE(tmux.waitForText("$ "));
    tmux.sendText("cd '" + dir_.path().string() + "' && " + KAVRI_EXECUTABLE + "\n");
    ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& s) {
      return s.text(0).rfind(" ≡  File  Run", 0) == 0 &&
             s.text(24).find("F10 Menu") != std::string::npos;
    })) << tmux.capture().dump();
  }
  // Types a three-line program with a label, a comment and an error (300 does not fit a byte),
  // then fixes the error: each line is assembled as it is left, and the error mark goes away.
  void typeProgramAndFixItsError(TmuxSession& tmux) {
    tmux.sendKeys({"Right"});
    tmux.sendText("org 8000h");
    tmux.sendKeys({"Enter", "Left"});
    tmux.sendText("start");
    tmux.sendKeys({"Right"});
    tmux.sendText("ld a,5");
    tmux.sendKeys({"Right"});
    tmux.sendText("load the counter");
    tmux.sendKeys({"Enter", "Left", "Left", "Right"});
    tmux.sendText("ld b,300");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(5).find("║   4 :") == 0; }))
        << tmux.capture().dump();
    const TmuxScreen s = tmux.capture();
    EXPECT_EQ(s.text(2).find("║   1 8000:                   ORG 8000H "), 0u) << s.text(2);
    EXPECT_EQ(s.text(3).find("║   2 8000:3E05     START     LD A,5          load the co║"), 0u)
        << s.text(3);
    EXPECT_EQ(s.text(4).find("║   3 8002*062C               LD B,300 "), 0u) << s.text(4);

    // Back on the line: End puts the cursor behind the text; 300 becomes 30.
    tmux.sendKeys({"Up", "End", "BSpace", "BSpace"});
    tmux.sendText("0");
    tmux.sendKeys({"Down"});
    ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
      return sc.text(4).find("║   3 8002:061E               LD B,30 ") == 0;
    })) << tmux.capture().dump();
  }
  TempDir dir_;
};

TEST_F(ProgramInTmux, MenusHelpAndQuit) {
  TmuxSession tmux;
  startProgram(tmux);
  EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
  TmuxScreen s = tmux.capture();
  EXPECT_EQ(s.at(70, 10).ch, "░");
  EXPECT_EQ(s.at(70, 10).fg, kBlue);
  EXPECT_EQ(s.at(70, 10).bg, kLightGrey);
  EXPECT_EQ(s.at(0, 1).ch, "╔");
  EXPECT_EQ(s.at(10, 5).bg, kBlue) << "the editor's page";

  // Alt-F opens File with its pull-down: highlighted item black on green, its hot letter red.
  tmux.sendKeys({"M-f"});
  ASSERT_TRUE(tmux.waitForText("│ Load-Mnem   F3 │")) << tmux.capture().dump();
  s = tmux.capture();
  EXPECT_EQ(s.at(3, 1).ch, "┌") << s.dump();
  EXPECT_EQ(s.at(20, 1).ch, "┐") << "16 columns inside";
  EXPECT_NE(s.text(8).find("│ Quit     Alt-X │"), std::string::npos) << s.dump();
  EXPECT_EQ(s.at(5, 2).ch, "L");
  EXPECT_EQ(s.at(5, 2).fg, kRed);
  EXPECT_EQ(s.at(5, 2).bg, kGreen);
  EXPECT_EQ(s.at(7, 2).fg, kBlack);
  EXPECT_EQ(s.at(7, 2).bg, kGreen);
  EXPECT_EQ(s.at(6, 3).bg, kLightGrey) << "the other items on the menu background";
  EXPECT_EQ(s.at(4, 0).bg, kGreen) << "File highlighted on the bar";
  EXPECT_NE(s.text(24).find("Help │ Load a source file"), std::string::npos) << "hint line";

  // F1 on the item shows its help page; Esc comes back to the pull-down.
  tmux.sendKeys({"F1"});
  ASSERT_TRUE(tmux.waitForText(" Help ")) << tmux.capture().dump();
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("Load-Mnem") == 3; }))
      << tmux.capture().dump();
  EXPECT_NE(tmux.capture().text(24).find("Esc Exit"), std::string::npos);
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("│ Load-Mnem   F3 │")) << tmux.capture().dump();

  // Esc closes the pull-down, a second Esc leaves the bar.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("║   1 :") == 0; }))
      << tmux.capture().dump();
  EXPECT_EQ(tmux.capture().at(4, 0).bg, kGreen) << "the bar is still active";
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.at(4, 0).bg == kLightGrey; }))
      << tmux.capture().dump();

  // Alt-X ends the program: exit code 0 and the shell's terminal back as it was.
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
  tmux.sendText("echo status=$?\n");
  ASSERT_TRUE(tmux.waitForText("status=0")) << tmux.capture().dump();
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
}

// A new user types a few lines: each line shows its address and code once it is left, a line
// in error its "*" until it is put right. Then the keys a terminal may keep for itself.
TEST_F(ProgramInTmux, TypedLinesAssembleAsTheyAreLeft) {
  TmuxSession tmux;
  startProgram(tmux);
  typeProgramAndFixItsError(tmux);
  if (HasFatalFailure()) return;

  // Ctrl-F5 zooms, and so does its chord; Ctrl-PgDn and Ctrl-PgUp, directly and by chord.
  tmux.sendKeys({"C-F5"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.at(79, 1).ch == "╗"; }))
      << tmux.capture().dump();
  tmux.sendKeys({"C-\\", "c", "5"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.at(79, 1).ch == "░"; }))
      << tmux.capture().dump();
  for (int i = 0; i < 20; ++i) tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(15).find("║  24 :") == 0; }))
      << tmux.capture().dump();
  tmux.sendKeys({"C-PPage"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("║   1 8000") == 0; }))
      << tmux.capture().dump();
  tmux.sendKeys({"C-\\", "NPage"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("║  15 :") == 0; }))
      << tmux.capture().dump();
  tmux.sendKeys({"C-\\", "PPage"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("║   1 8000") == 0; }))
      << tmux.capture().dump();
  tmux.sendKeys({"C-NPage"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.text(2).find("║  15 :") == 0; }))
      << tmux.capture().dump();
}

// Lines typed and never saved survive a terminal that closes: killing the pane (the terminal
// hangs up) leaves them in NONAME.MSA.save beside the source, and the next start offers them.
TEST_F(ProgramInTmux, ClosingThePaneLeavesTheTypedLinesInARecoveryFileOfferedAtTheNextStart) {
  const std::filesystem::path recovery = dir_.path() / "NONAME.MSA.save";
  {
    TmuxSession tmux;
    startProgram(tmux);
    if (HasFatalFailure()) return;
    tmux.sendText("start");
    tmux.sendKeys({"Right"});
    tmux.sendText("ld a,5");
    tmux.sendKeys({"Enter"});
    tmux.sendText("out (10h),a");
    tmux.sendKeys({"Enter"});
    tmux.sendText("halt");  // still in its field when the terminal goes
    ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
      return sc.text(4).find("halt") != std::string::npos;
    })) << tmux.capture().dump();
    tmux.tmux({"kill-pane", "-t", "t"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dir_.read("NONAME.MSA.save").find("HALT") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(dir_.read("NONAME.MSA.save"),
            "START    LD A,5       \r\n         OUT (10H),A  \r\n         HALT         \r\n");

  TmuxSession tmux;
  tmux.start("env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.waitForText("$ "));
  tmux.sendText("cd '" + dir_.path().string() + "' && " + KAVRI_EXECUTABLE + "\n");
  ASSERT_TRUE(tmux.waitForText("NONAME.MSA.save holds unsaved changes")) << tmux.capture().dump();
  tmux.sendText("y");
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
    return sc.text(4).find("HALT") != std::string::npos;
  })) << tmux.capture().dump();
  const TmuxScreen s = tmux.capture();
  EXPECT_NE(s.text(2).find("START     LD A,5"), std::string::npos) << s.text(2);
  EXPECT_NE(s.text(3).find("OUT (10H),A"), std::string::npos) << s.text(3);
}

// The loop a new user goes through: type a program (a label, a comment, an error that is then
// fixed), compile, save it as T.MSA, quit; start again in the same directory, load it by a name
// typed in lower case, copy a block and write the listing.
TEST_F(ProgramInTmux, TypeSaveQuitLoadCopyAndList) {
  {
    TmuxSession tmux;
    startProgram(tmux);
    typeProgramAndFixItsError(tmux);
    if (HasFatalFailure()) return;

    tmux.sendKeys({"F9"});
    ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
      return sc.text(5).find("║   4 8004:") == 0;
    })) << tmux.capture().dump();
    tmux.sendKeys({"F2"});
    ASSERT_TRUE(tmux.waitForText("File name:NONAME.MSA")) << tmux.capture().dump();
    EXPECT_NE(tmux.capture().text(9).find("═ Save ═"), std::string::npos);
    tmux.sendText("t");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("═T.MSA═")) << tmux.capture().dump();
    EXPECT_EQ(dir_.read("T.MSA"),
              "         ORG 8000H    \r\n"
              "START    LD A,5       ;load the counter\r\n"
              "         LD B,30      \r\n" +
                  std::string(22, ' ') + "\r\n");
    tmux.sendKeys({"M-x"});  // saved: no question
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
      return tmux.format("#{alternate_on}") == "0";
    })) << tmux.capture().dump();
  }

  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"F3"});
  ASSERT_TRUE(tmux.waitForText("═ Load ═")) << tmux.capture().dump();
  tmux.sendText("t.msa");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("═" + (dir_.path() / "T.MSA").string() + "═"))
      << tmux.capture().dump();
  TmuxScreen s = tmux.capture();
  EXPECT_NE(s.text(2).find("ORG 8000H"), std::string::npos) << s.dump();
  EXPECT_NE(s.text(3).find("START     LD A,5          load the co"), std::string::npos);
  EXPECT_NE(s.text(4).find("LD B,30"), std::string::npos);

  // Line 3 as the block, copied in front of line 4; then the listing beside the source.
  tmux.sendKeys({"Down", "Down", "C-k", "b", "C-k", "k", "Down", "C-k", "c"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
    return sc.text(5).find("LD B,30") != std::string::npos;
  })) << tmux.capture().dump();
  tmux.sendKeys({"M-f", "v"});
  // The offered name is the source's directory and T.LST (a long path scrolls in the line).
  ASSERT_TRUE(tmux.waitForText("═ Save ═")) << tmux.capture().dump();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return std::filesystem::exists(dir_.path() / "T.LST");
  })) << tmux.capture().dump();
  EXPECT_EQ(dir_.read("T.LST"),
            "   1 8000:                  ORG 8000H    \r\n"
            "   2 8000:3E05     START    LD A,5       ;load the counter\r\n"
            "   3 8002:061E              LD B,30      \r\n"
            "   4 8004:061E              LD B,30      \r\n"
            "   5 8006:                               \r\n");
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForText("Save editor file? (Y/N)")) << "the copy is a change";
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

// A file from another editor (LF line ends, tabs, no end on its last line) through the chooser.
TEST_F(ProgramInTmux, AFileFromAnotherEditorThroughTheChooser) {
  dir_.write("T.MSA", "START    LD A,5       ;loop\r\n");
  dir_.write("other.msa", "\tORG\t100H\nMSG\tDEFM\t'Hi'\n\tRET");
  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"F3"});
  ASSERT_TRUE(tmux.waitForText("═ Load ═")) << tmux.capture().dump();
  tmux.sendText("*.msa");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("other.msa    T.MSA")) << tmux.capture().dump();
  EXPECT_NE(tmux.capture().text(4).find((dir_.path() / "*.MSA").string()), std::string::npos);
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("═" + (dir_.path() / "other.msa").string() + "═"))
      << tmux.capture().dump();
  TmuxScreen s = tmux.capture();
  EXPECT_NE(s.text(3).find("MSG"), std::string::npos) << s.dump();
  EXPECT_NE(s.text(3).find("DEFM"), std::string::npos) << s.dump();
  EXPECT_NE(s.text(4).find("RET"), std::string::npos) << s.dump();
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

// A new user's first start in an empty directory: no "Dos Error". The run options and the
// configuration are changed in their forms, saved as MY.CFG and loaded back by the next start;
// switching Color off shows the monochrome scheme at once.
TEST_F(ProgramInTmux, OptionsSavedAndLoadedBack) {
  auto anywhere = [](const std::string& text) {
    return [text](const TmuxScreen& sc) {
      for (int r = 0; r < 25; ++r)
        if (sc.text(r).find(text) != std::string::npos) return true;
      return false;
    };
  };
  {
    TmuxSession tmux;
    startProgram(tmux);
    EXPECT_FALSE(anywhere("Dos Error")(tmux.capture())) << tmux.capture().dump();

    tmux.sendKeys({"M-o"});
    tmux.sendText("r");
    ASSERT_TRUE(tmux.waitForText("  200 Speed")) << tmux.capture().dump();
    EXPECT_NE(tmux.capture().text(3).find("Option-Run"), std::string::npos);
    tmux.sendKeys({"Enter"});
    tmux.sendText("50");
    tmux.sendKeys({"Enter", "Down", "Down", "Enter"});
    ASSERT_TRUE(tmux.waitForText("[X] Refr.Memory")) << tmux.capture().dump();
    EXPECT_NE(tmux.capture().text(4).find("   50 Speed"), std::string::npos);
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !anywhere("Speed")(sc); }))
        << tmux.capture().dump();

    tmux.sendKeys({"M-o"});
    tmux.sendText("c");
    ASSERT_TRUE(tmux.waitForText("    1 Com-Port")) << tmux.capture().dump();
    tmux.sendKeys({"Enter"});
    tmux.sendText("7");
    tmux.sendKeys({"Enter"});
    // Refused: the input line shows the old value again.
    ASSERT_TRUE(tmux.waitForText("    1 Com-Port")) << tmux.capture().dump();
    tmux.sendText("2");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("    2 Com-Port")) << tmux.capture().dump();
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !anywhere("Com-Port")(sc); }))
        << tmux.capture().dump();

    tmux.sendKeys({"M-o"});
    tmux.sendText("s");
    ASSERT_TRUE(tmux.waitForText("File name:KAVRI.CFG")) << tmux.capture().dump();
    tmux.sendText("my");
    tmux.sendKeys({"Enter"});
    const std::filesystem::path saved = dir_.path() / "MY.CFG";
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
      std::error_code ec;
      return std::filesystem::file_size(saved, ec) == config::kFileBytes;
    })) << tmux.capture().dump();
    tmux.sendKeys({"M-x"});
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
      return tmux.format("#{alternate_on}") == "0";
    })) << tmux.capture().dump();
  }

  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"M-o"});
  tmux.sendText("l");
  ASSERT_TRUE(tmux.waitForText("═ Load ═")) << tmux.capture().dump();
  tmux.sendText("my");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !anywhere("═ Load ═")(sc); }))
      << tmux.capture().dump();
  tmux.sendKeys({"M-o"});
  tmux.sendText("r");
  ASSERT_TRUE(tmux.waitForText("   50 Speed")) << tmux.capture().dump();
  EXPECT_TRUE(anywhere("[X] Refr.Memory")(tmux.capture())) << tmux.capture().dump();
  tmux.sendKeys({"Escape"});
  tmux.sendKeys({"M-o"});
  tmux.sendText("c");
  ASSERT_TRUE(tmux.waitForText("    2 Com-Port")) << tmux.capture().dump();
  EXPECT_EQ(tmux.capture().at(70, 10).fg, kBlue);
  for (int i = 1; i < 11; ++i) tmux.sendKeys({"Down"});
  tmux.sendKeys({"Enter", "Escape"});
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) { return sc.at(70, 10).fg == kBlack; }))
      << tmux.capture().dump();
  EXPECT_EQ(tmux.capture().at(70, 10).bg, kLightGrey);
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

// A program another assembler wrote as raw bytes from address 0000, decompiled from disk after
// Initialize: the form takes the Length, F9 writes the lines, the editor shows them.
TEST_F(ProgramInTmux, DecompileDiskOfABinaryFileShowsItsInstructions) {
  const unsigned char bytes[] = {0x21, 0x00, 0x80, 0x06, 0x0A, 0x36, 0x00, 0x23, 0x10, 0xFB,
                                 0xCD, 0x10, 0x00, 0xC3, 0x00, 0x00, 0x3E, 0xFF, 0xC9};
  dir_.write("PROG.BIN", std::string(std::begin(bytes), std::end(bytes)));
  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"M-o", "i"});  // Initialize: the commands that need the target are enabled
  tmux.sendKeys({"M-c", "Down", "Down", "Enter"});
  ASSERT_TRUE(tmux.waitForText("═ Load ═")) << tmux.capture().dump();
  tmux.sendText("prog");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("═Decompile═")) << tmux.capture().dump();
  EXPECT_NE(tmux.capture().text(24).find("F9 Execute"), std::string::npos);
  tmux.sendKeys({"Down", "Enter"});
  tmux.sendText("13");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("0013 Length")) << tmux.capture().dump();
  tmux.sendKeys({"F9"});
  ASSERT_TRUE(tmux.waitForText("JP L2")) << tmux.capture().dump();
  const TmuxScreen s = tmux.capture();
  EXPECT_EQ(s.text(2).find("║   1 0000:210080   L2        LD HL,8000H "), 0u) << s.dump();
  EXPECT_EQ(s.text(6).find("║   5 0008:10FB               DJNZ 0005H "), 0u) << s.dump();
  EXPECT_EQ(s.text(7).find("║   6 000A:CD1000             CALL L1 "), 0u) << s.dump();
  EXPECT_EQ(s.text(9).find("║   8 0010:3EFF     L1        LD A,0FFH "), 0u) << s.dump();
  EXPECT_EQ(s.text(10).find("║   9 0012:C9                 RET "), 0u) << s.dump();
  EXPECT_EQ(s.text(1).find("Decompile"), std::string::npos) << "the form is gone";

  // The decompiled program is unsaved: Quit asks first.
  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForText("Save editor file? (Y/N)")) << tmux.capture().dump();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

// A first debugging session on the built-in board, as the README walks through it: a loop that
// counts in memory, stepped, stopped at a breakpoint, its counter changed in the memory window,
// run in real time, and written to and read from an object file.
TEST_F(ProgramInTmux, AFirstDebuggingSession) {
  const auto rowOf = [](const TmuxScreen& sc, const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (sc.text(r).find(text) != std::string::npos) return r;
    return -1;
  };
  const auto shows = [&](const std::string& text) {
    return [&rowOf, text](const TmuxScreen& sc) { return rowOf(sc, text) >= 0; };
  };
  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"Right"});
  tmux.sendText("org 8000h");
  tmux.sendKeys({"Enter"});
  tmux.sendText("ld hl,9000h");
  tmux.sendKeys({"Enter", "Left"});
  tmux.sendText("loop");
  tmux.sendKeys({"Right"});
  tmux.sendText("inc (hl)");
  tmux.sendKeys({"Enter"});
  tmux.sendText("ld a,(hl)");
  tmux.sendKeys({"Enter"});
  tmux.sendText("jr loop");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows("   6 :"))) << tmux.capture().dump();

  // The label is known once Compile has run; then Initialize: the target reset, then the four
  // debugger windows.
  tmux.sendKeys({"F9"});
  ASSERT_TRUE(tmux.waitFor(shows("8005:18FC               JR LOOP"))) << tmux.capture().dump();
  tmux.sendKeys({"M-o", "i"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) {
    return shows("Registers")(sc) && shows("Memory")(sc) && shows("I/O Ports")(sc) &&
           shows("Stack")(sc);
  })) << tmux.capture().dump();

  // F7 three times from LD HL: the PC line follows the PC, the registers change.
  tmux.sendKeys({"Up", "Up", "Up", "Up"});
  for (const char* pc : {"PC=8003", "PC=8004", "PC=8005"}) {
    tmux.sendKeys({"F7"});
    ASSERT_TRUE(tmux.waitFor(shows(pc))) << pc << "\n" << tmux.capture().dump();
  }
  TmuxScreen s = tmux.capture();
  EXPECT_TRUE(shows("HL=9000")(s)) << s.dump();
  EXPECT_TRUE(shows("AF=01")(s)) << "the counter was read back into A\n" << s.dump();
  EXPECT_EQ(s.at(30, rowOf(s, "JR LOOP")).bg, kCyan) << "the PC line";
  EXPECT_NE(s.at(30, rowOf(s, "INC (HL)")).bg, kCyan);

  // Ctrl-F8 on LD A,(HL), then Ctrl-F7 runs round the loop and stops there.
  tmux.sendKeys({"Up", "C-F8"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) {
    return sc.at(30, rowOf(sc, "LD A,(HL)")).bg == kRed;
  })) << tmux.capture().dump();
  tmux.sendKeys({"C-F7"});
  ASSERT_TRUE(tmux.waitFor(shows("PC=8004"))) << tmux.capture().dump();

  // The memory window at 9000h shows the counter the program wrote (two rounds: 02); Ed Memory
  // changes it to 40, and the next F7 loads 40 into A.
  tmux.sendKeys({"F4", "Enter"});
  tmux.sendText("9000");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows("9000:02 00 00"))) << tmux.capture().dump();
  tmux.sendKeys({"Right", "Enter"});
  tmux.sendText("40");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows("9000:40 00 00"))) << tmux.capture().dump();
  // Esc leaves Ed Memory: the window's frame is single again.
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor(shows("┌─────────────── Memory"))) << tmux.capture().dump();
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitFor(shows("AF=40"))) << tmux.capture().dump();

  // Real time: the program runs on its own; Enter captures its registers, Esc ends it.
  const auto registerText = [](const TmuxScreen& sc) { return sc.text(2) + sc.text(7); };
  const std::string before = registerText(tmux.capture());
  tmux.sendKeys({"C-F9"});
  ASSERT_TRUE(tmux.waitFor(shows("Real-Time"))) << tmux.capture().dump();
  EXPECT_NE(tmux.capture().text(24).find("Capture"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return registerText(sc) != before; }))
      << "A and R moved while the program ran\n"
      << tmux.capture().dump();
  tmux.sendKeys({"Escape"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !shows("Real-Time")(sc); }))
      << tmux.capture().dump();

  // Save-Intel writes the object file; Load-Intel reads it back into the target and puts the
  // jump to its start into the last line.
  tmux.sendKeys({"M-f", "n"});
  ASSERT_TRUE(tmux.waitFor(shows("File name:NONAME.A01"))) << tmux.capture().dump();
  tmux.sendText("count");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return dir_.read("COUNT.A01") == ":07800000210090347E18FC02\r\n:00000001FF\r\n";
  })) << tmux.capture().dump();
  tmux.sendKeys({"M-f", "i"});
  ASSERT_TRUE(tmux.waitFor(shows("File name:COUNT.A01"))) << tmux.capture().dump();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows("JP 8000H"))) << tmux.capture().dump();

  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForText("Save editor file? (Y/N)")) << tmux.capture().dump();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

// The moves of the README's second session, on `kavri board` behind pseudo-terminals as a board
// on a serial line is reached: a routine stepped into and out of, its CALL stepped over, the
// loop run to the cursor. The steps are counted from the instruction timing; the runs at full
// speed are not known to the host, and the count says so.
TEST_F(ProgramInTmux, TheDebuggingMovesOnABoardBehindPseudoTerminals) {
  const auto rowOf = [](const TmuxScreen& sc, const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (sc.text(r).find(text) != std::string::npos) return r;
    return -1;
  };
  const auto shows = [&](const std::string& text) {
    return [&rowOf, text](const TmuxScreen& sc) { return rowOf(sc, text) >= 0; };
  };
  const auto pcLineIs = [&](const std::string& line) {
    return [&rowOf, line](const TmuxScreen& sc) {
      const int r = rowOf(sc, line);
      return r >= 0 && sc.at(30, r).bg == kCyan;
    };
  };
  TmuxSession tmux;
  tmux.start("env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.waitForText("$ "));
  const std::string exe = KAVRI_EXECUTABLE;
  tmux.sendText("cd '" + dir_.path().string() + "' && " + exe + " board > board.txt &\n");
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return dir_.read("board.txt").find("memory-access: ") != std::string::npos;
  })) << tmux.capture().dump();
  const std::string paths = dir_.read("board.txt");
  const auto pathAfter = [&](const std::string& name) {
    const std::size_t at = paths.find(name) + name.size();
    return paths.substr(at, paths.find('\n', at) - at);
  };
  tmux.sendText("clear; " + exe + " --com1 " + pathAfter("memory-access: ") + " --com2 " +
                pathAfter("run-control: ") + " --ignore-dsr\n");
  ASSERT_TRUE(tmux.waitFor([](const TmuxScreen& sc) {
    return sc.text(0).rfind(" ≡  File  Run", 0) == 0 &&
           sc.text(24).find("F10 Menu") != std::string::npos;
  })) << tmux.capture().dump();

  tmux.sendKeys({"Right"});
  tmux.sendText("org 8000h");
  for (const char* line : {"ld hl,9000h", "ld b,3", "loop|call add2", "djnz loop", "stop|jr stop",
                           "add2|ld a,(hl)", "add a,2", "ld (hl),a", "ret"}) {
    tmux.sendKeys({"Enter"});
    const std::string text = line;
    const std::size_t bar = text.find('|');
    if (bar != std::string::npos) {
      tmux.sendKeys({"Left"});
      tmux.sendText(text.substr(0, bar));
      tmux.sendKeys({"Right"});
    }
    tmux.sendText(text.substr(bar == std::string::npos ? 0 : bar + 1));
  }
  tmux.sendKeys({"Down"});
  ASSERT_TRUE(tmux.waitFor(shows("  11 "))) << tmux.capture().dump();
  tmux.sendKeys({"F9"});
  ASSERT_TRUE(tmux.waitFor(shows("8005:CD0C80   LOOP      CALL ADD2"))) << tmux.capture().dump();
  tmux.sendKeys({"M-o", "i"});
  ASSERT_TRUE(tmux.waitFor(shows("Registers"))) << tmux.capture().dump();

  // Two Steps from LD HL: the empty row of the register window counts them.
  for (int i = 0; i < 9; ++i) tmux.sendKeys({"Up"});
  tmux.sendKeys({"F7", "F7"});
  ASSERT_TRUE(tmux.waitFor(shows("T=7 17 "))) << tmux.capture().dump();
  // Into ADD2, and out of it to the line after the CALL.
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitFor(pcLineIs("ADD2      LD A,(HL)"))) << tmux.capture().dump();
  ASSERT_TRUE(tmux.waitFor(shows("SP=9FEE"))) << tmux.capture().dump();
  tmux.sendKeys({"M-F8"});
  ASSERT_TRUE(tmux.waitFor(pcLineIs("DJNZ LOOP"))) << tmux.capture().dump();
  EXPECT_TRUE(shows("SP=9FF0")(tmux.capture()));
  EXPECT_TRUE(shows("T=31 65 ")(tmux.capture())) << tmux.capture().dump();
  // DJNZ back to the CALL; Step Over runs the routine at full speed, which the host cannot
  // count on a board like this one.
  tmux.sendKeys({"F7"});
  ASSERT_TRUE(tmux.waitFor(shows("T=13 78 "))) << tmux.capture().dump();
  tmux.sendKeys({"M-F7"});
  ASSERT_TRUE(tmux.waitFor(shows("T=? 78+ "))) << tmux.capture().dump();
  EXPECT_TRUE(pcLineIs("DJNZ LOOP")(tmux.capture())) << tmux.capture().dump();
  EXPECT_TRUE(shows("AF=04")(tmux.capture())) << "the routine ran twice";
  // Run to Cursor on STOP: the rest of the loop runs.
  tmux.sendKeys({"Down", "C-F4"});
  ASSERT_TRUE(tmux.waitFor(pcLineIs("STOP      JR STOP"))) << tmux.capture().dump();
  EXPECT_TRUE(shows("AF=06")(tmux.capture())) << tmux.capture().dump();
  tmux.sendKeys({"C-F3"});
  ASSERT_TRUE(tmux.waitFor(shows("T=? 0 "))) << tmux.capture().dump();

  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForText("Save editor file? (Y/N)")) << tmux.capture().dump();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
  tmux.sendText("kill %1\n");
}

// Stops on data, as a new user tries them: a watchpoint on the counter the loop writes stops Go
// Fast right after the INC (HL) with its note; then, the watchpoint removed, a breakpoint whose
// condition reads the counter lets the loop go round until the counter is 5.
TEST_F(ProgramInTmux, AWatchpointAndAConditionalBreakpointStopTheLoop) {
  const auto shows = [](const std::string& text) {
    return [text](const TmuxScreen& sc) {
      for (int r = 0; r < 25; ++r)
        if (sc.text(r).find(text) != std::string::npos) return true;
      return false;
    };
  };
  TmuxSession tmux;
  startProgram(tmux);
  tmux.sendKeys({"Right"});
  tmux.sendText("org 8000h");
  tmux.sendKeys({"Enter"});
  tmux.sendText("ld hl,9000h");
  tmux.sendKeys({"Enter", "Left"});
  tmux.sendText("loop");
  tmux.sendKeys({"Right"});
  tmux.sendText("inc (hl)");
  tmux.sendKeys({"Enter"});
  tmux.sendText("ld a,(hl)");
  tmux.sendKeys({"Enter"});
  tmux.sendText("jr loop");
  tmux.sendKeys({"Enter", "F9"});
  ASSERT_TRUE(tmux.waitFor(shows("8005:18FC               JR LOOP"))) << tmux.capture().dump();
  tmux.sendKeys({"M-o", "i"});
  ASSERT_TRUE(tmux.waitFor(shows("Registers"))) << tmux.capture().dump();

  // Watch, Watchpoints: 9000 W.
  tmux.sendKeys({"M-w", "w"});
  ASSERT_TRUE(tmux.waitFor(shows(" Watchpoints "))) << tmux.capture().dump();
  tmux.sendKeys({"Enter"});
  tmux.sendText("9000 w");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows(" 1: 9000 W"))) << tmux.capture().dump();
  // Esc alone: a key right after it would read as Alt and that key.
  const auto escape = [&](const std::string& window) {
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !shows(window)(sc); }))
        << tmux.capture().dump();
  };
  escape(" Watchpoints ");
  tmux.sendKeys({"Up", "Up", "Up", "Up", "C-F7"});
  ASSERT_TRUE(
      tmux.waitFor(shows("Watchpoint 1: 9000 written 00->01 by the instruction at PC 8003")))
      << tmux.capture().dump();
  EXPECT_TRUE(shows("PC=8004")(tmux.capture())) << "the instruction after the INC (HL)";
  escape("Watchpoint 1:");

  // The watchpoint goes (Del); a breakpoint on LD A,(HL) with the condition (9000H)=5.
  tmux.sendKeys({"M-w", "w"});
  ASSERT_TRUE(tmux.waitFor(shows(" 1: 9000 W"))) << tmux.capture().dump();
  tmux.sendKeys({"DC"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen& sc) { return !shows(" 1: 9000 W")(sc); }))
      << tmux.capture().dump();
  escape(" Watchpoints ");
  tmux.sendKeys({"C-F8", "M-r", "e"});
  ASSERT_TRUE(tmux.waitFor(shows(" 1:8004"))) << tmux.capture().dump();
  tmux.sendKeys({"F2"});
  ASSERT_TRUE(tmux.waitFor(shows(" Condition of 8004 "))) << tmux.capture().dump();
  tmux.sendText("(9000h)=5");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(shows(" 1:8004 (9000h)=5"))) << tmux.capture().dump();
  escape("Break-Points");
  tmux.sendKeys({"C-F7"});
  ASSERT_TRUE(tmux.waitFor(shows("AF=04"))) << "A holds the round before\n"
                                            << tmux.capture().dump();
  const TmuxScreen s = tmux.capture();
  EXPECT_TRUE(shows("PC=8004")(s)) << s.dump();
  EXPECT_FALSE(shows("Watchpoint")(s)) << s.dump();

  tmux.sendKeys({"M-x"});
  ASSERT_TRUE(tmux.waitForText("Save editor file? (Y/N)")) << tmux.capture().dump();
  tmux.sendKeys({"n"});
  ASSERT_TRUE(tmux.waitFor([&](const TmuxScreen&) {
    return tmux.format("#{alternate_on}") == "0";
  })) << tmux.capture().dump();
}

}  // namespace
}  // namespace kavri::testing
