#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video.h"
#include "tests/support/app_fixture.h"
#include "ui/menus.h"

namespace kavri {
namespace {

// Each case in tests/ui/golden is a pair: NAME.keys, a key script, and NAME.txt, the screen dump
// the program shows once it has read the script and waits for the next key. A script has one
// entry a line:
//   a key name           F1 ... F10, Ctrl-F2, Alt-F5, Alt-X, Ctrl-Y, Enter, Esc, Down, PgDn, ...
//   text:CHARACTERS      the characters typed, each with its key code
//   source:LINE          a line of the program, in source-file form (" LD A,5"); a script with
//                        source lines starts with them loaded and the source modified
//   use:shipped-database the instruction database the program is delivered with
//   use:shipped-help     the help file the program is delivered with
// Blank lines and lines starting with '#' are ignored. KAVRI_UPDATE_GOLDEN=1 rewrites the .txt
// files (then read the diff).
//
// The free heap the active menu bar shows on row 1 is masked: its digits are dumped as '#', so a
// record whose size changes leaves the screens alone (menus_test.cpp checks the figure itself).

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The screen with the digits of the free heap on the menu bar turned into '#'.
VideoMemory withFreeHeapMasked(VideoMemory video) {
  for (int col = Menus::kFreeHeapColumn - 1; col < VideoMemory::kCols; ++col) {
    Cell& cell = video.at(col, 0);
    if (cell.ch < '0' || cell.ch > '9') break;
    cell.ch = '#';
  }
  return video;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The characters of a UTF-8 line, one string each, so that columns can be compared.
std::vector<std::string> charactersOf(const std::string& line) {
  std::vector<std::string> chars;
  for (unsigned char byte : line) {
    if ((byte & 0xC0) == 0x80 && !chars.empty()) {
      chars.back() += static_cast<char>(byte);
    } else {
      chars.emplace_back(1, static_cast<char>(byte));
    }
  }
  return chars;
}

// What line `index` (from 0) of a dump holds.
std::string dumpLineName(std::size_t index) {
  const auto rows = static_cast<std::size_t>(VideoMemory::kRows);
  if (index < rows) return "text row " + std::to_string(index + 1);
  if (index == rows) return "separator";
  if (index <= 2 * rows) return "attribute row " + std::to_string(index - rows);
  if (index == 2 * rows + 1) return "legend";
  if (index == 2 * rows + 2) return "cursor";
  return "line " + std::to_string(index + 1);
}

// The lines where two screen dumps differ: what each holds, expected first, with a mark under
// the columns that differ. Empty when the dumps are the same.
std::string dumpDifferences(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const std::vector<std::string> want = linesOf(expected), got = linesOf(actual);
  std::string out;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "(none)";
    const std::string g = i < got.size() ? got[i] : "(none)";
    if (w == g) continue;
    const std::vector<std::string> wc = charactersOf(w), gc = charactersOf(g);
    std::string marks;
    for (std::size_t c = 0; c < std::max(wc.size(), gc.size()); ++c) {
      marks += c < wc.size() && c < gc.size() && wc[c] == gc[c] ? ' ' : '^';
    }
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();
    out += dumpLineName(i) + ":\n  expected: " + w + "\n  actual:   " + g + "\n            " +
           marks + "\n";
  }
  if (out.empty()) out = "the dumps differ only in their line ends\n";
  return out;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::istringstream list(KAVRI_GOLDEN_CASES);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The key a script names, or nothing for a name it does not know.
std::optional<KeyCode> keyNamed(const std::string& name) {
  static const std::map<std::string, KeyCode> kNamed = {
      {"Esc", key::kEsc},
      {"Enter", key::kEnter},
      {"Backspace", key::kBackspace},
      {"Tab", key::kTab},
      {"Home", key::kHome},
      {"End", key::kEnd},
      {"Up", key::kUp},
      {"Down", key::kDown},
      {"Left", key::kLeft},
      {"Right", key::kRight},
      {"PgUp", key::kPgUp},
      {"PgDn", key::kPgDn},
      {"Ins", key::kIns},
      {"Del", key::kDel},
      {"Ctrl-F2", key::kCtrlF2},
      {"Ctrl-F5", key::kCtrlF5},
      {"Ctrl-F6", key::kCtrlF6},
      {"Ctrl-F7", key::kCtrlF7},
      {"Ctrl-F8", key::kCtrlF8},
      {"Ctrl-F9", key::kCtrlF9},
      {"Alt-F4", key::kAltF4},
      {"Alt-F5", key::kAltF5},
      {"Alt-F6", key::kAltF6},
      {"Ctrl-PgUp", key::kCtrlPgUp},
      {"Ctrl-PgDn", key::kCtrlPgDn},
      {"Space", key::forChar(' ')},
  };
  if (auto it = kNamed.find(name); it != kNamed.end()) return it->second;
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    const int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 10 && name == "F" + std::to_string(n)) {
      return static_cast<KeyCode>(key::kF1 + ((n - 1) << 8));
    }
  }
  if (name.size() == 5 && name.rfind("Alt-", 0) == 0 &&
      std::isalpha(static_cast<unsigned char>(name[4]))) {
    return key::alt(name[4]);
  }
  if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 &&
      std::isalpha(static_cast<unsigned char>(name[5]))) {
    return key::ctrl(name[5]);
  }
  return std::nullopt;
}

