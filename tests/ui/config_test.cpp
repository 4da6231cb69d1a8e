#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/settings.h"
#include "tests/support/app_fixture.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Offset of a record's byte in the file: form 0 is Option-Run, form 1 Configuration.
std::size_t at(int form, int field, std::size_t offset) {
  return (form == 0 ? 0 : Settings::kRunOptionBytes) +
         static_cast<std::size_t>(field - 1) * FormField::kRecordSize + offset;
}

// The delivered data/KAVRI.CFG is what Save Cfg. writes for the built-in defaults.
// KAVRI_UPDATE_DATA=1 writes it anew.
TEST(ShippedConfigTest, IsWhatSaveCfgWritesForTheDefaults) {
  const fs::path shipped = fs::path(KAVRI_DATA_DIR) / Settings::kFileName;
  testing::TempDir dir;
  ASSERT_TRUE(Settings().saveFile(dir.path() / "K.CFG"));
  const std::string written = readBytes(dir.path() / "K.CFG");
  ASSERT_EQ(written.size(), Settings::kFileBytes);
  if (std::getenv("KAVRI_UPDATE_DATA"))
    fs::copy_file(dir.path() / "K.CFG", shipped, fs::copy_options::overwrite_existing);
  EXPECT_EQ(readBytes(shipped), written) << "data/KAVRI.CFG is out of date: run the tests with "
                                            "KAVRI_UPDATE_DATA=1";
  // The layout, spot-checked: Speed 200 at its record, Com-Port's limits, Color set.
  EXPECT_EQ(written.substr(at(0, 1, 0), 8), std::string("\x03\x01\x05Speed", 8));
  EXPECT_EQ(written.substr(at(0, 1, 259), 7), std::string("\x01\xC8\x00\xFF\x7F\x01\x00", 7));
  EXPECT_EQ(written.substr(at(1, 1, 260), 6), std::string("\x01\x00\x03\x00\x00\x00", 6));
  EXPECT_EQ(written.substr(at(1, 11, 258), 5), std::string("\x00\x00\x01X ", 5));
}

// A file written before the board's devices had settings holds the first 15 records: it loads
// as it always did and leaves the device records as they are. Timer T is taken only as a whole
// number of T-states in range, from a file and from the form.
TEST(ConfigFileTest, AFileFromBeforeTheDeviceSettingsLoadsUnchanged) {
  Settings old;
  old.runOptions().field(Settings::kSpeed).number = 77;
  old.configuration().field(Settings::kColour).set = false;
  const std::string whole = old.fileBytes();
  const std::string before = whole.substr(0, config::kFirstFileBytes);
  Settings s;
  s.configuration().field(Settings::kConsoleData).hex = 0x40;
  ASSERT_TRUE(s.loadBytes(asBytes(before)));
  EXPECT_EQ(s.speed(), 77);
  EXPECT_FALSE(s.colour());
  EXPECT_EQ(s.consolePorts().data, 0x40) << "not in the file: kept";
  EXPECT_EQ(s.consolePorts().status, 0x07);
  EXPECT_EQ(s.timer().period, 0u) << "the timer is off by default";
  EXPECT_EQ(s.timer().dataBus, 0xFF);

  struct Case {
    double period;
    bool taken;
    std::uint32_t settled;  // what the form then shows
  };
  for (const Case c : {Case{80000, true, 80000}, Case{2.5, false, 3}, Case{-1, false, 0},
                       Case{1e9, false, 99999999}}) {
    SCOPED_TRACE(c.period);
    Settings t;
    t.configuration().field(Settings::kTimerPeriod).real = realBytes(c.period);
    Settings loaded;
    EXPECT_EQ(loaded.loadBytes(asBytes(t.fileBytes())), c.taken);
    EXPECT_EQ(t.settleTimerPeriod(), !c.taken);
    EXPECT_EQ(t.timer().period, c.settled);
    EXPECT_EQ(realValue(t.configuration().field(Settings::kTimerPeriod).real), c.settled);
  }
}

