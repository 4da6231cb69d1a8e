#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "tests/support/far_end.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "ui/menus.h"

namespace kavri::testing {

// A fresh program on the headless platform, with its data files in a temporary directory.
// Keys are scripted on p.keys; a run ends where the script does, and the display then holds the
// screen as it was when the program waited for the next key.
class AppFixture : public ::testing::Test {
 protected:
  static constexpr std::string_view kHelp =
      "#:File\r\nLoad and save files\r\nThe File menu.\r\n#.\r\n"
      "#:Load-Mnem\r\nLoad a source file\r\nLoading a source.\r\n#.\r\n"
      "#:Edit\r\nEditing the source\r\nThe editor page.\r\n#.\r\n"
      "#:Convers\r\nNumber conversion\r\nThe converter page.\r\n#.\r\n"
      "#:\xF0\r\nAbout the program\r\nThe about page.\r\n#.\r\n"
      "#:TimeOut\r\nNo answer\r\nThe board did not answer.\r\n#.\r\n";

  void SetUp() override {
    dir.write("mnemcom.z80", "0\r\n0\r\n0\r\n");
    dir.write("KAVRI.HLP", kHelp);
    std::filesystem::copy_file(std::filesystem::path(KAVRI_DATA_DIR) / "KAVRI.CFG",
                               dir.path() / "KAVRI.CFG");
  }

  // The instruction database the program is delivered with, in place of the empty one.
  void useShippedDatabase() {
    std::filesystem::copy_file(std::filesystem::path(KAVRI_DATA_DIR) / "mnemcom.z80",
                               dir.path() / "mnemcom.z80",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The help file the program is delivered with, in place of the small one.
  void useShippedHelp() {
    std::filesystem::copy_file(std::filesystem::path(KAVRI_DATA_DIR) / "KAVRI.HLP",
                               dir.path() / "KAVRI.HLP",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Replaces the program with text lines in source-file form.
  void program(const std::vector<std::string>& text) { loadProgram(app->lines(), text); }

  AppOptions options() const {
    AppOptions o;
    o.dataFiles = DataFiles({dir.path()});
    // Typed file names start from the temporary directory; "~/" is its "home".
    o.files = FileContext{dir.path(), dir.path() / "home"};
    return o;
  }

  void start() {
    app = std::make_unique<App>(p, options());
    ASSERT_TRUE(app->startUp());
  }

  // The options with a target that is there but never answers behind the run-control port: a
  // pseudo-terminal whose other side nobody reads, its DSR counted as present. It stays open
  // until the test ends.
  AppOptions optionsWithSilentTarget() {
    silentTarget.emplace();
    EXPECT_FALSE(silentTarget->path.empty());
    AppOptions o = options();
    o.comDevice[Settings().link().comPort] = silentTarget->path;
    o.ignoreDsr = true;
    return o;
  }

  // Starts the program with a device that cannot be opened behind port number `port` (0 is
  // COM1), so nothing answers there, and enables every command as Initialize would.
  void startWithNothingBehindPort(int port) {
    AppOptions o = options();
    o.comDevice[static_cast<std::size_t>(port)] = full("no-such-device");
    p.keys.press(key::kEsc);  // the box that says the device cannot be opened
    app = std::make_unique<App>(p, o);
    ASSERT_TRUE(app->startUp());
    app->menus().enableAllCommands();
  }

  // Runs `step` until the key script runs out.
  template <typename F>
  void untilScriptEnds(F&& step) {
    try {
      step();
    } catch (const ScriptEnded&) {
    }
  }
  // A command chosen as the menus choose it, then dispatched, until the key script runs out.
  void run(Command c) {
    app->menus().select(c);
    untilScriptEnds([&] { app->dispatcher().dispatch(); });
  }
  void runMainLoop() {
    untilScriptEnds([this] { app->mainLoop(); });
  }

  // The screen as it stands (when a script ran out: as the program showed it before waiting).
  std::string text(int col, int row, int n) const { return screenText(app->video(), col, row, n); }
  // Whether any row of the screen holds `s`.
  bool screenShows(std::string_view s) const {
    for (int row = 1; row <= 25; ++row)
      if (text(1, row, 80).find(s) != std::string::npos) return true;
    return false;
  }
  std::uint8_t attr(int col, int row) const { return app->video().at(col - 1, row - 1).attr; }

  // A menu item found by name: the menus build each pull-down from the command table in table
  // order, its frame on row 2 under the bar. The item's place among its title's items (0 for the
  // first), the screen row it is drawn on, the Downs that take a pull-down's highlight from its
  // first item to it, and the Alt key of its title.
  static int itemIndex(Command c) {
    const MenuTitle title = commandInfo(c).title;
    int index = 0;
    for (const CommandInfo& row : commandTable()) {
      if (row.command == c) break;
      if (row.title == title) ++index;
    }
    return index;
  }
  static int itemRow(Command c) { return 3 + itemIndex(c); }
  static std::vector<KeyCode> downsTo(Command c) {
    return std::vector<KeyCode>(static_cast<std::size_t>(itemIndex(c)), key::kDown);
  }
  static KeyCode titleKey(Command c) {
    const std::string hot = splitHotText(menuTitleText(commandInfo(c).title)).hot;
    const bool letter = hot.size() == 1 && std::isalpha(static_cast<unsigned char>(hot[0]));
    EXPECT_TRUE(letter) << "no Alt key opens the title of command " << static_cast<int>(c);
    return letter ? key::alt(hot[0]) : KeyCode{0};
  }

  // The path of `name` in the test's directory.
  std::string full(std::string_view name) const { return (dir.path() / name).string(); }

  TempDir dir;
  HeadlessPlatform p;
  // Opened by optionsWithSilentTarget(); declared before `app`, so the program closes its device
  // first.
  std::optional<FarEnd> silentTarget;
  std::unique_ptr<App> app;
};

}  // namespace kavri::testing