class GoldenScreenTest : public testing::AppFixture,
                         public ::testing::WithParamInterface<std::string> {
 protected:
  static std::string path(const std::string& file) {
    return std::string(KAVRI_GOLDEN_DIR) + "/" + file;
  }
  // Reads the script: the set-up lines act at once, the keys are queued for the program.
  void readScript(const std::string& script) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      if (line.rfind("text:", 0) == 0) {
        p.keys.type(line.substr(5));
      } else if (line.rfind("source:", 0) == 0) {
        source.push_back(line.substr(7));
      } else if (line == "use:shipped-database") {
        useShippedDatabase();
      } else if (line == "use:shipped-help") {
        useShippedHelp();
      } else if (const auto k = keyNamed(line)) {
        p.keys.press(*k);
      } else {
        ADD_FAILURE() << "line " << number << ": unknown key \"" << line << "\"";
      }
    }
  }
  std::vector<std::string> source;
};

TEST(GoldenKeyNames, NamesGiveTheirKeyCodes) {
  const std::pair<const char*, KeyCode> cases[] = {
      {"F1", key::kF1},         {"F10", key::kF10},         {"Alt-X", key::kAltX},
      {"Alt-f", key::alt('f')}, {"Ctrl-Y", key::ctrl('y')}, {"Ctrl-F5", key::kCtrlF5},
      {"Enter", key::kEnter},   {"PgDn", key::kPgDn},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(keyNamed(name), code) << name;
  for (const char* bad : {"F0", "F11", "F1x", "Alt-", "Ctrl-1", "enter", "Meta-X", ""}) {
    EXPECT_FALSE(keyNamed(bad).has_value()) << bad;
  }
}

TEST(GoldenMask, OnlyTheFreeHeapDigitsOnTheBarAreMasked) {
  VideoMemory video;
  auto put = [&video](int col, int row, std::string_view text) {
    for (char ch : text) video.at(col++ - 1, row - 1).ch = static_cast<std::uint8_t>(ch);
  };
  put(Menus::kFreeHeapColumn, 1, "4166936 9");
  put(10, 1, "123");
  put(Menus::kFreeHeapColumn, 2, "55");
  video.at(Menus::kFreeHeapColumn - 1, 0).attr = 0x17;
  const VideoMemory masked = withFreeHeapMasked(video);
  EXPECT_EQ(screenText(masked, Menus::kFreeHeapColumn, 1, 9), "####### 9")
      << "the figure's digits only, up to the first other character";
  EXPECT_EQ(screenText(masked, 10, 1, 3), "123");
  EXPECT_EQ(screenText(masked, Menus::kFreeHeapColumn, 2, 2), "55");
  EXPECT_EQ(masked.at(Menus::kFreeHeapColumn - 1, 0).attr, 0x17) << "attributes stay";
}

// A mismatch names only the dump lines that differ, expected above actual, and marks the columns.
TEST(GoldenDifferences, NameEachDifferingLine) {
  HardwareCursor hidden;
  hidden.row = VideoMemory::kRows;
  VideoMemory base;
  const std::string expected = dumpScreen(base, hidden);
  EXPECT_EQ(dumpDifferences(expected, expected), "");

  VideoMemory changed = base;
  changed.at(4, 2).ch = 0xCD;     // ═ at column 5 of row 3
  changed.at(79, 6).attr = 0x07;  // the same attribute: no difference
  changed.at(2, 24).attr = 0x70;  // a new attribute at column 3 of row 25
  const std::string report = dumpDifferences(expected, dumpScreen(changed, HardwareCursor{}));
  const std::string lines[] = {
      "text row 3:\n  expected:      " + std::string(75, ' ') + "\n  actual:       \u2550" +
          std::string(75, ' ') + "\n                ^\n",
      "attribute row 25:\n  expected: " + std::string(80, 'a') + "\n  actual:   aab" +
          std::string(77, 'a') + "\n              ^\n",
      "legend:\n  expected: legend: a=07\n  actual:   legend: a=07 b=70\n",
      "cursor:\n  expected: cursor: hidden\n  actual:   cursor: 1,1 underline\n",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(report.find(line), std::string::npos) << "missing:\n" << line << "in:\n" << report;
  }
  EXPECT_EQ(report.find("text row 1:"), std::string::npos) << report;
  EXPECT_EQ(report.find("attribute row 7:"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4 * 4) << report;
}

TEST_P(GoldenScreenTest, ScreenMatches) {
  ASSERT_NO_FATAL_FAILURE(readScript(readFile(path(GetParam() + ".keys"))));
  start();
  if (!source.empty()) {
    ASSERT_NO_FATAL_FAILURE(program(source));
    app->lines().setModified(true);
  }
  runMainLoop();
  EXPECT_TRUE(p.keys.empty()) << "the program stopped before the script's end";
  const std::string dump = dumpScreen(withFreeHeapMasked(p.display.video()), p.display.cursor());
  const std::string expected = path(GetParam() + ".txt");
  if (std::getenv("KAVRI_UPDATE_GOLDEN")) std::ofstream(expected, std::ios::binary) << dump;
  const std::string differences = dumpDifferences(readFile(expected), dump);
  EXPECT_TRUE(differences.empty()) << "the screen differs from golden/" << GetParam()
                                   << ".txt (KAVRI_UPDATE_GOLDEN=1 rewrites it):\n"
                                   << differences;
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreenTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                           return tested.param;
                         });

}  // namespace
}  // namespace kavri