// Save then load restores every record byte for byte.
TEST(ConfigFileTest, RoundTripByteForByte) {
  Settings s;
  s.runOptions().field(Settings::kSpeed).number = 55;
  s.runOptions().field(Settings::kAutoReset).set = true;
  s.configuration().field(Settings::kComPort).number = 3;
  s.configuration().field(Settings::kStackPointer).hex = 0x7FFE;
  s.configuration().field(Settings::kColour).set = false;
  s.configuration().field(Settings::kPBufReg).label = "Buffer";
  testing::TempDir dir;
  ASSERT_TRUE(s.saveFile(dir.path() / "A.CFG"));
  const std::string file = readBytes(dir.path() / "A.CFG");
  EXPECT_EQ(file.size(), Settings::kFileBytes);
  Settings back;
  ASSERT_TRUE(back.loadFile(dir.path() / "A.CFG"));
  EXPECT_EQ(back.fileBytes(), file);
  EXPECT_EQ(back.speed(), 55);
  EXPECT_EQ(back.link().comPort, 3);
  EXPECT_EQ(back.stackPointer(), 0x7FFE);
  EXPECT_FALSE(back.colour());
}

// A file of the run options only changes them and leaves the configuration alone; a file cut
// inside a record changes only the bytes it holds.
TEST(ConfigFileTest, AShorterFileChangesOnlyTheBytesItHolds) {
  Settings source;
  source.runOptions().field(Settings::kSpeed).number = 9;
  source.runOptions().field(Settings::kRefreshPort).set = true;
  source.configuration().field(Settings::kTimeOut).number = 7;
  const std::string bytes = source.fileBytes();

  Settings s;
  s.configuration().field(Settings::kComPort).number = 2;
  const std::string configurationBefore = s.fileBytes().substr(Settings::kRunOptionBytes);
  ASSERT_TRUE(s.loadBytes(asBytes(bytes.substr(0, 2580))));
  EXPECT_EQ(s.speed(), 9);
  EXPECT_TRUE(s.refreshPort());
  EXPECT_EQ(s.fileBytes().substr(Settings::kRunOptionBytes), configurationBefore);

  // Cut after the low byte of Speed's value: the high byte stays the current one's.
  Settings cut;
  cut.runOptions().field(Settings::kSpeed).number = 0x0102;
  std::string other = Settings().fileBytes();
  other[at(0, 1, 260)] = 0x05;
  ASSERT_TRUE(cut.loadBytes(asBytes(other.substr(0, at(0, 1, 261)))));
  EXPECT_EQ(cut.speed(), 0x0105);
}

// A file written before History was added loads as before and leaves History alone; a file
// with it sets it, and History shows in the Option-Run form.
TEST(ConfigFileTest, AFileOfTheFirstLayoutKeepsHistory) {
  Settings source;
  source.runOptions().field(Settings::kSpeed).number = 33;
  source.runOptions().field(Settings::kHistoryField).number = 500;
  const std::string bytes = source.fileBytes();
  ASSERT_EQ(bytes.size(), config::kAddedOffset + FormField::kRecordSize);

  Settings old;
  old.runOptions().field(Settings::kHistoryField).number = 77;
  ASSERT_TRUE(old.loadBytes(asBytes(bytes.substr(0, config::kFirstFileBytes))));
  EXPECT_EQ(old.speed(), 33);
  EXPECT_EQ(old.historyLength(), 77U);

  Settings full;
  ASSERT_TRUE(full.loadBytes(asBytes(bytes)));
  EXPECT_EQ(full.historyLength(), 500U);
  EXPECT_EQ(Settings().historyLength(), 10000U);
  EXPECT_EQ(Settings().runOptions().field(Settings::kHistoryField).label, "History");
  // Shown on the second row, it is the second field Down reaches.
  EXPECT_EQ(Settings().runOptions().fieldAtPlace(2), Settings::kHistoryField);

  // Its limits are kept like every decimal field's.
  std::string tooMany = bytes;
  tooMany[config::kAddedOffset + 260] = static_cast<char>(0xFF);
  tooMany[config::kAddedOffset + 261] = static_cast<char>(0xFF);  // -1
  EXPECT_FALSE(full.loadBytes(asBytes(tooMany)));
}

