// The folders of the program and which of them each may include, checked on the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavri {
namespace {

// The unit folders whose .h and .cpp files are the program's own code (a folder not there yet is
// skipped).
constexpr std::string_view kUnits[] = {"platform", "base",   "ui",      "dialogs", "source",
                                       "editor",   "config", "symbols", "asm",     "import",
                                       "link",     "board",  "debug",   "shell"};

// Who may include what: a rule binds the folders in `from`, which include none of `folders`
// (kNever) or nothing but `folders` (kOnly). An include names its folder first ("ui/menus.h").
enum class Kind { kNever, kOnly };
struct Rule {
  std::vector<std::string_view> from;
  Kind kind;
  std::vector<std::string_view> folders;
  std::string_view why;
};
const Rule kRules[] = {
    {{"asm", "import", "link", "board", "source", "config", "base", "symbols"},
     Kind::kNever,
     {"ui", "dialogs", "editor", "debug", "shell"},
     "a core knows no screen"},
    {{"asm", "source", "base"}, Kind::kNever, {"import"}, "the importer stands on the assembler"},
    {{"symbols"}, Kind::kOnly, {"symbols", "base"}, "the symbol readers stand on base alone"},
    {{"base"}, Kind::kOnly, {"base"}, "base stands on nothing"},
    {{"platform"}, Kind::kOnly, {"platform"}, "the platform stands on nothing"},
    {{"ui"},
     Kind::kOnly,
     {"platform", "base", "ui", "config"},
     "the toolkit stands on the platform"},
    {{"platform", "base", "ui", "dialogs", "source", "editor", "config", "symbols", "asm", "import",
      "link", "board", "debug"},
     Kind::kNever,
     {"shell"},
     "only the shell includes the shell"},
};

// Known exceptions, each to be removed when its file has moved: the file and the folder it may
// include against the rules.
struct Allowance {
  std::string_view file;
  std::string_view folder;
};
const std::vector<Allowance> kAllowed = {};

bool contains(const std::vector<std::string_view>& folders, std::string_view f) {
  return std::find(folders.begin(), folders.end(), f) != folders.end();
}

// The folder of a path relative to the source tree ("ui/menus.h": "ui").
std::string_view folderOf(std::string_view path) {
  return path.substr(0, path.find('/'));
}

// Why `file` (relative to the source tree) may not include `include`, ignoring the allowances;
// nothing when it may.
std::optional<std::string_view> ruleBroken(std::string_view file, std::string_view include) {
  const std::string_view from = folderOf(file);
  // An include without a folder is one beside the file.
  const std::string_view to =
      include.find('/') == std::string_view::npos ? from : folderOf(include);
  for (const Rule& rule : kRules) {
    if (!contains(rule.from, from)) continue;
    if (contains(rule.folders, to) == (rule.kind == Kind::kNever)) return rule.why;
  }
  return std::nullopt;
}

bool allowed(std::string_view file, std::string_view include) {
  return std::any_of(kAllowed.begin(), kAllowed.end(), [&](const Allowance& a) {
    return a.file == file && a.folder == folderOf(include);
  });
}

// The file a line `#include "..."` names, or nothing for any other line.
std::optional<std::string> quotedInclude(std::string_view line) {
  auto take = [&line](std::string_view word) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(word)) return false;
    line.remove_prefix(word.size());
    return true;
  };
  if (!take("#") || !take("include") || !take("\"")) return std::nullopt;
  const std::size_t end = line.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, end));
}

struct Include {
  std::string file;  // relative to the source tree
  int line;
  std::string included;
};

// Every `#include "..."` of the program's own code.
std::vector<Include> programIncludes() {
  namespace fs = std::filesystem;
  const fs::path root(KAVRI_SOURCE_DIR);
  std::vector<Include> found;
  for (std::string_view unit : kUnits) {
    if (!fs::is_directory(root / unit)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / unit)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line) {
        if (auto included = quotedInclude(text)) found.push_back({file, line, *included});
      }
    }
  }
  return found;
}

