// Replays every seed of fuzz/corpus and every case of fuzz/regressions through its target, so
// the normal test suite keeps what the fuzzers found. fuzz/findings is not replayed: it holds
// inputs that still break their target; a seed or case with the same contents as one of them is
// skipped (and counted in the output) until the finding is fixed and its file removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <vector>

#include "fuzz/targets.h"

namespace kavri::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void PrintTo(const Target& t, std::ostream* os) {
  *os << t.name;
}

namespace {

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, CorpusAndRegressions) {
  const Target& t = GetParam();
  const fs::path root(KAVRI_FUZZ_DIR);
  std::vector<fs::path> files = filesIn(root / "corpus" / t.corpus);
  const auto regressions = filesIn(root / "regressions" / t.name);
  files.insert(files.end(), regressions.begin(), regressions.end());
  if (!t.property) {
    EXPECT_FALSE(filesIn(root / "corpus" / t.name).empty()) << "no seeds for " << t.name;
  }
  std::set<std::vector<std::uint8_t>> findings;
  for (const fs::path& f : filesIn(root / "findings" / t.name)) findings.insert(contents(f));
  int skipped = 0;
  for (const fs::path& f : files) {
    const std::vector<std::uint8_t> bytes = contents(f);
    if (findings.contains(bytes)) {
      ++skipped;
      continue;
    }
    try {
      t.run(bytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << f.lexically_relative(root).string() << ": " << e.what();
    }
  }
  if (skipped > 0)
    std::cout << t.name << ": " << skipped << " input(s) skipped, known findings in fuzz/findings/"
              << t.name << "\n";
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(targets().begin(), targets().end()),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kavri::fuzz