// Records the program would follow into memory, or of another kind than its own, are never
// taken: the whole file is refused and nothing changes.
TEST(ConfigFileTest, ForeignKindsAreRefused) {
  struct Case {
    const char* what;
    int form, field;
    std::uint8_t kind;
  };
  const Case cases[] = {{"hex reference in place of PBufReg", 1, 4, 3},
                        {"choice in place of a check box", 0, 2, 5},
                        {"check box in place of Speed", 0, 1, 0},
                        {"real in place of SP", 1, 5, 4},
                        {"no kind at all", 1, 11, 9}};
  for (const Case& c : cases) {
    std::string file = Settings().fileBytes();
    file[at(0, 1, 260)] = 77;  // Speed 77: must not be taken either
    file[at(c.form, c.field, 259)] = static_cast<char>(c.kind);
    // A reference's bytes pointing somewhere.
    for (std::size_t i = 261; i < 266; ++i) file[at(c.form, c.field, i)] = '\xFF';
    Settings s;
    EXPECT_FALSE(s.loadBytes(asBytes(file))) << c.what;
    EXPECT_EQ(s.fileBytes(), Settings().fileBytes()) << c.what;
  }
}

// Positions, limits, digit counts and values the forms could not use are refused; positions
// inside the interior and other labels are taken.
TEST(ConfigFileTest, OutOfRangeValuesAreRefused) {
  struct Case {
    const char* what;
    int form, field;
    std::size_t offset;
    std::uint8_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"column 0", 1, 1, 0, 0, false},
      {"column past the interior", 1, 1, 0, 25, false},
      {"last column of the interior", 1, 1, 0, 24, true},
      {"row past the Option-Run interior", 0, 5, 1, 7, false},
      {"last row of the Option-Run interior", 0, 5, 1, 6, true},
      {"Com-Port maximum 7", 1, 1, 262, 7, false},
      {"Com-Port value 7", 1, 1, 260, 7, false},
      {"Com-Port value 2", 1, 1, 260, 2, true},
      {"Com-Port minimum above its maximum", 1, 1, 264, 3, false},  // min 3 > value 1
      {"Speed minimum 0 below the built-in 1", 0, 1, 264, 0, false},
      {"Speed maximum negative", 0, 1, 263, 0x80, false},
      {"PBufReg with 5 digits", 1, 4, 262, 5, false},
      {"Lo Port with 4 digits", 1, 6, 262, 4, false},
      {"Lo Port value above two digits", 1, 6, 261, 1, false},
      {"label side 2", 0, 2, 258, 2, false},
      {"check box value 2", 0, 2, 260, 2, false},
      {"a check box mark", 0, 2, 261, '*', true},
  };
  for (const Case& c : cases) {
    std::string file = Settings().fileBytes();
    file[at(c.form, c.field, c.offset)] = static_cast<char>(c.value);
    Settings s;
    EXPECT_EQ(s.loadBytes(asBytes(file)), c.accepted) << c.what;
    EXPECT_EQ(s.fileBytes() == file, c.accepted) << c.what;
  }
  // Min above max with the value between: 3..2.
  std::string file = Settings().fileBytes();
  file[at(1, 1, 260)] = 2;
  file[at(1, 1, 262)] = 2;
  file[at(1, 1, 264)] = 3;
  EXPECT_FALSE(Settings().loadBytes(asBytes(file)));
  // The longest label, drawn clipped at the window's edge.
  file = Settings().fileBytes();
  file[at(1, 2, 2)] = '\xFF';
  for (std::size_t i = 3; i < 258; ++i) file[at(1, 2, i)] = 'L';
  Settings s;
  ASSERT_TRUE(s.loadBytes(asBytes(file)));
  EXPECT_EQ(s.configuration().field(Settings::kBaudRate).label.size(), 255U);
}