TEST(Layering, EveryIncludeKeepsTheRules) {
  const std::vector<Include> includes = programIncludes();
  for (std::string_view unit : {"platform", "base", "ui", "asm", "import", "shell"}) {
    EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                            [&](const Include& i) { return folderOf(i.file) == unit; }))
        << "no include read in " << unit << "/ under " << KAVRI_SOURCE_DIR;
  }
  for (const Include& i : includes) {
    const auto why = ruleBroken(i.file, i.included);
    if (why && !allowed(i.file, i.included)) {
      ADD_FAILURE() << i.file << ":" << i.line << ": #include \"" << i.included << "\": " << *why;
    }
  }
}

// An allowance whose file no longer breaks the rule is to be removed.
TEST(Layering, EveryAllowanceIsStillNeeded) {
  const std::vector<Include> includes = programIncludes();
  for (const Allowance& a : kAllowed) {
    const bool needed = std::any_of(includes.begin(), includes.end(), [&](const Include& i) {
      return i.file == a.file && folderOf(i.included) == a.folder && ruleBroken(i.file, i.included);
    });
    EXPECT_TRUE(needed) << a.file << " no longer includes " << a.folder
                        << "/ against the rules: remove its allowance";
  }
}

TEST(Layering, QuotedIncludeLinesAreRead) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#include \"ui/menus.h\"", "ui/menus.h"},
      {"  #  include\t\"base/bytes.h\"  // the bytes", "base/bytes.h"},
      {"#include \"numfmt.h\"", "numfmt.h"},
      {"#include <vector>", std::nullopt},
      {"// #include \"ui/menus.h\"", std::nullopt},
      {"#pragma once", std::nullopt},
      {"#include \"ui/menus.h", std::nullopt},
  };
  for (const auto& [line, included] : cases) EXPECT_EQ(quotedInclude(line), included) << line;
}

TEST(Layering, TheRulesTellAllowedFromRefused) {
  struct Case {
    const char* file;
    const char* include;
    bool refused;
  };
  const Case cases[] = {
      {"asm/assembler.cpp", "ui/screen.h", true},
      {"link/run_link.cpp", "dialogs/help.h", true},
      {"board/board.cpp", "debug/stack_window.h", true},
      {"source/line_table.h", "editor/editor.h", true},
      {"config/format.cpp", "shell/app.h", true},
      {"base/numfmt.cpp", "platform/heap.h", true},
      {"base/numfmt.cpp", "numfmt.h", false},
      {"platform/console.h", "base/bytes.h", true},
      {"platform/console.h", "platform/heap.h", false},
      {"ui/menus.h", "dialogs/help.h", true},
      {"ui/menus.h", "source/line_table.h", true},
      {"ui/forms.h", "config/format.h", false},
      {"ui/menus.h", "platform/heap.h", false},
      {"debug/register_window.h", "shell/app.h", true},
      {"editor/editor.h", "ui/screen.h", false},
      {"dialogs/help.h", "source/line_table.h", false},
      {"shell/app.cpp", "ui/menus.h", false},
      {"asm/assembler.cpp", "source/line_table.h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ruleBroken(c.file, c.include).has_value(), c.refused)
        << c.file << " including " << c.include;
  }
  // An allowance lets its own file include its own folder, and nothing more.
  for (const Allowance& a : kAllowed) {
    const std::string into = std::string(a.folder) + "/x.h";
    EXPECT_TRUE(allowed(a.file, into)) << a.file;
    EXPECT_FALSE(allowed(a.file, a.folder == "shell" ? "ui/x.h" : "shell/x.h")) << a.file;
    EXPECT_FALSE(allowed(std::string(folderOf(a.file)) + "/other.h", into)) << a.file;
  }
}

}  // namespace
}  // namespace kavri
