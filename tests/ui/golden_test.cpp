#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_fixture.h"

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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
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

TEST_P(GoldenScreenTest, ScreenMatches) {
  ASSERT_NO_FATAL_FAILURE(readScript(readFile(path(GetParam() + ".keys"))));
  start();
  if (!source.empty()) {
    ASSERT_NO_FATAL_FAILURE(program(source));
    app->lines().setModified(true);
  }
  runMainLoop();
  EXPECT_TRUE(p.keys.empty()) << "the program stopped before the script's end";
  const std::string dump = dumpScreen(p.display.video(), p.display.cursor());
  const std::string expected = path(GetParam() + ".txt");
  if (std::getenv("KAVRI_UPDATE_GOLDEN")) std::ofstream(expected, std::ios::binary) << dump;
  EXPECT_EQ(dump, readFile(expected)) << dump;
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreenTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace kavri