// The program: the configuration at start-up, the forms and the file commands.
class ConfigCommandsTest : public testing::AppFixture {
 protected:
  bool errorBoxSays(std::string_view message) const {
    for (int r = 1; r <= 25; ++r)
      if (text(1, r, 80).find(message) != std::string::npos) return true;
    return false;
  }
  void options(char letter) { p.keys.press(key::alt('o')).type(std::string(1, letter)); }
};

// With no file in the working directory the delivered one is found: no "Dos Error".
TEST_F(ConfigCommandsTest, StartUpFindsTheDeliveredFile) {
  fs::remove(dir.path() / "KAVRI.CFG");
  fs::create_directory(dir.path() / "data");
  fs::copy_file(fs::path(KAVRI_DATA_DIR) / "KAVRI.CFG", dir.path() / "data" / "KAVRI.CFG");
  AppOptions o = AppFixture::options();
  o.dataFiles = DataFiles({dir.path(), dir.path() / "data"});
  app = std::make_unique<App>(p, o);
  ASSERT_TRUE(app->startUp());
  EXPECT_FALSE(errorBoxSays("Dos Error"));
  EXPECT_EQ(app->settings().fileBytes(), Settings().fileBytes());
}

TEST_F(ConfigCommandsTest, StartUpWithNoFileAnywhereSaysDosError) {
  fs::remove(dir.path() / "KAVRI.CFG");
  app = std::make_unique<App>(p, AppFixture::options());
  untilScriptEnds([&] { app->startUp(); });
  EXPECT_TRUE(errorBoxSays("Dos Error"));
  EXPECT_EQ(app->settings().fileBytes(), Settings().fileBytes());
}

// A configuration file refused at start-up is named with the reason, and the box says that the
// built-in values are in use: a missing file, an empty one, one whose records are unusable.
TEST_F(ConfigCommandsTest, StartUpSaysWhichFileWasRefusedAndWhy) {
  const std::string cfg = (dir.path() / "KAVRI.CFG").string();
  struct Case {
    const char* contents;  // none: no file anywhere
    std::string why;
  };
  const Case cases[] = {
      {nullptr, "KAVRI.CFG: No such file or directory"},
      {"", cfg + " is empty"},
      {"\xFF\xFF\xFF\xFF not a configuration", cfg + " holds settings this program cannot use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove(dir.path() / "KAVRI.CFG");
    if (c.contents) dir.write("KAVRI.CFG", c.contents);
    app = std::make_unique<App>(p, AppFixture::options());
    untilScriptEnds([&] { app->startUp(); });
    std::string words;  // the box's rows joined by one blank, as the box broke them at blanks
    const std::string frame = "║";
    for (int row = 15; row <= 22; ++row) {
      const std::string line = text(1, row, 80);
      const std::size_t left = line.find(frame), right = line.rfind(frame);
      if (left == std::string::npos || right == left) continue;
      std::string inside = line.substr(left + frame.size(), right - left - frame.size());
      inside.erase(inside.find_last_not_of(' ') + 1);
      words += inside + " ";
    }
    EXPECT_NE(words.find(c.why), std::string::npos) << words;
    EXPECT_NE(words.find("the built-in values are in use"), std::string::npos) << words;
    EXPECT_EQ(app->settings().fileBytes(), Settings().fileBytes());
  }
}

// A screen of fewer than 8 colours gets the monochrome scheme whatever the configuration says.
TEST_F(ConfigCommandsTest, FewerThanEightColoursChooseTheMonochromeScheme) {
  Colours colour, mono;
  colour.set(true);
  mono.set(false);
  ASSERT_NE(colour.editorText, mono.editorText);
  for (const int count : {16, 8, 2, 0}) {
    p.display.setColourCount(count);
    start();
    ASSERT_TRUE(app->settings().colour()) << "the delivered configuration asks for colour";
    EXPECT_EQ(app->screen().colours().editorText, (count >= 8 ? colour : mono).editorText) << count;
  }
}

// A file in the working directory is the one loaded at start-up.
TEST_F(ConfigCommandsTest, StartUpLoadsTheWorkingDirectorysFile) {
  Settings mine;
  mine.runOptions().field(Settings::kSpeed).number = 321;
  ASSERT_TRUE(mine.saveFile(dir.path() / "KAVRI.CFG"));
  start();
  EXPECT_EQ(app->settings().speed(), 321);
}

// Config.: Com-Port 7 is refused, 2 taken; the link keeps its port until the next Initialize.
// Save Cfg. writes the records; Load Cfg. of a missing file says "Dos Error" and changes nothing.
TEST_F(ConfigCommandsTest, ConfigSaveAndLoad) {
  start();
  options('c');
  p.keys.press(key::kEnter).type("7").press(key::kEnter).type("2").press(key::kEnter);
  p.keys.press(key::kEsc);
  options('s');
  p.keys.type("my").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->settings().link().comPort, 2);
  ASSERT_TRUE(fs::exists(dir.path() / "MY.CFG"));
  EXPECT_EQ(readBytes(dir.path() / "MY.CFG"), app->settings().fileBytes());

  start();
  EXPECT_EQ(app->settings().link().comPort, 1);
  options('l');
  p.keys.type("none").press(key::kEnter);
  runMainLoop();
  EXPECT_TRUE(errorBoxSays("Dos Error"));
  EXPECT_EQ(app->config().configFileName(), "NONE.CFG");

  start();
  options('l');
  p.keys.type("my").press(key::kEnter);
  runMainLoop();
  EXPECT_EQ(app->settings().link().comPort, 2);
}

// Run modes edits Speed and a check box in place (Down passes History, on the second row).
TEST_F(ConfigCommandsTest, RunModesEditsTheRecords) {
  start();
  options('r');
  p.keys.press(key::kEnter).type("50").press(key::kEnter);
  p.keys.press({key::kDown, key::kDown, key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_EQ(app->settings().speed(), 50);
  EXPECT_TRUE(app->settings().refreshMemory());
  EXPECT_FALSE(app->settings().refreshPort());
}

// Switching Color off changes the scheme at once; loading a file with another Color does not.
TEST_F(ConfigCommandsTest, ColourTakesEffectWhenTheFormChangesIt) {
  start();
  const std::uint8_t colourDesktop = attr(70, 10);
  Settings mono;
  mono.setColour(false);
  ASSERT_TRUE(mono.saveFile(dir.path() / "MONO.CFG"));
  options('l');
  p.keys.type("mono").press(key::kEnter);
  runMainLoop();
  EXPECT_FALSE(app->settings().colour());
  EXPECT_EQ(attr(70, 10), colourDesktop);

  start();
  options('c');
  for (int i = 1; i < Settings::kColour; ++i) p.keys.press(key::kDown);
  p.keys.press({key::kEnter, key::kEsc});
  runMainLoop();
  EXPECT_FALSE(app->settings().colour());
  Colours mono_colours{};
  mono_colours.set(false);
  EXPECT_EQ(attr(70, 10), mono_colours.registersText) << "re-initialised: the register window";
  EXPECT_EQ(attr(75, 20), mono_colours.desktop);
  EXPECT_NE(mono_colours.desktop, colourDesktop);
}

// A file with Ld Par clear makes start-up run Initialize: the target's commands are enabled
// before the editor reads its first key. A Baud.Rate of 0 is said, not passed on silently.
TEST_F(ConfigCommandsTest, LdParAndBaudRateZeroFromTheFile) {
  Settings file;
  file.setLdPar(false);
  ASSERT_TRUE(file.saveFile(dir.path() / "KAVRI.CFG"));
  start();
  EXPECT_TRUE(app->menus().commandEnabled(Command::kStep));

  fs::remove(dir.path() / "KAVRI.CFG");
  file.configuration().field(Settings::kBaudRate).number = 0;
  ASSERT_TRUE(file.saveFile(dir.path() / "KAVRI.CFG"));
  app = std::make_unique<App>(p, AppFixture::options());
  untilScriptEnds([&] { app->startUp(); });
  EXPECT_TRUE(errorBoxSays("Baud.Rate 0 is no rate: the line keeps its last one"));
}

}  // namespace
}  // namespace kavri
